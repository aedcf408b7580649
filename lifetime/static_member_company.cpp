// static_member_company: a static data member exists before, and without, any object of its class.
#include <iostream>

// Jugyoin has one company for the whole class, stored apart from every employee;
// number, name and salary are each employee's own.
class Jugyoin {
public:
    int number;
    char name[80];
    long salary;

    static const char* const company;
};

// The one company, defined outside the class and set before main starts.
const char* const Jugyoin::company = "山田商事";

int main()
{
    std::cout << Jugyoin::company << "\n";  // through the class name: no object is needed

    Jugyoin jugyoin;  // an employee whose own members are never set or read
    std::cout << jugyoin.company << "\n";  // through an object, which is not read: the same single company
    return 0;
}
