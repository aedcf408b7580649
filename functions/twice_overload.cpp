// twice_overload: one name, two functions; the argument's type picks which one runs.
#include <iostream>

// Calc offers Twice for an int and for a double.
class Calc {
public:
    int Twice(int n) const { return n + n; }
    double Twice(double d) const { return d * 2.0; }
};

int main()
{
    Calc calc;
    std::cout << calc.Twice(123) << "\n";   // an int literal: Twice(int)
    std::cout << calc.Twice(3.14) << "\n";  // a double literal: Twice(double)
    return 0;
}
