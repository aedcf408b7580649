// Unit tests for Point's == and > on pairs of points that main does not compare.
#define main point_compare_main  // build the program itself, without its entry point
#include "point_compare.cpp"
#undef main

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct PointPair {
    int ax, ay;
    int bx, by;
    bool equal;    // a == b
    bool greater;  // a > b
};

// Names each case after its points, in test names and failure messages.
void PrintTo(const PointPair& c, std::ostream* os)
{
    *os << "(" << c.ax << ", " << c.ay << ") vs (" << c.bx << ", " << c.by << ")";
}

class PointComparison : public testing::TestWithParam<PointPair> {};

TEST_P(PointComparison, EqualityNeedsBothCoordinates)
{
    const PointPair c = GetParam();
    EXPECT_EQ(Point(c.ax, c.ay) == Point(c.bx, c.by), c.equal);
}

TEST_P(PointComparison, GreaterWeighsXFirstThenY)
{
    const PointPair c = GetParam();
    EXPECT_EQ(Point(c.ax, c.ay) > Point(c.bx, c.by), c.greater);
}

// For any two points exactly one of a == b, a > b and b > a holds.
TEST_P(PointComparison, ExactlyOneOfEqualGreaterOrLessHolds)
{
    const PointPair c = GetParam();
    const Point a(c.ax, c.ay);
    const Point b(c.bx, c.by);
    EXPECT_EQ(int{a == b} + int{a > b} + int{b > a}, 1);
}

INSTANTIATE_TEST_SUITE_P(Point, PointComparison,
    testing::Values(PointPair{1, 2, 1, 2, true, false},     // the same point
                    PointPair{0, 0, 0, 0, true, false},
                    PointPair{1, 2, 1, 5, false, false},    // only x matches, y smaller
                    PointPair{1, 5, 1, 2, false, true},     // only x matches, y greater
                    PointPair{2, 4, 7, 4, false, false},    // only y matches, x smaller
                    PointPair{7, 4, 2, 4, false, true},     // only y matches, x greater
                    PointPair{3, 0, 2, 9, false, true},     // greater x outweighs smaller y
                    PointPair{2, 9, 3, 0, false, false},    // smaller x outweighs greater y
                    PointPair{1, 2, 3, 4, false, false},    // a and b of the program
                    PointPair{3, 4, 1, 2, false, true},
                    PointPair{-1, 0, -2, 0, false, true},   // negative coordinates
                    PointPair{0, -3, 0, -1, false, false}));

}  // namespace
