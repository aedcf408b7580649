// static_member_count: static data members shared by all objects, one of them counting the objects made.
#include <cstring>
#include <iostream>

// Jugyoin shares one company name and one counter among all employees;
// each constructor counts the new employee and takes its number from the count.
class Jugyoin {
public:
    int number;
    char name[80];
    long salary;

    static const char* const company;
    static int count;

    Jugyoin()
    {
        count++;
        number = count;
        std::strcpy(name, "未設定");
        salary = 150000;
    }

    Jugyoin(const char* s, long sal)
    {
        count++;
        number = count;
        std::strcpy(name, s);  // the name must fit in 79 bytes
        salary = sal;
    }

    void Show() const
    {
        std::cout << "会社名：" << company << "\n";
        std::cout << "社員番号：" << number << "\n";
        std::cout << "氏名：" << name << "\n";
        std::cout << "給与" << salary << "\n";
    }
};

// The static members are defined once, outside the class, and hold these values before main starts.
const char* const Jugyoin::company = "山田商事";
int Jugyoin::count = 0;

int main()
{
    Jugyoin tanaka("田中一郎", 200000);
    Jugyoin sato("佐藤次郎", 250000);
    Jugyoin mitei;

    tanaka.Show();
    sato.Show();
    mitei.Show();

    std::cout << "現在の社員数：" << Jugyoin::count << "\n";
    return 0;
}
