// point_template: one class template, instantiated with int and with double coordinates.
#include <iostream>

// Point is written once for any coordinate type T; the compiler makes
// Point<int> and Point<double> from it.
template <typename T>
class Point {
public:
    T x;
    T y;

    Point()
    {
        x = 0;
        y = 0;
    }

    Point(T px, T py)
    {
        x = px;
        y = py;
    }

    void Show() const
    {
        std::cout << "X座標：" << x << "\n";
        std::cout << "y座標：" << y << "\n";
    }
};

int main()
{
    Point<int> ip;  // (0, 0)
    ip.x = 123;
    ip.y = 456;
    ip.Show();

    Point<double> dp(1.23, 3.45);
    dp.Show();
    return 0;
}
