// member_object_trace: a member object is constructed before its owner and destroyed after it.
#include <cstring>
#include <iostream>

// KeitaiDenwa announces its construction and destruction; its members are set by whoever uses it.
class KeitaiDenwa {
public:
    char telno[20];
    bool imode;

    KeitaiDenwa() { std::cout << "KeitaiDenwaクラスのコンストラクタが呼び出されました！\n"; }
    ~KeitaiDenwa() { std::cout << "KeitaiDenwaクラスのデストラクタが呼び出されました！\n"; }
};

// Jugyoin holds a KeitaiDenwa by value: phone is complete before Jugyoin's
// constructor body runs, and ends only after Jugyoin's destructor body has run.
class Jugyoin {
public:
    int number;
    char name[80];
    long salary;
    KeitaiDenwa phone;

    Jugyoin() { std::cout << "Jugyoinクラスのコンストラクタが呼び出されました！\n"; }
    ~Jugyoin() { std::cout << "Jugyoinクラスのデストラクタが呼び出されました！\n"; }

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
    Jugyoin tanaka;

    // The constructors set nothing, so every member is given its value here, before Show reads it.
    tanaka.number = 1234;
    std::strcpy(tanaka.name, "田中一郎");
    tanaka.salary = 200000;
    std::strcpy(tanaka.phone.telno, "111-1111-1111");
    tanaka.phone.imode = true;

    tanaka.Show();
    return 0;
}
