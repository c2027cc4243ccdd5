/*
 * Checks that TidyPath collapses repeated separators while keeping a path's leading prefix. A
 * parameterized suite runs each named Case through TidyPath with '\\' as the separator. A plain
 * test checks the default separator on '/' paths.
 */
#include "input/TidyPath.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct Case {
    const char* name;
    const char* in;
    const char* out;
};

class TidyPathBackslash : public ::testing::TestWithParam<Case> { };

TEST_P(TidyPathBackslash, Collapses)
{
    EXPECT_EQ(TidyPath(GetParam().in, '\\'), GetParam().out);
}

// Each Case's name field becomes the test's name. With backslashes a leading run of one, three or
// five becomes exactly two, a network prefix. Elsewhere a run of two becomes one, and a run of
// three or four becomes two.
INSTANTIATE_TEST_SUITE_P(Cases, TidyPathBackslash,
    ::testing::Values(Case { "DoubledAfterDrive", R"(C:\\Data\\a.vcf)", R"(C:\Data\a.vcf)" },
        Case { "NetworkPathWithThreeLeading", R"(\\\server\share\\a.vcf)", R"(\\server\share\a.vcf)" },
        Case { "AlreadyTidy", R"(C:\a.vcf)", R"(C:\a.vcf)" }, Case { "OnlySeparators", R"(\\\\\)", R"(\\)" },
        Case { "SingleLeadingBecomesTwo", R"(\server\a.vcf)", R"(\\server\a.vcf)" },
        Case { "ThreeInARowBecomeTwo", R"(C:\\\a.vcf)", R"(C:\\a.vcf)" },
        Case { "FourInARowBecomeTwo", R"(C:\\\\a.vcf)", R"(C:\\a.vcf)" }, Case { "Empty", "", "" },
        Case { "TrailingPair", R"(C:\Data\\)", R"(C:\Data\)" }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TidyPathNative, CollapsesSlashes)
{
    // An absolute path keeps its single leading slash: "/" roots are no
    // network names.
    EXPECT_EQ(TidyPath("/home/u//cards//a.vcf"), "/home/u/cards/a.vcf");
    // A leading pair of '/' is no network prefix, so it shrinks to one like any other doubled
    // slash.
    EXPECT_EQ(TidyPath("//home//a.vcf"), "/home/a.vcf");
    EXPECT_EQ(TidyPath("home//a.vcf"), "home/a.vcf");
    EXPECT_EQ(TidyPath("/"), "/");
}

} // namespace
} // namespace qv
