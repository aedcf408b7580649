// employee_reference: a function that returns a reference, handed straight to one that takes a reference.
#include <cstring>
#include <iostream>

// Jugyoin is a plain record: an employee's number, name and salary.
struct Jugyoin {
    int number;
    char name[80];
    long salary;
};

// The one employee record; a global starts out as all zeros.
Jugyoin tanaka;

// Show reads the record through the pointer it is given.
void Show(const Jugyoin* p)
{
    std::cout << p->number << "\n";
    std::cout << p->name << "\n";
    std::cout << p->salary << "\n";
}

// Personnel fills the global record and returns a reference to it, not a copy;
// Display takes a reference, so it works on that same record.
class Personnel {
public:
    Jugyoin& Set()
    {
        tanaka.number = 1234;
        std::strcpy(tanaka.name, "田中一郎");
        tanaka.salary = 200000;
        return tanaka;
    }
    void Display(const Jugyoin& j) const { Show(&j); }
};

int main()
{
    Personnel personnel;
    personnel.Display(personnel.Set());
    return 0;
}
