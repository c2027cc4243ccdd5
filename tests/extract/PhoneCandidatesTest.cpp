/*
 * Checks PhoneCandidates, which cuts a text into digit strings in the order they appear. From the
 * cases, digits join across spaces, hyphens, dots, parentheses and curly brackets, all of which
 * are dropped, and a leading plus sign is left out. A slash, comma, letter, line break, tab,
 * colon, NUL or non-ASCII byte ends a run. Separators other than spaces with no digits still form
 * a run, which comes back as an empty string.
 */
#include "extract/PhoneCandidates.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Candidates = std::vector<std::string>;

// One case: the text to cut and every candidate it should give, in order, with the name used as
// the test's suffix.
struct CutCase {
    const char* name;
    std::string text;
    Candidates candidates;
};

class PhoneCandidatesTest : public ::testing::TestWithParam<CutCase> { };

TEST_P(PhoneCandidatesTest, CutsRunsInOrder)
{
    // Whole vectors are compared, so a missing, extra, reordered or empty candidate fails the
    // case.
    EXPECT_EQ(PhoneCandidates(GetParam().text), GetParam().candidates);
}

// Traces: in "555-1234 / 555-9876" the slash ends the first run, but with only a space between
// them the two numbers join into "55512345559876". "X-ABLabel:Work" gives one empty string because
// its hyphen forms a run on its own. "   " gives nothing, so spaces join runs but cannot start
// one.
INSTANTIATE_TEST_SUITE_P(Texts, PhoneCandidatesTest,
    ::testing::Values(CutCase { "CellWithPlusAndParentheses", "TEL;TYPE=CELL:+1 (555) 123-4567", { "15551234567" } },
        CutCase { "Dotted", "TEL:555.987.6543", { "5559876543" } },
        CutCase { "CurlyBrackets", "TEL:{0049} 30 1234567", { "0049301234567" } },
        CutCase { "SlashKeepsApart", "TEL:555-1234 / 555-9876", { "5551234", "5559876" } },
        CutCase { "SpaceJoins", "TEL:555-1234 555-9876", { "55512345559876" } },
        CutCase { "LoneHyphenGivesEmpty", "X-ABLabel:Work", { "" } },
        CutCase { "RevisionDate", "REV:2021-08-31T10:20:30Z", { "20210831", "10", "20", "30" } },
        CutCase { "NoPhoneCharacters", "N:Doe;Jane;;;", {} }, CutCase { "EmptyText", "", {} },
        CutCase { "OnlySpaces", "   ", {} }, CutCase { "EndsInsideRun", "TEL:555 123 4567", { "5551234567" } },
        CutCase { "PlusNeverPart", "+1-555-123-4567", { "15551234567" } },
        CutCase { "CommaKeepsApart", "555,123", { "555", "123" } },
        CutCase { "LetterKeepsApart", "555x123", { "555", "123" } },
        CutCase { "LineBreakKeepsApart", "555\n123", { "555", "123" } },
        CutCase { "TabKeepsApart", "555\t123", { "555", "123" } },
        CutCase { "SpacesAroundLetterStillApart", "555 x 123", { "555", "123" } },
        CutCase { "NonBreakingSpaceKeepsApart",
            "555\xC2\xA0"
            "123",
            { "555", "123" } },
        CutCase { "FullWidthDigitEndsRun",
            "12\xEF\xBC\x93"
            "4",
            { "12", "4" } },
        CutCase { "ArabicIndicDigitEndsRun",
            "12\xD9\xA3"
            "4",
            { "12", "4" } },
        CutCase { "InvalidByteEndsRun",
            "12\xFF"
            "4",
            { "12", "4" } },
        CutCase { "NulEndsRun",
            std::string("12\0"
                        "34",
                5),
            { "12", "34" } },
        CutCase { "SeparatorsOnlyThenDigits", "--(", { "" } }, CutCase { "DottedDate", "31.08.2021", { "31082021" } },
        CutCase { "VersionLine", "VERSION:3.0", { "30" } },
        CutCase { "LongRunHasNoLimit", "1234567890-1234567890-1234567890", { "123456789012345678901234567890" } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PhoneCandidatesWorkedExample, CardGivesCandidatesInOrder)
{
    // The BEGIN, N and END lines give nothing. VERSION gives "30", each TEL line gives one number,
    // and REV gives four runs, split at the T and the colons.
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;TYPE=CELL:+1 (555) 123-4567\r\n"
                             "TEL;TYPE=HOME:555.987.6543\r\nREV:2021-08-31T10:20:30Z\r\nEND:VCARD\r\n";
    const Candidates expected { "30", "15551234567", "5559876543", "20210831", "10", "20", "30" };
    EXPECT_EQ(PhoneCandidates(card), expected);
}

} // namespace
} // namespace qv
