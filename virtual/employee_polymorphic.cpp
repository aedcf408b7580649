// employee_polymorphic: one virtual call through a base pointer runs each kind of employee's own Show.
#include <cstring>
#include <iostream>

// Jugyoin is the polymorphic base: Show is its one virtual operation.
class Jugyoin {
public:
    int number;
    char name[80];
    long salary;

    Jugyoin(int n, const char* s, long sal)
    {
        number = n;
        std::strcpy(name, s);  // the name must fit in 79 bytes
        salary = sal;
    }

    virtual void Show() const
    {
        std::cout << "社員番号：" << number << "\n";
        std::cout << "氏名：" << name << "\n";
        std::cout << "給与：" << salary << "\n";
    }
};

// Yakuin's Show extends the base display with the shares held.
class Yakuin : public Jugyoin {
public:
    int shares;

    Yakuin(int n, const char* s, long sal, int sh) : Jugyoin(n, s, sal) { shares = sh; }

    void Show() const override
    {
        Jugyoin::Show();  // the qualified name calls the base version directly
        std::cout << "株式保有数：" << shares << "\n";
    }
};

// Bucho's Show extends the base display with the travel expenses.
class Bucho : public Jugyoin {
public:
    int expenses;

    Bucho(int n, const char* s, long sal, int ex) : Jugyoin(n, s, sal) { expenses = ex; }

    void Show() const override
    {
        Jugyoin::Show();
        std::cout << "出張費：" << expenses << "\n";
    }
};

// Eigyoman's Show extends the base display with the sales figure.
class Eigyoman : public Jugyoin {
public:
    int sales;

    Eigyoman(int n, const char* s, long sal, int sa) : Jugyoin(n, s, sal) { sales = sa; }

    void Show() const override
    {
        Jugyoin::Show();
        std::cout << "売上：" << sales << "\n";
    }
};

int main()
{
    // Base pointers to objects of three different classes; none is deleted through them.
    Jugyoin* jugyoin[6];

    Yakuin yakuin(1111, "役員一郎", 500000, 1000);
    jugyoin[0] = &yakuin;
    Bucho bucho1(2222, "課長一郎", 350000, 10000);
    jugyoin[1] = &bucho1;
    Bucho bucho2(3333, "課長次郎", 300000, 5000);
    jugyoin[2] = &bucho2;
    Eigyoman eigyoman1(4444, "営業一郎", 230000, 1235);
    jugyoin[3] = &eigyoman1;
    Eigyoman eigyoman2(5555, "営業次郎", 250000, 4567);
    jugyoin[4] = &eigyoman2;
    Eigyoman eigyoman3(6666, "営業三郎", 270000, 6789);
    jugyoin[5] = &eigyoman3;

    for (int i = 0; i < 6; i++) {
        jugyoin[i]->Show();  // virtual: the object's own class decides which Show runs
        std::cout << "********************\n";
    }
    return 0;
}
