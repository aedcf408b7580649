// Unit tests for who owns the name block when a Jugyoin is copied member by member.
#define main pass_by_value_main  // build the program itself, without its entry point
#include "pass_by_value.cpp"
#undef main

#include <gtest/gtest.h>

#include "array_new_counter.h"
#include "cout_capture.h"

namespace {

// A copy, and a copy of that copy, use the original's block but own none.
// After the copies end the original's block is still its own: emptied, but
// there to be used.
TEST(Jugyoin, CopiesShareTheBlockButOwnNone)
{
    CoutCapture capture;
    Jugyoin original;
    std::strcpy(original.name, "田中一郎");
    {
        Jugyoin copy(original);
        Jugyoin copyOfCopy(copy);
        EXPECT_EQ(copy.name, original.name);
        EXPECT_EQ(copyOfCopy.name, original.name);
        EXPECT_EQ(copy.own.block, nullptr);
        EXPECT_EQ(copyOfCopy.own.block, nullptr);
    }
    EXPECT_EQ(original.name, original.own.block);
    EXPECT_STREQ(original.name, "");
    std::strcpy(original.name, "佐藤次郎");
    EXPECT_STREQ(original.name, "佐藤次郎");
}

// Copies allocate nothing and release nothing; every constructed object,
// copied or not, releases its own block once.
TEST(Jugyoin, EveryBlockIsReleasedOnce)
{
    if (!array_new_counter::Active()) {
        GTEST_SKIP() << "new[] is not the counting one in this run";
    }
    CoutCapture capture;
    const int before = array_new_counter::live;
    {
        Jugyoin lone;  // never copied
        Jugyoin original;
        Jugyoin copy(original);
        Jugyoin copyOfCopy(copy);
        EXPECT_EQ(array_new_counter::live, before + 2);
    }
    EXPECT_EQ(array_new_counter::live, before);
}

}  // namespace
