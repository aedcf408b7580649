// Unit tests for Point<T>'s constructor without arguments, for both coordinate types.
#define main point_template_main  // build the program itself, without its entry point
#include "point_template.cpp"
#undef main

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

namespace {

template <typename T>
class DefaultPoint : public testing::Test {};

// Names each typed test after its coordinate type.
class CoordinateName {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same<T, int>::value ? "int" : "double";
    }
};

using CoordinateTypes = testing::Types<int, double>;
TYPED_TEST_SUITE(DefaultPoint, CoordinateTypes, CoordinateName);

// The point is built in storage filled with non-zero bytes first, so zeros
// can only come from the constructor, not from memory that happened to be clear.
TYPED_TEST(DefaultPoint, StartsAtZeroZero)
{
    alignas(Point<TypeParam>) unsigned char storage[sizeof(Point<TypeParam>)];
    std::memset(storage, 0x5A, sizeof storage);

    const Point<TypeParam>* p = new (storage) Point<TypeParam>;

    EXPECT_EQ(p->x, TypeParam(0));
    EXPECT_EQ(p->y, TypeParam(0));
}

}  // namespace
