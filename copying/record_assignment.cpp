// record_assignment: assigning one record to another copies every member, the name array included.
#include <cstring>
#include <iostream>

// Jugyoin is a plain record whose name is an array inside it, so an assignment copies the text itself.
struct Jugyoin {
    int number;
    char name[80];
    long salary;
};

// Show reads the record it is given a reference to.
void Show(Jugyoin& j)
{
    std::cout << "社員番号：" << j.number << "\n";
    std::cout << "氏名：" << j.name << "\n";
    std::cout << "給与：" << j.salary << "\n";
}

int main()
{
    // = {} gives every byte of name a value; without it, the bytes behind the name's
    // terminator would be indeterminate, and the assignment would copy them.
    Jugyoin first = {};
    Jugyoin second;

    first.number = 1234;
    std::strcpy(first.name, "田中一郎");
    first.salary = 200000;

    second = first;         // member-wise: number, all of name, salary
    first.salary = 250000;  // changes first only; second keeps 200000

    Show(first);
    Show(second);
    return 0;
}
