// employee_constructors: two overloaded constructors, one with defaults and one with given values.
#include <cstring>
#include <iostream>

// Jugyoin can be constructed with defaults or from a number, a name and a salary.
class Jugyoin {
public:
    int number;
    char name[80];
    long salary;

    Jugyoin()
    {
        number = 0;
        std::strcpy(name, "未設定");
        salary = 150000;
    }

    Jugyoin(int n, const char* s, long sal)
    {
        number = n;
        std::strcpy(name, s);  // the name must fit in 79 bytes
        salary = sal;
    }

    void Show() const
    {
        std::cout << number << "\n";
        std::cout << name << "\n";
        std::cout << salary << "\n";
    }
};

int main()
{
    Jugyoin mitei;
    mitei.Show();

    Jugyoin tanaka(1234, "田中一郎", 200000);
    tanaka.Show();
    return 0;
}
