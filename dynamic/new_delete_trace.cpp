// new_delete_trace: objects made with new and ended with delete live until they are released, not until a scope ends.
#include <iostream>

// MyClass announces its construction and destruction, so that each object's lifetime shows.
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

// g points to main's object, which outlives the whole call of func.
MyClass* g = nullptr;

// func makes, shows and releases one object per pass of its loop.
void func()
{
    std::cout << "func()が呼び出されました！\n";
    for (int i = 1; i <= 3; i++) {
        MyClass* p = new MyClass(i);
        std::cout << p->myval << "\n";
        delete p;  // ends this object before the next pass makes another
    }
    std::cout << "func()を抜けます！\n";
}

int main()
{
    std::cout << "プログラムが起動しました！\n";
    g = new MyClass(123);
    std::cout << g->myval << "\n";
    func();
    delete g;  // only now does main's object end
    g = nullptr;
    std::cout << "プログラムが終了します！\n";
    return 0;
}
