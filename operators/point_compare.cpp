// point_compare: == and > written as member functions that return bool.
#include <iostream>

// Point compares x first and looks at y only when the x are equal.
class Point {
public:
    int x;
    int y;

    Point(int px, int py)
    {
        x = px;
        y = py;
    }

    // Equal when both coordinates are equal.
    bool operator==(Point p) const { return x == p.x && y == p.y; }

    // Greater when x is greater, or when the x are equal and y is greater
    // (the order of words in a dictionary, with x as the first letter).
    bool operator>(Point p) const
    {
        if (x != p.x) {
            return x > p.x;
        }
        return y > p.y;
    }
};

int main()
{
    Point a(1, 2);
    Point b(3, 4);

    if (a == b) {
        std::cout << "aとbは等しい！\n";
    } else {
        std::cout << "aとbは等しくない！\n";
    }

    if (a > b) {
        std::cout << "aはbより大きい！\n";
    } else {
        std::cout << "aはbより大きくない！\n";
    }
    return 0;
}
