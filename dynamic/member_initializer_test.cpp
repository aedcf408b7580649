// Unit tests for the i-mode flag that Jugyoin hands on to its phone, with values main never passes.
#define main member_initializer_main  // build the program itself, without its entry point
#include "member_initializer.cpp"
#undef main

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace {

struct ImodeCase {
    int given;
    bool imode;
};

// Names each case by the value handed over, for readable test names.
void PrintTo(const ImodeCase& c, std::ostream* os)
{
    *os << c.given;
}

class ImodeFlag : public testing::TestWithParam<ImodeCase> {};

TEST_P(ImodeFlag, AnyNonZeroValueMeansIMode)
{
    const Jugyoin j(1, "x", 1, "000", GetParam().given);
    EXPECT_EQ(j.phone.imode, GetParam().imode);
}

INSTANTIATE_TEST_SUITE_P(Jugyoin, ImodeFlag,
    testing::Values(ImodeCase{0, false},
                    ImodeCase{1, true},
                    ImodeCase{2, true},
                    ImodeCase{256, true},  // low byte zero: a narrowing to char would lose it
                    ImodeCase{-1, true},
                    ImodeCase{INT_MAX, true},
                    ImodeCase{INT_MIN, true}));

}  // namespace
