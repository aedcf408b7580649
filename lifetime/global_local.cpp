// global_local: a global variable holds its value from before main starts; a local variable is a new one on every call.
#include <iostream>

// g is global: it holds 123 from before main starts, without any code running to set it.
// Without its initialiser it would still have a value: a global is zero-initialised before main starts.
int g = 123;

// func has a local a of its own: each call makes a new a, which has only the value its initialiser gives it.
void func()
{
    std::cout << "func()が呼び出されました！\n";
    int a = 0;  // without = 0, a's value would be indeterminate, and reading it undefined behaviour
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
