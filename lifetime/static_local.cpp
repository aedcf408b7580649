// static_local: static local variables are made once and keep their values from call to call.
// <iostream> comes first, so the standard streams are set up before obj is
// constructed and torn down (and flushed) only after obj is destroyed, once
// main has returned; the destructor's line still reaches the output.
#include <iostream>

// MyClass announces its construction and destruction, so that obj's lifetime shows.
class MyClass {
public:
    int myval;

    explicit MyClass(int n)
    {
        myval = n;
        std::cout << "コンストラクタが呼び出されました！\n";
    }

    ~MyClass() { std::cout << "デストラクタが呼び出されました！\n"; }
};

// func's static locals outlive each call: counter holds 123 before main starts,
// and obj is constructed when the first call reaches it, then never again.
void func()
{
    static int counter = 123;

    std::cout << "func()が呼び出されました！\n";
    std::cout << "静的変数の値：" << counter << "\n";
    counter++;

    static MyClass obj(456);
    std::cout << "メンバ変数の値：" << obj.myval << "\n";
    obj.myval++;

    std::cout << "func()を抜けます！\n";
}

int main()
{
    std::cout << "プログラムが起動しました！\n";
    func();
    func();
    std::cout << "プログラムが終了します！\n";
    return 0;
}
