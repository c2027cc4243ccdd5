/*
 * Tests DigitPattern, which compiles a regular expression over digits and answers matches for a
 * whole-string match and matchesStart for a match at the start of the string. Fixed cases cover
 * literals, classes, groups, alternation and quantifiers, and unsupported syntax must fail to
 * compile. Every national number and leading-digits pattern in the phone metadata is then compiled
 * and compared with ICU's matches and lookingAt, on samples built from the example numbers and on
 * random digits.
 */
#include "contacts/DigitPattern.h"

#include "contacts/PhoneMetadata.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qv::contacts {
namespace {

TEST(DigitPattern, Cases)
{
    struct Case {
        const char* pattern;
        const char* digits;
        bool whole;
        bool start;
    };
    // matchesStart only needs a prefix of the digits to match, so "123" accepts "1234", "1"
    // accepts "1a", and the empty pattern accepts any start.
    const Case cases[] = {
        { "123", "123", true, true },
        { "123", "1234", false, true },
        { "123", "12", false, false },
        { "\\d{3}", "907", true, true },
        { "[2-9]\\d{2}", "199", false, false },
        { "[02-4]", "1", false, false },
        { "[02-4]", "3", true, true },
        { "[^0]5", "05", false, false },
        { "[^0]5", "95", true, true },
        { "(?:1|23)4", "234", true, true },
        { "(?:1|23)4", "14", true, true },
        { "(1|23)?4", "4", true, true },
        { "1(?:2|3\\d)?", "13", false, true },
        { "1\\d{2,4}", "1234", true, true },
        { "1\\d{2,4}", "123456", false, true },
        { "1\\d{2,4}", "12", false, false },
        { "1\\d{2,}", "1234567890", true, true },
        { "12*3", "13", true, true },
        { "12+3", "13", false, false },
        { "(?:[12]|3[45]){2}", "341", true, true },
        { "(?:[12]|3[45]){2}", "345", false, false },
        { "", "", true, true },
        { "", "1", false, true },
        { "1", "1a", false, true },
    };
    for (const Case& c : cases) {
        const auto pattern = DigitPattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.digits), c.whole) << c.pattern << " " << c.digits;
        EXPECT_EQ(pattern->matchesStart(c.digits), c.start) << c.pattern << " " << c.digits;
    }
    // Letters, \s, unbalanced brackets, lazy quantifiers, a reversed count range, letter classes
    // and anchors all make compile return nothing.
    for (const char* unsupported : { "a", "\\s", "1{2", "(1", "[1", "1??", "1{3,2}", "[a-z]", "1$" })
        EXPECT_FALSE(DigitPattern::compile(unsupported)) << unsupported;
}

// Every pattern of libphonenumber's metadata is a DigitPattern, and matches
// what ICU matches: on each description's example number and on numbers a
// digit or a length away from it, and on random digits.
TEST(DigitPattern, MetadataAgreesWithIcu)
{
    const PhoneMetadataIndex& index = phoneMetadata();
    ASSERT_GT(index.collection.metadata_size(), 200);
    // A fixed seed makes the changed digits and random samples the same on each run.
    std::mt19937 random(20);
    std::size_t compared = 0;
    auto check = [&](const std::string& text, const std::vector<std::string>& samples) {
        const auto pattern = DigitPattern::compile(text);
        ASSERT_TRUE(pattern) << text;
        UErrorCode status = U_ZERO_ERROR;
        icu::RegexMatcher icu(icu::UnicodeString::fromUTF8(text), 0, status);
        ASSERT_TRUE(U_SUCCESS(status)) << text;
        for (const std::string& digits : samples) {
            // The matcher is reset before each call so that matches and lookingAt both start from
            // the beginning of the sample.
            icu.reset(icu::UnicodeString::fromUTF8(digits));
            const bool whole = icu.matches(status);
            icu.reset(icu::UnicodeString::fromUTF8(digits));
            const bool start = icu.lookingAt(status);
            EXPECT_EQ(pattern->matches(digits), whole) << text << " on " << digits;
            EXPECT_EQ(pattern->matchesStart(digits), start) << text << " on " << digits;
            ++compared;
        }
    };
    for (const auto& m : index.collection.metadata()) {
        std::vector<std::string> samples;
        for (const auto* desc : { &m.general_desc(), &m.fixed_line(), &m.mobile(), &m.toll_free(), &m.premium_rate(),
                 &m.shared_cost(), &m.voip(), &m.personal_number(), &m.pager(), &m.uan(), &m.voicemail() }) {
            // Each example gives seven samples: itself, one digit longer, one digit shorter, and
            // four copies with one random digit replaced.
            std::string example = desc->example_number();
            if (example.empty())
                continue;
            samples.push_back(example);
            samples.push_back(example + "5");
            samples.push_back(example.substr(0, example.size() - 1));
            for (int i = 0; i < 4; ++i) {
                std::string changed = example;
                changed[random() % changed.size()] = static_cast<char>('0' + random() % 10);
                samples.push_back(changed);
            }
        }
        for (int i = 0; i < 20; ++i) {
            // Random samples are 1 to 14 digits long, so lengths stay within the range the
            // patterns are tested on.
            std::string digits(1 + random() % 14, '0');
            for (char& c : digits)
                c = static_cast<char>('0' + random() % 10);
            samples.push_back(digits);
        }
        for (const auto* desc : { &m.general_desc(), &m.fixed_line(), &m.mobile(), &m.toll_free(), &m.premium_rate(),
                 &m.shared_cost(), &m.voip(), &m.personal_number(), &m.pager(), &m.uan(), &m.voicemail() }) {
            if (!desc->national_number_pattern().empty())
                check(desc->national_number_pattern(), samples);
        }
        if (m.has_leading_digits())
            check(m.leading_digits(), samples);
    }
    // Requiring more than 10000 comparisons guards against a metadata walk that checks little or
    // nothing.
    EXPECT_GT(compared, 10000U);
}

} // namespace
} // namespace qv::contacts
