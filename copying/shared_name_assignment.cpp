// shared_name_assignment: a member-wise assignment copies the name pointer, so two objects share one name block.
//
// The implicit assignment copies the pointer name, so afterwards both employees
// use the first one's block, and a name written through the second shows in the
// first. The block each object allocated is held apart in own, which assignment
// leaves alone, so every block is still released exactly once, by the object
// that allocated it.
#include <cstring>
#include <iostream>

// NameBlock owns one 80-byte block and releases it as it ends; assigning to it keeps that block.
class NameBlock {
public:
    char* block;

    NameBlock() { block = new char[80]; }  // NOLINT(cppcoreguidelines-owning-memory): a raw owning pointer is the lesson
    NameBlock(const NameBlock&) { block = nullptr; }          // a copy owns no block
    // cppcheck-suppress operatorEqVarError ; keeping its own block is the point
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): it changes nothing, so assigning to itself is safe
    NameBlock& operator=(const NameBlock&) { return *this; }  // each side keeps the block it had
    ~NameBlock() { delete[] block; }
};

// Jugyoin has no assignment of its own: assigning copies number, name and salary as they are.
class Jugyoin {  // NOLINT(cppcoreguidelines-special-member-functions): the implicit assignment is the lesson
public:
    int number;
    char* name;     // the block in use, assigned member by member
    long salary;
    NameBlock own;  // the block this object allocated, which an assignment does not change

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

// Show reads the employee it is given a reference to.
void Show(const Jugyoin& j)
{
    std::cout << "社員番号：" << j.number << "\n";
    std::cout << "氏名：" << j.name << "\n";
    std::cout << "給与：" << j.salary << "\n";
}

int main()
{
    Jugyoin first;
    Jugyoin second;

    first.number = 1234;
    std::strcpy(first.name, "田中一郎");
    first.salary = 200000;

    second = first;  // second.name now points to first's block
    second.number = 1111;
    std::strcpy(second.name, "開発太郎");  // overwrites the shared text
    second.salary = 150000;

    Show(first);
    Show(second);
    return 0;
}
