// Unit tests for the employee counter in the orders of construction that main never uses.
#define main static_member_count_main  // build the program itself, without its entry point
#include "static_member_count.cpp"
#undef main

#include <gtest/gtest.h>

namespace {

// The counter as it stands before any test runs. Jugyoin::count is set without
// running code, so it already holds its initial value when this is read.
const int count_at_start = Jugyoin::count;

// count is shared by every test of this executable, so the tests below only
// compare numbers with the count as it was when each test began.

TEST(JugyoinCount, NoEmployeeIsCountedBeforeTheFirstIsMade)
{
    EXPECT_EQ(count_at_start, 0);  // with the test below: the first employee is number 1
}

TEST(JugyoinCount, BothConstructorsCountBeforeTakingTheNumber)
{
    const int before = Jugyoin::count;

    Jugyoin first;  // the constructor without arguments, this time first
    EXPECT_EQ(first.number, before + 1);
    EXPECT_EQ(Jugyoin::count, before + 1);

    Jugyoin second("x", 1);
    EXPECT_EQ(second.number, before + 2);

    Jugyoin third;
    EXPECT_EQ(third.number, before + 3);
    EXPECT_EQ(Jugyoin::count, third.number);
}

TEST(JugyoinCount, AnEmployeeThatEndsKeepsItsPlaceInTheCount)
{
    const int before = Jugyoin::count;
    {
        Jugyoin gone("x", 1);
        EXPECT_EQ(gone.number, before + 1);
    }
    EXPECT_EQ(Jugyoin::count, before + 1);
    Jugyoin next;
    EXPECT_EQ(next.number, before + 2);  // no number is handed out twice
}

}  // namespace
