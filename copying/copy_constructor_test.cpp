// Unit tests for Jugyoin's copy constructor on names that main never copies.
#define main copy_constructor_main  // build the program itself, without its entry point
#include "copy_constructor.cpp"
#undef main

#include <gtest/gtest.h>

#include "cout_capture.h"

#include <string>

namespace {

class CopyOfName : public testing::TestWithParam<std::string> {};

// The copy has a block of its own holding the same text, and neither object's
// later use of its block reaches the other's.
TEST_P(CopyOfName, GetsADistinctBlockWithEqualText)
{
    const std::string text = GetParam();
    CoutCapture capture;
    Jugyoin original;
    original.number = 1234;
    std::strcpy(original.name, text.c_str());
    original.salary = 200000;
    {
        Jugyoin copy(original);
        EXPECT_NE(copy.name, original.name);
        EXPECT_EQ(copy.name, text);
        EXPECT_EQ(copy.number, 1234);
        EXPECT_EQ(copy.salary, 200000L);

        std::strcpy(copy.name, "佐藤次郎");
        EXPECT_EQ(original.name, text);
    }
    EXPECT_EQ(original.name, text);  // the copy's end released its own block only
}

INSTANTIATE_TEST_SUITE_P(Jugyoin, CopyOfName,
    testing::Values(std::string("田中一郎"),
                    std::string("未設定"),
                    std::string(),              // empty name
                    std::string(79, 'x')));     // the longest name that fits

TEST(Jugyoin, CopyOfACopyHasAThirdBlock)
{
    CoutCapture capture;
    Jugyoin original;
    Jugyoin copy(original);
    Jugyoin copyOfCopy(copy);
    EXPECT_NE(copyOfCopy.name, copy.name);
    EXPECT_NE(copyOfCopy.name, original.name);
    EXPECT_STREQ(copyOfCopy.name, "未設定");
}

}  // namespace
