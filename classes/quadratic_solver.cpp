// quadratic_solver: member functions that compute, reporting through a bool result and reference arguments.
#include <cmath>
#include <iostream>

// Quadratic solves a*x*x + b*x + c = 0 for its real roots.
class Quadratic {
public:
    double Discriminant(double a, double b, double c) const { return b * b - (4.0 * a) * c; }

    // Returns false, leaving x1 and x2 as they were, when there is no real root
    // or when a is 0 (then the equation is not quadratic).
    bool Solve(double a, double b, double c, double& x1, double& x2) const
    {
        double d = Discriminant(a, b, c);
        if (!(d >= 0.0) || a == 0.0) {
            return false;
        }
        x1 = (std::sqrt(d) - b) / (2.0 * a);
        x2 = (-b - std::sqrt(d)) / (2.0 * a);
        return true;
    }
};

int main()
{
    Quadratic quadratic;
    double x1;
    double x2;
    if (quadratic.Solve(3.0, 10.0, 7.0, x1, x2)) {
        std::cout << "x1 = " << x1 << "\n";
        std::cout << "x2 = " << x2 << "\n";
    } else {
        std::cout << "解なし\n";
    }
    return 0;
}
