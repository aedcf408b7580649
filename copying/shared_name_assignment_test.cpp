// Unit tests for who owns the name block when one Jugyoin is assigned to another.
#define main shared_name_assignment_main  // build the program itself, without its entry point
#include "shared_name_assignment.cpp"
#undef main

#include <gtest/gtest.h>

#include "array_new_counter.h"
#include "cout_capture.h"

namespace {

// Where the assigned value comes from, and the name the target shows afterwards.
enum class Source { Other, Itself, CopyOfOther };

struct AssignCase {
    Source source;
    const char* name;
};

class AssignFrom : public testing::TestWithParam<AssignCase> {};

// Whatever it is assigned from, the target uses the source's block and still
// owns the block its constructor allocated: losing that would leak it, taking
// the source's would release that one twice.
TEST_P(AssignFrom, TargetKeepsTheBlockItAllocated)
{
    CoutCapture capture;
    Jugyoin other;
    std::strcpy(other.name, "田中一郎");
    Jugyoin target;
    std::strcpy(target.name, "開発太郎");
    Jugyoin copyOfOther(other);  // owns no block
    char* const allocated = target.own.block;

    const Jugyoin* source = &other;
    if (GetParam().source == Source::Itself) {
        source = &target;
    } else if (GetParam().source == Source::CopyOfOther) {
        source = &copyOfOther;
    }
    target = *source;

    EXPECT_EQ(target.name, source->name);
    EXPECT_STREQ(target.name, GetParam().name);
    EXPECT_EQ(target.own.block, allocated);
    EXPECT_EQ(other.own.block, other.name);
}

INSTANTIATE_TEST_SUITE_P(Jugyoin, AssignFrom,
    testing::Values(AssignCase{Source::Other, "田中一郎"},
                    AssignCase{Source::Itself, "開発太郎"},
                    AssignCase{Source::CopyOfOther, "田中一郎"}));

// However often and from whatever it is assigned, each object releases the
// block its constructor allocated, once.
TEST(Jugyoin, EveryBlockIsReleasedOnce)
{
    if (!array_new_counter::Active()) {
        GTEST_SKIP() << "new[] is not the counting one in this run";
    }
    CoutCapture capture;
    const int before = array_new_counter::live;
    {
        Jugyoin lone;  // never assigned
        Jugyoin other;
        Jugyoin target;
        Jugyoin copyOfOther(other);
        const Jugyoin& same = target;
        target = same;
        target = other;
        target = copyOfOther;
        EXPECT_EQ(array_new_counter::live, before + 3);
    }
    EXPECT_EQ(array_new_counter::live, before);
}

}  // namespace
