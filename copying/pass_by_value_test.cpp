// Unit tests for who owns the name block when a Jugyoin is copied member by member.
#define main pass_by_value_main  // build the program itself, without its entry point
#include "pass_by_value.cpp"
#undef main

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <sstream>
#include <string>

namespace {

// The arrays allocated with new[] and not yet released, counted by the
// replacements below, so that a test sees a block that is never released or
// is released twice.
int liveArrays = 0;

}  // namespace

void* operator new[](std::size_t size)
{
    ++liveArrays;
    return ::operator new(size);
}

void operator delete[](void* p) noexcept
{
    if (p != nullptr) {
        --liveArrays;
    }
    ::operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }

namespace {

// Whether new[] goes through the counter above. A memory checker such as
// valgrind puts its own in place; it then watches the releases itself.
bool NewArrayIsCounted()
{
    const int before = liveArrays;
    void* probe = ::operator new[](1);  // a call, not a new-expression, so it cannot be left out
    const bool counted = liveArrays == before + 1;
    ::operator delete[](probe);
    return counted;
}

// Collects what is written to std::cout while it lives.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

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
    if (!NewArrayIsCounted()) {
        GTEST_SKIP() << "new[] is not the counting one in this run";
    }
    CoutCapture capture;
    const int before = liveArrays;
    {
        Jugyoin lone;  // never copied
        Jugyoin original;
        Jugyoin copy(original);
        Jugyoin copyOfCopy(copy);
        EXPECT_EQ(liveArrays, before + 2);
    }
    EXPECT_EQ(liveArrays, before);
}

}  // namespace
