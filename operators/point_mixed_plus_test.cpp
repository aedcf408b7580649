// Unit tests for Point + int and int + Point: the result, and operands left as they were.
#define main point_mixed_plus_main  // build the program itself, without its entry point
#include "point_mixed_plus.cpp"
#undef main

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct MixedCase {
    int x, y;  // the point
    int n;     // the integer added to it
};

// Names each case after its operands, in test names and failure messages.
void PrintTo(const MixedCase& c, std::ostream* os)
{
    *os << "(" << c.x << ", " << c.y << ") and " << c.n;
}

class MixedPlus : public testing::TestWithParam<MixedCase> {};

// Adds with one of the two overloads, then checks that the sum adds n to both
// coordinates and that neither operand has changed.
template <typename Add>
void ExpectSumAndUnchangedOperands(const MixedCase& c, Add add)
{
    Point p(c.x, c.y);
    int n = c.n;

    Point sum = add(p, n);

    EXPECT_EQ(sum.x, c.x + c.n);
    EXPECT_EQ(sum.y, c.y + c.n);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(n, c.n);
}

TEST_P(MixedPlus, PointPlusIntAddsToBothAndLeavesThePoint)
{
    ExpectSumAndUnchangedOperands(GetParam(), [](Point& p, int& n) { return p + n; });
}

TEST_P(MixedPlus, IntPlusPointAddsToBothAndLeavesThePoint)
{
    ExpectSumAndUnchangedOperands(GetParam(), [](Point& p, int& n) { return n + p; });
}

INSTANTIATE_TEST_SUITE_P(Point, MixedPlus,
    testing::Values(MixedCase{1, 2, 10},
                    MixedCase{1, 2, 0},
                    MixedCase{1, 2, -5},     // the sum goes below zero
                    MixedCase{-7, 3, 7},     // one coordinate ends at zero
                    MixedCase{0, 0, 20}));

}  // namespace
