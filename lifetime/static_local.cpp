// static_local: static local variables are made once and keep their values from call to call.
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
// and obj is constructed when the first call reaches it, then never again. obj
// is destroyed after main returns, before the standard streams are flushed at
// exit, so its destructor's line still reaches the output.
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
