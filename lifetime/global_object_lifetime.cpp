// global_object_lifetime: a global object is built before main starts and ends after main returns.
// <iostream> comes before the global object, so the standard streams are ready
// before g is constructed and stay usable until g has been destroyed, and their
// last flush at exit comes after that: the lines that g writes before and after
// main both reach the output.
#include <iostream>

// MyClass announces its construction and destruction, so that each object's lifetime shows.
class MyClass {
public:
    int myval;

    MyClass()
    {
        myval = 0;
        std::cout << "コンストラクタが呼び出されました！\n";
    }

    explicit MyClass(int n)
    {
        myval = n;
        std::cout << "コンストラクタが呼び出されました！\n";
    }

    ~MyClass() { std::cout << "デストラクタが呼び出されました！\n"; }
};

// g exists from before main's first statement until after main has returned.
MyClass g(123);

// func's a is a new object on every call and ends with the call, taking its value with it.
void func()
{
    std::cout << "func()が呼び出されました！\n";
    MyClass a;
    std::cout << "a.myvalの値：" << a.myval << "\n";
    a.myval = 456;  // lost when a ends: the next call starts again from 0
    std::cout << "func()を抜けます！\n";
}

int main()
{
    std::cout << "プログラムが起動しました！\n";
    std::cout << "g.myvalの値：" << g.myval << "\n";
    func();
    func();
    std::cout << "プログラムが終了します！\n";
    return 0;
}
