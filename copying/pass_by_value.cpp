// pass_by_value: a by-value parameter made member by member shares the caller's name block.
//
// The implicit copy copies the pointer name, so the parameter copy and main's
// employee use one block, and when the copy ends its destructor empties that
// text: main's employee has lost its name too. The block each object allocated
// is held apart in own, whose copy owns nothing, so every block is still
// released exactly once, by the object that allocated it.
#include <cstring>
#include <iostream>

// NameBlock owns one 80-byte block and releases it as it ends; a copy of it owns no block.
class NameBlock {
public:
    char* block;

    NameBlock() { block = new char[80]; }  // NOLINT(cppcoreguidelines-owning-memory): a raw owning pointer is the lesson
    NameBlock(const NameBlock&) { block = nullptr; }
    // cppcheck-suppress operatorEqVarError ; keeping its own block is the point
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): it changes nothing, so assigning to itself is safe
    NameBlock& operator=(const NameBlock&) { return *this; }  // each side keeps the block it had
    ~NameBlock() { delete[] block; }
};

// Jugyoin has no copy constructor of its own: a copy gets number, name and salary as they are.
class Jugyoin {  // NOLINT(cppcoreguidelines-special-member-functions): the implicit copy is the lesson
public:
    int number;
    char* name;     // the block in use, copied member by member
    long salary;
    NameBlock own;  // the block this object allocated, which a copy does not take over

    Jugyoin()
    {
        name = own.block;
        number = 0;
        std::strcpy(name, "未設定");
        salary = 150000;
        std::cout << "コンストラクタが呼び出されました！\n";
    }

    // Whoever ends empties the shared text; the block's owner must outlive every sharer, as here.
    ~Jugyoin()
    {
        std::strcpy(name, "");
        std::cout << "デストラクタが呼び出されました！\n";
    }  // own then releases the block this object allocated
};

// Show gets a copy of the argument, which ends as Show returns.
void Show(Jugyoin j)  // NOLINT(performance-unnecessary-value-param): passing by value is the lesson
{
    std::cout << "社員番号：" << j.number << "\n";
    std::cout << "氏名：" << j.name << "\n";
    std::cout << "給与：" << j.salary << "\n";
}

int main()
{
    Jugyoin tanaka;
    tanaka.number = 1234;
    std::strcpy(tanaka.name, "田中一郎");
    tanaka.salary = 200000;

    std::cout << "Show()を呼び出します！\n";
    Show(tanaka);
    std::cout << "Show()を抜けました！\n";
    std::cout << "氏名：" << tanaka.name << "\n";  // empty: the copy's end took the shared name
    return 0;
}
