// Unit tests for Greeter::Say with the counts that main never passes.
#define main greeting_overload_main  // build the program itself, without its entry point
#include "greeting_overload.cpp"
#undef main

#include <gtest/gtest.h>

#include "cout_capture.h"

#include <ostream>

namespace {

struct SayCase {
    int count;
    const char* written;
};

// Names each case after its count, in test names and failure messages.
void PrintTo(const SayCase& c, std::ostream* os)
{
    *os << "count " << c.count;
}

class SayCount : public testing::TestWithParam<SayCase> {};

TEST_P(SayCount, WritesTheMessageOncePerCount)
{
    CoutCapture capture;
    Greeter().Say("hi", GetParam().count);
    EXPECT_EQ(capture.Text(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Greeter, SayCount,
    testing::Values(SayCase{0, ""},
                    SayCase{-1, ""},
                    SayCase{-2147483647 - 1, ""},
                    SayCase{1, "hi\n"},
                    SayCase{2, "hi\nhi\n"}));

TEST(Greeter, ShorterFormsWriteExactlyOneLine)
{
    CoutCapture capture;
    Greeter().Say("hi");
    EXPECT_EQ(capture.Text(), "hi\n");
}

}  // namespace
