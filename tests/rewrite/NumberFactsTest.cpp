/*
 * Checks the number reading in NumberFacts in two ways. One table checks how numberSpan splits a
 * text into the number and the rest after it. The other test checks that internationalForm,
 * regionOfNumber, hasOwnRegion and diallableFromAbroad give the same answers as libphonenumber,
 * for every example number the library has.
 */
#include "rewrite/NumberFacts.h"

#include "contacts/PhoneNormaliser.h"

#include <gtest/gtest.h>
#include <list>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <set>
#include <string>

namespace qv::rewrite {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

TEST(NumberFactsTest, NumberSpan)
{
    struct Case {
        const char* text;
        const char* number; // [begin, end)
        const char* rest; // [end, textEnd)
    };
    // Leading labels such as "Mobile:" and outer spaces fall outside [begin, end). Trailing spaces
    // fall outside textEnd too, so "  030 1234567  " leaves an empty rest. Extensions, an
    // unmatched ")" and a lone "-" stay in the rest. Empty text and "abc" expect begin == end.
    const Case cases[] = {
        { "030 1234567", "030 1234567", "" },
        { "  030 1234567  ", "030 1234567", "" },
        { "030 1234567 x 12", "030 1234567", " x 12" },
        { "030 1234567 ext. 12", "030 1234567", " ext. 12" },
        { "030 1234567#12", "030 1234567", "#12" },
        { "030 1234567,,12", "030 1234567", ",,12" },
        { "030 1234567;12", "030 1234567", ";12" },
        { "030 1234567p12w3", "030 1234567", "p12w3" },
        { "(030) 1234567", "(030) 1234567", "" },
        { "+49 (0) 30 1234567", "+49 (0) 30 1234567", "" },
        { "\xC2\xA0+49 30 1234567\xC2\xA0", "+49 30 1234567", "" }, // no-break spaces
        { "", "", "" },
        { "abc", "", "" },
        { "Mobile: 030 1234567", "030 1234567", "" },
        { "Tel: +49 30 1234567", "+49 30 1234567", "" },
        { "work (030) 1234567", "(030) 1234567", "" },
        { "+44 (0) 20 7946 0958", "+44 (0) 20 7946 0958", "" },
        { "030 1234567 (home)", "030 1234567", " (home)" },
        { "+1 (202) 555-0143)", "+1 (202) 555-0143", ")" },
        { "030 1234567-", "030 1234567", "-" },
    };
    for (const Case& c : cases) {
        const std::string_view text = c.text;
        const NumberSpan span = numberSpan(text);
        // The span's fields are offsets into text, and each piece is cut out as a length from its
        // start. A bad offset shows up as a wrong slice rather than a crash, because substr clamps
        // the length.
        EXPECT_EQ(text.substr(span.begin, span.end - span.begin), c.number) << c.text;
        EXPECT_EQ(text.substr(span.end, span.textEnd - span.end), c.rest) << c.text;
    }
}

// What is read from the metadata equals the library's own answer, for the
// library's example numbers of every type in every region (and each with its
// last digit changed, which makes many of them invalid).
TEST(NumberFactsTest, AgreeWithTheLibrary)
{
    const PhoneNumberUtil& util = contacts::PhoneNormaliser::library();
    std::set<std::string> regions;
    util.GetSupportedRegions(&regions);
    std::size_t checked = 0;
    for (const std::string& region : regions) {
        // Walks the PhoneNumberType values from FIXED_LINE to VOICEMAIL by their integer values. A
        // type with no example in a region is skipped.
        for (int type = PhoneNumberUtil::FIXED_LINE; type <= PhoneNumberUtil::VOICEMAIL; ++type) {
            PhoneNumber example;
            if (!util.GetExampleNumberForType(region, static_cast<PhoneNumberUtil::PhoneNumberType>(type), &example))
                continue;
            std::string e164;
            util.Format(example, PhoneNumberUtil::E164, &e164);
            for (const std::string& number :
                { e164, e164.substr(0, e164.size() - 1) + (e164.back() == '9' ? "0" : "9") }) {
                PhoneNumber parsed;
                // "ZZ" names no region, so parsing works only because E.164 text starts with '+'
                // and carries its own country code.
                ASSERT_EQ(util.Parse(number, "ZZ", &parsed), PhoneNumberUtil::NO_PARSING_ERROR) << number;
                std::string international;
                util.Format(parsed, PhoneNumberUtil::INTERNATIONAL, &international);
                EXPECT_EQ(internationalForm(number), international) << number;
                std::string owner;
                util.GetRegionCodeForNumber(parsed, &owner);
                // When no single region claims the number, the expected owner becomes the main
                // region of its country code.
                if (owner == "ZZ")
                    util.GetRegionCodeForCountryCode(parsed.country_code(), &owner);
                EXPECT_EQ(regionOfNumber(number), owner) << number;
                if (util.IsValidNumber(parsed)) {
                    std::list<std::string> shared;
                    util.GetRegionCodesForCountryCallingCode(parsed.country_code(), &shared);
                    int validIn = 0;
                    for (const std::string& r : shared)
                        validIn += util.IsValidNumberForRegion(parsed, r) ? 1 : 0;
                    // A number has its own region only when exactly one region sharing its calling
                    // code accepts it, and that region is not the non-geographic "001".
                    EXPECT_EQ(hasOwnRegion(number), validIn == 1 && owner != "001") << number;
                    EXPECT_EQ(diallableFromAbroad(number), util.CanBeInternationallyDialled(parsed)) << number;
                }
                ++checked;
            }
        }
    }
    // Makes the test fail if only a few examples were found, so it cannot pass with almost nothing
    // checked.
    EXPECT_GT(checked, 1000U);
}

} // namespace
} // namespace qv::rewrite
