// greeting_overload: one name, three functions; the number of arguments picks which one runs.
#include <iostream>

// Greeter's two shorter forms of Say pass on to the full one, filling in what is missing.
class Greeter {
public:
    void Say() const { Say("こんにちは。", 1); }
    void Say(const char* message) const { Say(message, 1); }
    void Say(const char* message, int count) const
    {
        for (int i = 0; i < count; i++) {
            std::cout << message << "\n";
        }
    }
};

int main()
{
    Greeter greeter;
    greeter.Say();
    greeter.Say("お元気ですか？");
    greeter.Say("山田商事", 3);
    return 0;
}
