#include <gtest/gtest.h>

// The exit code CTest takes for "skipped" (SKIP_RETURN_CODE of every suite's test).
constexpr int EVERY_CASE_SKIPPED = 77;

// One process runs a whole suite, so "skipped" must mean that every case it ran skipped: a suite
// with a failing case fails, and one whose display tests skip beside passing cases passes.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int const result = RUN_ALL_TESTS();
    auto const& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
        return EVERY_CASE_SKIPPED;
    return result;
}
