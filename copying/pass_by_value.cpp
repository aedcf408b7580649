// pass_by_value: a by-value parameter is a member-wise copy; it shares the caller's name block and releases it as it ends.
//
// Jugyoin declares no copy constructor, so the one the compiler supplies makes
// Show's parameter: it copies number, the name pointer and salary, member by
// member, and allocates and writes nothing. The parameter points to the very
// block tanaka allocated; at the end of the call its destructor releases that
// block and writes its line, and tanaka is left pointing to released memory.
#include <cstring>
#include <iostream>

// Jugyoin allocates a name block when constructed, releases the block name points to when destroyed, and is copied member by member.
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

// Show gets a member-wise copy of the employee, which is destroyed as Show returns.
void Show(Jugyoin j)
{
    std::cout << "社員番号：" << j.number << "\n";
    std::cout << "氏名：" << j.name << "\n";
    std::cout << "給与：" << j.salary << "\n";
}

int main()
{
    Jugyoin tanaka;
    tanaka.number = 1234;
    std::strcpy(tanaka.name, "田中一郎");
    tanaka.salary = 200000;

    std::cout << "Show()を呼び出します！\n";
    Show(tanaka);
    // The parameter's destructor has released the block tanaka.name still points to:
    // reading it now would be a use after free, and tanaka's destructor would release
    // it again, a double free. So tanaka lets go of it; delete[] of a null pointer does nothing.
    tanaka.name = nullptr;
    std::cout << "Show()を抜けました！\n";
    std::cout << "氏名：" << "\n";  // the name went with its block: there is none left to show
    return 0;
}
