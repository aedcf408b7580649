// assignment_operator: a user-defined assignment that copies the name text into the target's own block.
#include <cstring>
#include <iostream>

// Jugyoin owns its name block from construction to destruction; assignment
// copies the text into that block and never hands the block itself over.
class Jugyoin {
public:
    int number;
    char* name;
    int salary;

    // Allocates the name block only; main gives number and salary their values.
    Jugyoin() { name = new char[80]; }
    ~Jugyoin() { delete[] name; }

    // Not copyable: a copy made member by member would share the block and release it twice.
    Jugyoin(const Jugyoin&) = delete;

    Jugyoin& operator=(const Jugyoin& j)
    {
        if (this != &j) {  // self-assignment: nothing to do, and strcpy must not copy a text onto itself
            number = j.number;
            salary = j.salary;
            std::strcpy(name, j.name);
        }
        return *this;
    }
};

int main()
{
    Jugyoin tanaka;
    Jugyoin someone;

    tanaka.number = 1234;
    std::strcpy(tanaka.name, "田中一郎");
    tanaka.salary = 200000;

    someone = tanaka;
    std::cout << "someone：" << someone.name << "\n";

    std::strcpy(someone.name, "開発太郎");  // changes someone's block only
    std::cout << "someone：" << someone.name << "\n";
    std::cout << "tanaka：" << tanaka.name << "\n";
    return 0;
}
