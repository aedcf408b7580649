// pass_by_reference: a parameter passed by reference is the caller's object itself, so nothing is copied.
//
// Jugyoin is the same class as in pass_by_value. Show's parameter differs, by its
// &, and so does main: no copy shares tanaka's name block, so main need not let go
// of the block after the call, and it shows the name, still intact, where
// pass_by_value has none left to show. The block is released once, by tanaka's
// own destructor.
#include <cstring>
#include <iostream>

// Jugyoin allocates a name block when constructed, releases the block name points to when destroyed, and would be copied member by member.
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

// Show reads the caller's employee itself, through the reference: no object is made or destroyed.
void Show(Jugyoin& j)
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
    std::cout << "Show()を抜けました！\n";
    std::cout << "氏名：" << tanaka.name << "\n";
    return 0;
}
