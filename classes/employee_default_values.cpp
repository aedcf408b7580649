// employee_default_values: a constructor without arguments gives every member a default value.
#include <cstring>
#include <iostream>

// Jugyoin fills itself with defaults as it is constructed.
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

    void Show() const
    {
        std::cout << number << "\n";
        std::cout << name << "\n";
        std::cout << salary << "\n";
    }
};

int main()
{
    Jugyoin jugyoin;  // no initialiser: the constructor without arguments runs
    jugyoin.Show();
    return 0;
}
