// employee_reference: a function that returns a reference, handed straight to one that takes a reference.
#include <cstring>
#include <iostream>

// Jugyoin is a plain record: an employee's number, name and salary.
struct Jugyoin {
    int number;
    char name[80];
    long salary;
};

// The record that Set fills. It is global, so it outlives the call of Set and
// the reference Set returns stays valid; it starts out as all zeros.
Jugyoin tanaka;

// Show reads the record through the pointer it is given.
void Show(const Jugyoin* p)
{
    std::cout << p->number << "\n";
    std::cout << p->name << "\n";
    std::cout << p->salary << "\n";
}

// Personnel's Set returns a reference to the record it fills, not a copy, and
// Display takes a reference: the one can be handed straight to the other, and
// Display shows the very record that Set filled.
class Personnel {
public:
    Jugyoin& Set()
    {
        tanaka.number = 1234;
        std::strcpy(tanaka.name, "田中一郎");
        tanaka.salary = 200000;
        return tanaka;
    }

    // A plain (non-const) reference cannot bind to a temporary, so Display(Set())
    // compiles only because Set returns a reference, not a copy.
    void Display(Jugyoin& j) const { Show(&j); }
};

int main()
{
    Personnel personnel;
    personnel.Display(personnel.Set());  // the reference is passed straight on: nothing is copied
    return 0;
}
