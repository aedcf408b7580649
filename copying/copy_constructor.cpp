// copy_constructor: a copy constructor gives a by-value parameter a name block of its own.
#include <cstring>
#include <iostream>

// Jugyoin's copy constructor allocates a new block and copies the name text into it,
// so no two objects share a block and each releases only its own.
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

    Jugyoin(const Jugyoin& other)
    {
        name = new char[80];
        number = other.number;
        std::strcpy(name, other.name);
        salary = other.salary;
        std::cout << "コピーコンストラクタが呼び出されました！\n";
    }

    // Assignment is not part of this lesson; left implicit, it would share the block.
    Jugyoin& operator=(const Jugyoin&) = delete;

    ~Jugyoin()
    {
        delete[] name;
        std::cout << "デストラクタが呼び出されました！\n";
    }
};

// Show gets a copy of the argument, made by the copy constructor, which ends as Show returns.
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
    std::cout << "Show()を抜けました！\n";
    std::cout << "氏名：" << tanaka.name << "\n";  // intact: the copy released its own block
    return 0;
}
