// point_mixed_plus: one operator, three overloads: Point + Point, Point + int and int + Point.
#include <iostream>

// Point offers + with a point or an int on the right, as member functions.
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
    Point operator+(int n) const { return Point(x + n, y + n); }
};

// With the int on the left there is no Point to call a member on, so this
// overload is a free function; x and y are public, so it reads them directly.
Point operator+(int n, Point p)
{
    return Point(p.x + n, p.y + n);
}

int main()
{
    Point p1(1, 2);
    Point p2(3, 4);

    // result is built in place by the operator (guaranteed copy elision: no copy, no
    // assignment); the later results are assigned to it.
    Point result = p1 + p2;  // member, Point on the right
    std::cout << "Point＋Point\n";
    std::cout << "x座標：" << result.x << "\n";
    std::cout << "y座標：" << result.y << "\n";

    result = p1 + 10;  // member, int on the right
    std::cout << "Point＋int\n";
    std::cout << "x座標：" << result.x << "\n";
    std::cout << "y座標：" << result.y << "\n";

    result = 20 + p1;  // free function, int on the left
    std::cout << "int＋Point\n";
    std::cout << "x座標：" << result.x << "\n";
    std::cout << "y座標：" << result.y << "\n";
    return 0;
}
