// base_derived_order: a derived object is built base first and torn down derived first.
#include <iostream>

// MyClass announces its construction and destruction.
class MyClass {
public:
    MyClass() { std::cout << "基本クラスのコンストラクタが呼び出されました！\n"; }
    ~MyClass() { std::cout << "基本クラスのデストラクタが呼び出されました！\n"; }
};

// NewClass's constructor body runs after MyClass(); its destructor body runs before ~MyClass().
class NewClass : public MyClass {
public:
    NewClass() { std::cout << "派生クラスのコンストラクタが呼び出されました！\n"; }
    ~NewClass() { std::cout << "派生クラスのデストラクタが呼び出されました！\n"; }
};

int main()
{
    NewClass obj;
    std::cout << "********************\n";
    return 0;
}
