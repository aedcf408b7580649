// employee_pointer: a record handed to a function by its address, so the function reads the caller's record.
#include <cstring>
#include <iostream>

// Jugyoin is a plain record: an employee's number, name and salary.
struct Jugyoin {
    int number;
    char name[80];
    long salary;
};

// Show reads the caller's record through the pointer it is given: the pointer is copied, the record is not.
void Show(const Jugyoin* p)
{
    std::cout << p->number << "\n";
    std::cout << p->name << "\n";
    std::cout << p->salary << "\n";
}

int main()
{
    Jugyoin tanaka;
    tanaka.number = 1234;
    std::strcpy(tanaka.name, "田中一郎");
    tanaka.salary = 200000;

    Show(&tanaka);
    return 0;
}
