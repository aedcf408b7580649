// Unit tests for the abstract Zukei and for DrawAll's end marker, which main never puts before a shape.
#define main shape_array_abstract_main  // build the program itself, without its entry point
#include "shape_array_abstract.cpp"
#undef main

#include <gtest/gtest.h>

#include "cout_capture.h"

#include <string>
#include <type_traits>

// Draw is declared pure, so Zukei can only be a base; the derived shapes override it and are concrete.
static_assert(std::is_abstract_v<Zukei>, "Zukei must be an abstract class");
static_assert(!std::is_abstract_v<Maru> && !std::is_abstract_v<Sankaku> && !std::is_abstract_v<Shikaku>,
              "every shape must override Draw");

namespace {

// In main's lists nothing valid follows the null pointer, so a walk that skipped
// it or ran to a fixed count could still print the right lines there.
TEST(DrawAll, StopsAtTheFirstNullPointer)
{
    Maru maru;
    Sankaku sankaku;
    Shikaku shikaku;
    Zukei* list[] = {&shikaku, &maru, nullptr, &sankaku, nullptr};

    CoutCapture capture;
    DrawAll(list);
    EXPECT_EQ(capture.Text(), std::string("□○"));
}

TEST(DrawAll, DrawsNothingForAnEmptyList)
{
    Maru maru;
    Zukei* list[] = {nullptr, &maru, nullptr};

    CoutCapture capture;
    DrawAll(list);
    EXPECT_EQ(capture.Text(), "");
}

}  // namespace
