// member_initializer: a constructor hands arguments on to a member object through its initialiser list.
#include <cstring>
#include <iostream>

// KeitaiDenwa is a mobile phone that sets its own defaults, or takes the values it is given.
class KeitaiDenwa {
public:
    char telno[20];
    bool imode;

    KeitaiDenwa()
    {
        std::strcpy(telno, "未設定");
        imode = false;
    }

    KeitaiDenwa(const char* t, bool i)
    {
        std::strcpy(telno, t);  // the phone number must fit in 19 bytes
        imode = i;
    }
};

// Jugyoin holds a KeitaiDenwa; which of its constructors builds phone is chosen
// by Jugyoin's constructor, before Jugyoin's own body runs.
class Jugyoin {
public:
    int number;
    char name[80];
    long salary;
    KeitaiDenwa phone;

    // No initialiser for phone: it is built with KeitaiDenwa() and keeps the phone's defaults.
    Jugyoin()
    {
        number = 0;
        std::strcpy(name, "未設定");
        salary = 150000;
    }

    // The initialiser list passes the phone's values on to KeitaiDenwa(const char*, bool);
    // any non-zero i-mode value means the phone has i-mode.
    Jugyoin(int n, const char* s, long sal, const char* t, int i) : phone(t, i != 0)
    {
        number = n;
        std::strcpy(name, s);  // the name must fit in 79 bytes
        salary = sal;
    }

    void Show() const
    {
        std::cout << "社員番号：" << number << "\n";
        std::cout << "氏名：" << name << "\n";
        std::cout << "給与：" << salary << "\n";
        std::cout << "携帯電話番号：" << phone.telno << "\n";
        std::cout << "i-modeかどうか：" << phone.imode << "\n";
    }
};

int main()
{
    Jugyoin mitei;
    mitei.Show();

    Jugyoin tanaka(1234, "田中一郎", 200000, "111-1111-1111", 1);
    tanaka.Show();
    return 0;
}
