// dtor_trace: an automatic object ends, and its destructor runs, when its block ends.
#include <iostream>

// MyClass announces its construction, and its destruction together with its number.
class MyClass {
public:
    int myval;

    MyClass() { std::cout << "コンストラクタが呼び出されました！\n"; }
    ~MyClass() { std::cout << "オブジェクト" << myval << "のデストラクタが呼び出されました！\n"; }
};

// func's object ends as func returns, before main makes its own.
void func()
{
    MyClass obj;
    obj.myval = 1;  // the number its destructor writes
}

int main()
{
    func();
    MyClass obj;
    obj.myval = 2;
    return 0;
}
