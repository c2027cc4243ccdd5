/*
 * Checks the two escaped forms of a file name printed to the terminal. Printable text, including
 * other scripts, quotes and backslashes, passes unchanged. Control bytes, bytes that are not valid
 * UTF-8 and UTF-8 sequences broken by a control or by the end of the string become backslash
 * escapes, named ones such as \n and \t or octal. shownName also wraps an escaped name in $'...',
 * and shownText does not.
 */
#include "foundation/ShownName.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct ShownCase {
    const char* name;
    std::string text;
    // Inside the $'...' wrapping a quote and a backslash need escaping too, as QuoteInsideQuoting
    // expects; a name needing no escape is not wrapped.
    std::string asName; // shownName
    // The same escapes without wrapping, so quotes and backslashes stay as they are.
    std::string asText; // shownText
};

class Shown : public ::testing::TestWithParam<ShownCase> { };

TEST_P(Shown, EscapesWhatWouldActOnTheTerminal)
{
    EXPECT_EQ(shownName(GetParam().text), GetParam().asName);
    EXPECT_EQ(shownText(GetParam().text), GetParam().asText);
}

// The lambda at the end names each instance after the case's first member.
INSTANTIATE_TEST_SUITE_P(Cases, Shown,
    ::testing::Values(ShownCase { "Plain", "cards/a b.vcf", "cards/a b.vcf", "cards/a b.vcf" },
        ShownCase { "QuoteAndBackslashAlone", "it's a\\b", "it's a\\b", "it's a\\b" },
        ShownCase { "OtherScripts", "M\xC3\xBCller \xE6\x9D\xB1\xE4\xBA\xAC.vcf",
            "M\xC3\xBCller \xE6\x9D\xB1\xE4\xBA\xAC.vcf", "M\xC3\xBCller \xE6\x9D\xB1\xE4\xBA\xAC.vcf" },
        ShownCase { "LineBreakFakingALine", "a.vcf\nquorvane-cli: b.vcf", "$'a.vcf\\nquorvane-cli: b.vcf'",
            "a.vcf\\nquorvane-cli: b.vcf" },
        ShownCase { "TitleSequence", "\x1B]0;owned\x07x.vcf", "$'\\033]0;owned\\ax.vcf'", "\\033]0;owned\\ax.vcf" },
        ShownCase { "ColourAndReturn", "\x1B[31mred\rtab\t", "$'\\033[31mred\\rtab\\t'", "\\033[31mred\\rtab\\t" },
        ShownCase { "QuoteInsideQuoting", "it's\x7F\\", "$'it\\'s\\177\\\\'", "it's\\177\\" },
        ShownCase { "C1ControlInUtf8",
            "a\xC2\x9B"
            "1m",
            "$'a\\302\\2331m'", "a\\302\\2331m" },
        ShownCase { "BytesThatAreNotUtf8", "caf\xE9 \x9B\xFF", "$'caf\\351 \\233\\377'", "caf\\351 \\233\\377" },
        ShownCase { "SequenceBrokenByAControl", "\xE6\x9D\n", "$'\\346\\235\\n'", "\\346\\235\\n" },
        ShownCase { "SequenceCutAtTheEnd", "ab\xE6\x9D", "$'ab\\346\\235'", "ab\\346\\235" },
        ShownCase { "Nul", std::string("a\0b", 3), "$'a\\000b'", "a\\000b" }),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace qv
