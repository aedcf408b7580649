// Unit tests for what shared_name_assignment's output cannot show: whose block
// a member-wise assignment leaves each employee with, and how many blocks are
// allocated and released.
#define main shared_name_assignment_main  // build the program itself, without its entry point
#include "shared_name_assignment.cpp"
#undef main

#include <gtest/gtest.h>

#include "array_new_counter.h"
#include "cout_capture.h"

namespace {

// The assignment takes number, the name pointer and salary as they are: the
// target points to the source's block, not to a copy of its text, and the
// block the target allocated is left behind.
TEST(Jugyoin, AssignmentSharesTheSourcesNameBlock)
{
    CoutCapture capture;
    Jugyoin source;
    source.number = 1234;
    std::strcpy(source.name, "田中一郎");
    source.salary = 200000;
    Jugyoin target;
    char* const targetsOwn = target.name;

    target = source;
    EXPECT_EQ(target.name, source.name);
    EXPECT_NE(target.name, targetsOwn);
    EXPECT_EQ(target.number, 1234);
    EXPECT_EQ(target.salary, 200000L);

    std::strcpy(target.name, "開発太郎");
    EXPECT_STREQ(source.name, "開発太郎");
    target.name = targetsOwn;  // each ends with the block it allocated, released once
}

// The program allocates two blocks, one for each employee, and releases each
// once: second's own before the assignment, the shared one in second's
// destruction, and nothing in first's.
TEST(Main, AllocatesTwoBlocksAndReleasesEachOnce)
{
    if (!array_new_counter::Active()) {
        GTEST_SKIP() << "new[] is not the counting one in this run";
    }
    const int allocatedBefore = array_new_counter::allocated;
    const int releasedBefore = array_new_counter::released;
    {
        CoutCapture capture;
        EXPECT_EQ(shared_name_assignment_main(), 0);
    }
    EXPECT_EQ(array_new_counter::allocated - allocatedBefore, 2);
    EXPECT_EQ(array_new_counter::released - releasedBefore, 2);
}

}  // namespace
