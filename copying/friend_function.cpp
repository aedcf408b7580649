// friend_function: a friend function reaches a class's private members; an ordinary function does not.
#include <iostream>

// Trio keeps val1 and val2 private and names FriendShow as its friend.
class Trio {
private:
    int val1;
    int val2;

public:
    int val3;

    Trio()
    {
        val1 = 123;
        val2 = 456;
        val3 = 789;
    }

    friend void FriendShow(const Trio& t);
};

// FriendShow is not a member, yet as a friend it may read every member.
void FriendShow(const Trio& t)
{
    std::cout << t.val1 << "\n";
    std::cout << t.val2 << "\n";
    std::cout << t.val3 << "\n";
}

// NormalShow is no friend: t.val1 or t.val2 here would not compile, so it shows val3 only.
void NormalShow(const Trio& t)
{
    std::cout << t.val3 << "\n";
}

int main()
{
    Trio trio;
    std::cout << "フレンド関数：\n";
    FriendShow(trio);
    std::cout << "通常の関数：\n";
    NormalShow(trio);
    return 0;
}
