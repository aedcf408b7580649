// nested_record_storage: a record inside a record, in static, automatic and free-store storage.
#include <cstring>
#include <iostream>

// KeitaiDenwa is a plain record: a mobile phone's number and whether it has i-mode.
struct KeitaiDenwa {
    char telno[20];
    bool imode;
};

// Jugyoin is a plain record that holds a whole phone record as its last member.
struct Jugyoin {
    int number;
    char name[80];
    long salary;
    KeitaiDenwa phone;
};

// A global record: it exists before main starts, with every member zero.
Jugyoin tanaka;

// Show reads the record through the pointer it is given, reaching into its phone for the last two lines.
void Show(const Jugyoin* p)
{
    std::cout << "社員番号：" << p->number << "\n";
    std::cout << "氏名：" << p->name << "\n";
    std::cout << "給与：" << p->salary << "\n";
    std::cout << "携帯電話番号：" << p->phone.telno << "\n";
    std::cout << "i-modeかどうか：" << p->phone.imode << "\n";
}

int main()
{
    tanaka.number = 1234;
    std::strcpy(tanaka.name, "田中一郎");
    tanaka.salary = 200000;
    std::strcpy(tanaka.phone.telno, "111-1111-1111");
    tanaka.phone.imode = true;
    Show(&tanaka);

    Jugyoin sato;  // automatic: lives until main returns
    sato.number = 1235;
    std::strcpy(sato.name, "佐藤次郎");
    sato.salary = 250000;
    std::strcpy(sato.phone.telno, "222-2222-2222");
    sato.phone.imode = true;
    Show(&sato);

    Jugyoin* suzuki = new Jugyoin;  // free store: lives until it is released
    suzuki->number = 1236;
    std::strcpy(suzuki->name, "鈴木三郎");
    suzuki->salary = 300000;
    std::strcpy(suzuki->phone.telno, "333-3333-3333");
    suzuki->phone.imode = false;
    Show(suzuki);
    delete suzuki;

    return 0;
}
