// global_local: a global variable lives for the whole run; a local variable lives for one call only.
#include <iostream>

// g is global: it holds 123 from before main starts, without any code running to set it.
int g = 123;

// func has a local a of its own, made afresh on each call and gone when the call returns.
void func()
{
    std::cout << "func()が呼び出されました！\n";
    int a = 0;  // a new a on every call: it never keeps what an earlier call left in it
    std::cout << "aの値：" << a << "\n";
    std::cout << "func()を抜けます！\n";
}

int main()
{
    std::cout << "プログラムが起動しました！\n";
    std::cout << "gの値：" << g << "\n";
    func();
    func();
    std::cout << "プログラムが終了します！\n";
    return 0;
}
