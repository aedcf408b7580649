// employee_array: an array of records, walked by index, each element handed to a function by address.
#include <cstring>
#include <iostream>

// Jugyoin is a plain record: an employee's number, name and salary.
struct Jugyoin {
    int number;
    char name[80];
    long salary;
};

// Show reads the record through the pointer it is given.
void Show(const Jugyoin* p)
{
    std::cout << p->number << "\n";
    std::cout << p->name << "\n";
    std::cout << p->salary << "\n";
}

int main()
{
    Jugyoin jugyoin[3];

    jugyoin[0].number = 1234;
    std::strcpy(jugyoin[0].name, "田中一郎");
    jugyoin[0].salary = 200000;

    jugyoin[1].number = 1235;
    std::strcpy(jugyoin[1].name, "佐藤次郎");
    jugyoin[1].salary = 250000;

    jugyoin[2].number = 1236;
    std::strcpy(jugyoin[2].name, "鈴木三郎");
    jugyoin[2].salary = 300000;

    for (int i = 0; i < 3; i++) {
        Show(&jugyoin[i]);
    }
    return 0;
}
