// Unit tests for Jugyoin::operator= on what main's output does not show.
#define main assignment_operator_main  // build the program itself, without its entry point
#include "assignment_operator.cpp"
#undef main

#include <gtest/gtest.h>

namespace {

// An employee with every member set, as main sets tanaka.
class FilledJugyoin : public testing::Test {
protected:
    FilledJugyoin()
    {
        tanaka.number = 1234;
        std::strcpy(tanaka.name, "田中一郎");
        tanaka.salary = 200000;
    }
    Jugyoin tanaka;
};

TEST_F(FilledJugyoin, AssignmentCopiesEveryMemberIntoTheTargetsOwnBlock)
{
    Jugyoin someone;
    const char* own_block = someone.name;
    someone.number = 1;
    std::strcpy(someone.name, "開発太郎");
    someone.salary = 1;

    Jugyoin& result = (someone = tanaka);

    EXPECT_EQ(&result, &someone);
    EXPECT_EQ(someone.number, 1234);
    EXPECT_EQ(someone.salary, 200000);
    EXPECT_STREQ(someone.name, "田中一郎");
    EXPECT_EQ(static_cast<const void*>(someone.name), static_cast<const void*>(own_block));
    EXPECT_NE(static_cast<const void*>(someone.name), static_cast<const void*>(tanaka.name));
}

TEST_F(FilledJugyoin, SelfAssignmentKeepsTextNumberSalaryAndBlock)
{
    const char* own_block = tanaka.name;
    Jugyoin& same = tanaka;  // through a reference, as self-assignment usually happens

    tanaka = same;

    EXPECT_EQ(tanaka.number, 1234);
    EXPECT_EQ(tanaka.salary, 200000);
    EXPECT_STREQ(tanaka.name, "田中一郎");
    EXPECT_EQ(static_cast<const void*>(tanaka.name), static_cast<const void*>(own_block));
}

}  // namespace
