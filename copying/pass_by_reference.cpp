// pass_by_reference: a parameter passed by reference is the caller's object itself, so nothing is copied.
#include <cstring>
#include <iostream>

// Jugyoin allocates its name block as it is constructed and releases it as it ends.
class Jugyoin {
public:
    int number;
    char* name;
    long salary;

    Jugyoin()
    {
        name = new char[80];  // NOLINT(cppcoreguidelines-owning-memory): a raw owning pointer is the lesson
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

    // Not copyable, so the program could not compile if passing the employee made a copy.
    Jugyoin(const Jugyoin&) = delete;
    Jugyoin& operator=(const Jugyoin&) = delete;
};

// Show reads the caller's employee through the reference; no object is made or ended.
void Show(const Jugyoin& j)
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
