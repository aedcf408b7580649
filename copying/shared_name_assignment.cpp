// shared_name_assignment: member-wise assignment copies the name pointer, not the text, so two employees share one name block.
//
// Jugyoin declares no assignment operator, so second = first uses the one the
// compiler supplies: it copies number, the name pointer and salary, member by
// member, and writes nothing. Afterwards both employees point to first's block,
// so a name written through second shows in first's display too, and the block
// that second's constructor allocated is pointed to by neither.
#include <cstring>
#include <iostream>

// Jugyoin allocates a name block when constructed, releases the block name points to when destroyed, and is assigned member by member.
class Jugyoin {
public:
    int number;
    char* name;
    long salary;

    Jugyoin()
    {
        name = new char[80];
        number = 0;
        std::strcpy(name, "未設定");
        salary = 150000;
        std::cout << "コンストラクタが呼び出されました！\n";
    }

    ~Jugyoin()
    {
        delete[] name;
        std::cout << "デストラクタが呼び出されました！\n";
    }
};

// Show writes the display block of the employee it is given a reference to.
void Show(Jugyoin& j)
{
    std::cout << "社員番号：" << j.number << "\n";
    std::cout << "氏名：" << j.name << "\n";
    std::cout << "給与：" << j.salary << "\n";
}

int main()
{
    Jugyoin first;
    Jugyoin second;

    first.number = 1234;
    std::strcpy(first.name, "田中一郎");
    first.salary = 200000;

    // second's own constructor allocated a block, holding "未設定". The assignment copies
    // first's pointer over second.name, and then nothing would point to that block: it
    // would leak, never released. So it is released here, before the assignment.
    delete[] second.name;
    second = first;  // copies number, the name pointer and salary: second now points to first's block
    second.number = 1111;
    std::strcpy(second.name, "開発太郎");  // writes into the shared block, over "田中一郎"
    second.salary = 150000;

    Show(first);
    Show(second);
    // Both destructors would release the one block both employees point to, first's
    // a second time: a double free. So first lets go of it, and second's destruction
    // releases it, once; delete[] of a null pointer does nothing.
    first.name = nullptr;
    return 0;
}
