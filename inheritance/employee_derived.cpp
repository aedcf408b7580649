// employee_derived: derived records that extend a base record, each with one member of its own.
#include <cstring>
#include <iostream>

// Jugyoin is the base record every kind of employee shares: number, name and salary.
struct Jugyoin {
    int number;
    char name[80];
    long salary;
};

// Yakuin, an executive, is a Jugyoin that also holds shares.
struct Yakuin : public Jugyoin {
    int shares;
};

// Bucho, a department head, is a Jugyoin that also has travel expenses.
struct Bucho : public Jugyoin {
    int expenses;
};

// Eigyoman, a salesman, is a Jugyoin that also has a sales figure.
struct Eigyoman : public Jugyoin {
    int sales;
};

int main()
{
    // The inherited members are used through the derived object just like its own.
    Yakuin yakuin;
    yakuin.number = 1111;
    std::strcpy(yakuin.name, "役員一郎");
    yakuin.salary = 500000;
    yakuin.shares = 1000;

    std::cout << "社員番号：" << yakuin.number << "\n";
    std::cout << "氏名：" << yakuin.name << "\n";
    std::cout << "給与：" << yakuin.salary << "\n";
    std::cout << "株式保有数：" << yakuin.shares << "\n";

    Bucho bucho;
    bucho.number = 2222;
    std::strcpy(bucho.name, "課長次郎");
    bucho.salary = 350000;
    bucho.expenses = 10000;

    std::cout << "社員番号：" << bucho.number << "\n";
    std::cout << "氏名：" << bucho.name << "\n";
    std::cout << "給与：" << bucho.salary << "\n";
    std::cout << "出張費：" << bucho.expenses << "\n";

    Eigyoman eigyoman;
    eigyoman.number = 3333;
    std::strcpy(eigyoman.name, "営業三郎");
    eigyoman.salary = 250000;
    eigyoman.sales = 1234;

    std::cout << "社員番号：" << eigyoman.number << "\n";
    std::cout << "氏名：" << eigyoman.name << "\n";
    std::cout << "給与：" << eigyoman.salary << "\n";
    std::cout << "売上：" << eigyoman.sales << "\n";
    return 0;
}
