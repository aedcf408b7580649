// base_derived_args: a derived constructor chooses the base constructor and hands it an argument.
#include <iostream>

// MyClass can be built without an argument (myval -1) or from one.
class MyClass {
public:
    int myval;

    MyClass()
    {
        myval = -1;
        std::cout << "基本クラスの引数のないコンストラクタが呼び出されました！\n";
    }

    explicit MyClass(int n)
    {
        myval = n;
        std::cout << "基本クラスの引数を持つコンストラクタが呼び出されました！\n";
    }

    ~MyClass() { std::cout << "基本クラスのデストラクタが呼び出されました！\n"; }
};

// NewClass() leaves the base to MyClass(); NewClass(int, int) passes its second argument to MyClass(int).
class NewClass : public MyClass {
public:
    int newval;

    NewClass()
    {
        newval = -1;
        std::cout << "派生クラスの引数のないコンストラクタが呼び出されました！\n";
    }

    NewClass(int n, int m) : MyClass(m)
    {
        newval = n;
        std::cout << "派生クラスの引数を持つコンストラクタが呼び出されました！\n";
    }

    ~NewClass() { std::cout << "派生クラスのデストラクタが呼び出されました！\n"; }
};

int main()
{
    NewClass obj1;
    std::cout << obj1.myval << "\n";
    std::cout << obj1.newval << "\n";
    std::cout << "********************\n";

    NewClass obj2(123, 456);
    std::cout << obj2.myval << "\n";
    std::cout << obj2.newval << "\n";
    return 0;
}
