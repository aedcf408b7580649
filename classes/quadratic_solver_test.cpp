// Unit tests for Quadratic::Solve on the cases that main never reaches.
#define main quadratic_solver_main  // build the program itself, without its entry point
#include "quadratic_solver.cpp"
#undef main

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Coefficients {
    double a, b, c;
};

// Names each case after its coefficients, in test names and failure messages.
void PrintTo(const Coefficients& k, std::ostream* os)
{
    *os << "a=" << k.a << " b=" << k.b << " c=" << k.c;
}

// No real root, or no quadratic at all: Solve says so and leaves x1 and x2 alone.
class Unsolvable : public testing::TestWithParam<Coefficients> {};

TEST_P(Unsolvable, ReturnsFalseAndLeavesRootsUntouched)
{
    const Coefficients k = GetParam();
    double x1 = 42.0;
    double x2 = -42.0;
    EXPECT_FALSE(Quadratic().Solve(k.a, k.b, k.c, x1, x2));
    EXPECT_EQ(x1, 42.0);
    EXPECT_EQ(x2, -42.0);
}

INSTANTIATE_TEST_SUITE_P(Quadratic, Unsolvable,
    testing::Values(Coefficients{1.0, 0.0, 1.0},     // discriminant -4
                    Coefficients{2.0, 1.0, 3.0},     // discriminant -23
                    Coefficients{0.0, 2.0, 1.0},     // a = 0: linear, not quadratic
                    Coefficients{0.0, 0.0, 0.0}));   // a = 0 and discriminant 0

TEST(Quadratic, ZeroDiscriminantGivesTheDoubleRootTwice)
{
    double x1 = 0.0;
    double x2 = 0.0;
    ASSERT_TRUE(Quadratic().Solve(1.0, -4.0, 4.0, x1, x2));  // (x - 2)^2
    EXPECT_EQ(x1, 2.0);
    EXPECT_EQ(x2, 2.0);
}

TEST(Quadratic, FirstRootIsTheLargerForPositiveA)
{
    double x1 = 0.0;
    double x2 = 0.0;
    ASSERT_TRUE(Quadratic().Solve(1.0, -1.0, -6.0, x1, x2));  // (x - 3)(x + 2)
    EXPECT_EQ(x1, 3.0);
    EXPECT_EQ(x2, -2.0);
}

}  // namespace
