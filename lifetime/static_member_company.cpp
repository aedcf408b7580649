// static_member_company: a static data member exists before, and without, any object of its class.
#include <iostream>

// Jugyoin has one company for the whole class; number, name and salary would be
// each employee's own, but this program makes no employee at all.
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
    std::cout << Jugyoin::company << "\n";  // read through the class name: no object is needed
    std::cout << Jugyoin::company << "\n";  // the same single copy, read again
    return 0;
}
