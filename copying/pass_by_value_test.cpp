// Unit tests for what pass_by_value's output cannot show: whose block a
// member-wise copy uses, and how many blocks are allocated and released.
#define main pass_by_value_main  // build the program itself, without its entry point
#include "pass_by_value.cpp"
#undef main

#include <gtest/gtest.h>

#include "array_new_counter.h"
#include "cout_capture.h"

namespace {

// The copy takes number, the name pointer and salary as they are: it points to
// the original's block, so a name written through it shows in the original,
// and making it allocates no block.
TEST(Jugyoin, CopySharesTheOriginalsNameBlock)
{
    CoutCapture capture;
    Jugyoin original;
    original.number = 1234;
    std::strcpy(original.name, "田中一郎");
    original.salary = 200000;
    const int allocatedBefore = array_new_counter::allocated;
    {
        Jugyoin copy(original);
        EXPECT_EQ(array_new_counter::allocated, allocatedBefore);
        EXPECT_EQ(copy.name, original.name);
        EXPECT_EQ(copy.number, 1234);
        EXPECT_EQ(copy.salary, 200000L);

        std::strcpy(copy.name, "佐藤次郎");
        EXPECT_STREQ(original.name, "佐藤次郎");
        copy.name = nullptr;  // the block stays the original's, released once as it ends
    }
}

// The program allocates one block, tanaka's, and releases it once: in the
// parameter's destruction, and not again in tanaka's.
TEST(Main, AllocatesOneBlockAndReleasesItOnce)
{
    if (!array_new_counter::Active()) {
        GTEST_SKIP() << "new[] is not the counting one in this run";
    }
    const int allocatedBefore = array_new_counter::allocated;
    const int releasedBefore = array_new_counter::released;
    {
        CoutCapture capture;
        EXPECT_EQ(pass_by_value_main(), 0);
    }
    EXPECT_EQ(array_new_counter::allocated - allocatedBefore, 1);
    EXPECT_EQ(array_new_counter::released - releasedBefore, 1);
}

}  // namespace
