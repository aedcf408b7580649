// point_plus_minus: + and - written as member functions, each returning a new point.
#include <iostream>

// Point adds and subtracts coordinate by coordinate; the left operand is the
// object the operator is called on, the right one arrives as a copy.
class Point {
public:
    int x;
    int y;

    Point(int px, int py)
    {
        x = px;
        y = py;
    }

    Point operator+(Point p) const { return Point(x + p.x, y + p.y); }
    Point operator-(Point p) const { return Point(x - p.x, y - p.y); }
};

int main()
{
    Point p1(1, 2);
    Point p2(3, 4);

    // result is built in place by the operator (guaranteed copy elision: no copy, no
    // assignment); the later result is assigned to it.
    Point result = p1 + p2;  // p1.operator+(p2)
    std::cout << "x座標：" << result.x << "\n";
    std::cout << "y座標：" << result.y << "\n";

    result = p1 - p2;  // left minus right: p1.operator-(p2)
    std::cout << "x座標：" << result.x << "\n";
    std::cout << "y座標：" << result.y << "\n";
    return 0;
}
