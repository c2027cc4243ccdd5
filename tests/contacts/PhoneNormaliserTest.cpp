#include "contacts/PhoneNormaliser.h"

#include <gtest/gtest.h>
#include <phonenumbers/phonenumberutil.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qv::contacts {
namespace {

std::string show(const PhoneForms& f)
{
    return f.e164 + "|" + f.extension + "|" + (f.e164.empty() ? "" : f.valid ? "yes" : "no");
}

// With the kind, for comparing two ways of working it out.
std::string showAll(const PhoneForms& f)
{
    return show(f) + "|" + std::string(kindName(f.kind));
}

// Every region libphonenumber knows, as its two-letter code.
std::vector<std::string> allRegions()
{
    std::vector<std::string> regions;
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            const std::string known = PhoneNormaliser::knownRegion(std::string { a, b });
            if (!known.empty())
                regions.push_back(known);
        }
    }
    return regions;
}

// Appends one to `most` random digits.
void appendDigits(std::string& number, std::mt19937& random, std::size_t most)
{
    const std::size_t length = 1 + random() % most;
    for (std::size_t k = 0; k < length; ++k)
        number.push_back(static_cast<char>('0' + random() % 10));
}

// Where the shortcut takes a plain number, it gives what the library's parse
// gives; counts the numbers it takes.
void checkWhereTaken(const PhoneNormaliser& phones, const std::string& number, std::size_t& taken)
{
    std::string plain;
    if (!PhoneNormaliser::plainForm(number, plain))
        return;
    PhoneForms quick;
    if (phones.shortcut(plain, quick)) {
        ++taken;
        EXPECT_EQ(showAll(quick), showAll(phones.parse(number, false))) << number;
    }
}

// The shortcut takes more than `least` of the numbers it was shown, or none
// when it is not in use.
void expectTaken(std::size_t taken, std::size_t least)
{
    if (PhoneNormaliser::shortcutInUse())
        EXPECT_GT(taken, least);
    else
        EXPECT_EQ(taken, 0u);
}

// What libphonenumber's public interface makes of a number as written: the
// full parse, no shortcut, no plain form.
PhoneForms libraryForms(const std::string& region, const std::string& number, bool withValidity)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneForms forms;
    PhoneNumber parsed;
    if (util.Parse(number, region.empty() ? "ZZ" : region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return forms;
    util.Format(parsed, PhoneNumberUtil::E164, &forms.e164);
    forms.extension = parsed.extension();
    forms.valid = withValidity && util.IsValidNumber(parsed);
    return forms;
}

// The example numbers libphonenumber gives for a region, in international
// and national form.
std::vector<std::string> exampleNumbers(const std::string& region)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    std::vector<std::string> numbers;
    for (const PhoneNumberUtil::PhoneNumberType type : { PhoneNumberUtil::FIXED_LINE, PhoneNumberUtil::MOBILE,
             PhoneNumberUtil::TOLL_FREE, PhoneNumberUtil::PREMIUM_RATE, PhoneNumberUtil::SHARED_COST,
             PhoneNumberUtil::VOIP, PhoneNumberUtil::PERSONAL_NUMBER, PhoneNumberUtil::PAGER, PhoneNumberUtil::UAN,
             PhoneNumberUtil::VOICEMAIL }) {
        PhoneNumber example;
        if (!util.GetExampleNumberForType(region, type, &example))
            continue;
        for (const PhoneNumberUtil::PhoneNumberFormat format :
            { PhoneNumberUtil::E164, PhoneNumberUtil::INTERNATIONAL, PhoneNumberUtil::NATIONAL }) {
            numbers.emplace_back();
            util.Format(example, format, &numbers.back());
        }
    }
    return numbers;
}

// The regions the companion accepts are the ones libphonenumber supports.
TEST(PhoneNormaliser, KnowsTheLibrarysRegions)
{
    std::set<std::string> supported;
    i18n::phonenumbers::PhoneNumberUtil::GetInstance()->GetSupportedRegions(&supported);
    const std::vector<std::string> known = allRegions();
    EXPECT_EQ(std::set<std::string>(known.begin(), known.end()), supported);
    EXPECT_EQ(PhoneNormaliser::knownRegion("de"), "DE");
    EXPECT_EQ(PhoneNormaliser::knownRegion("001"), "");
    EXPECT_EQ(PhoneNormaliser::knownRegion("ZZ"), "");
}

// The shortcut gives what libphonenumber gives, and is taken exactly where
// expected: the rows name the edges where it must leave the number to the library.
TEST(PhoneNormaliser, ShortcutAgreesWithLibraryAtItsEdges)
{
    struct Row {
        std::string region;
        std::string number;
        bool shortcut;
        std::string forms;
    };
    const Row rows[] = {
        { "US", "(415) 555-2671", true, "+14155552671||yes" },
        { "US", "415.555.2671", true, "+14155552671||yes" },
        { "US", "011 44 20 7946 0958", false, "+442079460958||yes" }, // international prefix
        { "US", "0115 555 2671", false, "" },
        { "US", "1 415 555 2671", false, "+14155552671||yes" }, // own calling code, national prefix
        { "US", "020 8234 4788", true, "+102082344788||no" }, // a leading zero is kept
        { "US", "555", true, "+1555||no" },
        { "US", "+1 415 555 2671", true, "+14155552671||yes" },
        { "US", "+44 20 7946 0958", true, "+442079460958||yes" },
        { "US", "+44 020 7946 0958", true, "+442079460958||yes" }, // national prefix after the code
        { "US", "+44 (0)20 7946 0958", true, "+442079460958||yes" },
        { "", "+49 (0)30 1234567", true, "+49301234567||yes" },
        { "", "+44 0 12", true, "+44012||no" }, // what follows the prefix is too short: kept
        { "", "+1 1 555 1234", true, "+115551234||no" }, // what follows has a local-only length: kept
        { "", "+1 1 415 555 2671", true, "+14155552671||yes" },
        { "", "+33 (0)1 23 45 67 89", true, "+33123456789||yes" },
        { "US", "+0 415 555 2671", false, "" }, // no calling code starts with 0
        { "US", "+999 123 4567", false, "" }, // unknown calling code
        { "US", "+1 23", true, "+123||no" }, // the shortest accepted
        { "US", "+123", true, "+123||no" },
        { "US", "+1 234567890123456789", false, "" }, // too long
        { "US", "+1 23456789012345678", true, "+123456789012345678||no" }, // the longest accepted
        { "", "+39 06 1234 5678", true, "+390612345678||yes" }, // Italy has no national prefix
        { "", "+39 000", true, "+39000||no" }, // all zeros
        { "", "+800 1234 5678", true, "+80012345678||yes" }, // non-geographical
        { "", "+49 30 1234567", true, "+49301234567||yes" },
        { "", "+61 1832 1234", false, "" }, // a national prefix pattern with alternatives
        { "", "+55 21 2345 6789", false, "+552123456789||yes" }, // a transform rule
        { "", "415 555 2671", false, "" }, // no region, no plus
        { "DE", "030 1234567", true, "+49301234567||yes" }, // national prefix 0
        { "GB", "020 7946 0958", true, "+442079460958||yes" },
        { "GB", "0 1234", true, "+4401234||no" }, // what follows the prefix is too short: kept
        { "DE", "30 1234567", true, "+49301234567||yes" },
        { "DE", "0049 30 1234567", false, "+49301234567||yes" },
        { "GB", "+44 7700 900123", true, "+447700900123||no" },
        { "AU", "2 9876 5432", true, "+61298765432||yes" },
        { "AU", "1832 1234", false, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.region + " " + row.number);
        PhoneNormaliser phones(row.region);
        std::string plain;
        ASSERT_TRUE(PhoneNormaliser::plainForm(row.number, plain));
        PhoneForms quick;
        const bool taken = phones.shortcut(plain, quick);
        EXPECT_EQ(taken, row.shortcut && PhoneNormaliser::shortcutInUse());
        const std::string library = show(phones.parse(row.number, false));
        EXPECT_EQ(show(phones.parse(row.number)), library);
        if (taken) {
            EXPECT_EQ(show(quick), library);
        }
        if (!row.forms.empty()) {
            EXPECT_EQ(library, row.forms);
        }
    }
}

// Random plain numbers in every region: the shortcut never differs from the library.
TEST(PhoneNormaliser, ShortcutAgreesWithLibraryOnRandomNumbers)
{
    std::mt19937 random(20211);
    const std::vector<std::string> starts
        = { "", "0", "00", "000", "01", "011", "1", "10", "8", "810", "9", "90", "7", "6" };
    std::vector<std::string> regions = allRegions();
    regions.push_back(""); // no region
    std::size_t taken = 0;
    for (const std::string& region : regions) {
        PhoneNormaliser phones(region);
        for (int i = 0; i < 400; ++i) {
            std::string number;
            if (random() % 2 == 0) {
                number = "+" + std::to_string(1 + random() % 999) + " ";
            }
            number += starts[random() % starts.size()];
            appendDigits(number, random, 16);
            SCOPED_TRACE(region);
            checkWhereTaken(phones, number, taken);
        }
    }
    expectTaken(taken, 1000); // the comparison above is not empty
}

// libphonenumber's own example numbers, of every type in every region, in
// international and national form, and with their last digit changed: the
// validity the normaliser works out agrees with the library's, also where
// regions share a calling code (+1, +7, +44, ...).
TEST(PhoneNormaliser, ValidityAgreesWithLibraryOnExampleNumbers)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    const PhoneNumberUtil::PhoneNumberType types[] = { PhoneNumberUtil::FIXED_LINE, PhoneNumberUtil::MOBILE,
        PhoneNumberUtil::TOLL_FREE, PhoneNumberUtil::PREMIUM_RATE, PhoneNumberUtil::SHARED_COST, PhoneNumberUtil::VOIP,
        PhoneNumberUtil::PERSONAL_NUMBER, PhoneNumberUtil::PAGER, PhoneNumberUtil::UAN, PhoneNumberUtil::VOICEMAIL };
    std::size_t valid = 0;
    std::size_t invalid = 0;
    for (const std::string& region : allRegions()) {
        PhoneNormaliser phones(region);
        for (const PhoneNumberUtil::PhoneNumberType type : types) {
            PhoneNumber example;
            if (!util.GetExampleNumberForType(region, type, &example))
                continue;
            std::string international;
            std::string national;
            util.Format(example, PhoneNumberUtil::E164, &international);
            util.Format(example, PhoneNumberUtil::NATIONAL, &national);
            std::string changed = international;
            changed.back() = changed.back() == '9' ? '0' : static_cast<char>(changed.back() + 1);
            for (const std::string& number : { international, national, changed, international + "0" }) {
                SCOPED_TRACE(region + " " + number);
                const PhoneForms library = phones.parse(number, false);
                EXPECT_EQ(showAll(phones.parse(number)), showAll(library));
                if (!library.e164.empty())
                    ++(library.valid ? valid : invalid);
            }
        }
    }
    EXPECT_GT(valid, 1000u);
    EXPECT_GT(invalid, 500u);
}

// The forms a number is shown in, and what is not a number of the library.
TEST(PhoneNormaliser, FormatsE164Numbers)
{
    struct Case {
        const char* e164;
        const char* extension;
        NumberFormat format;
        const char* expected; // "" : refused
    } const cases[] = {
        { "+4930123456", "", NumberFormat::E164, "+4930123456" },
        { "+4930123456", "", NumberFormat::International, "+49 30 123456" },
        { "+4930123456", "", NumberFormat::National, "030 123456" },
        { "+4930123456", "", NumberFormat::Rfc3966, "tel:+49-30-123456" },
        { "+4930123456", "", NumberFormat::Digits, "4930123456" },
        { "+14155552671", "", NumberFormat::International, "+1 415-555-2671" },
        { "+14155552671", "", NumberFormat::National, "(415) 555-2671" },
        // The national number's leading zero is its own, not a national prefix.
        { "+4905555", "", NumberFormat::International, "+49 05555" },
        { "+4905555", "", NumberFormat::Rfc3966, "tel:+49-05555" },
        { "+39000", "", NumberFormat::International, "+39 000" },
        // The extension in each form's own way; E.164 and digits have none.
        { "+14186569254", "102", NumberFormat::Rfc3966, "tel:+1-418-656-9254;ext=102" },
        { "+14186569254", "102", NumberFormat::International, "+1 418-656-9254 ext. 102" },
        { "+14186569254", "102", NumberFormat::National, "(418) 656-9254 ext. 102" },
        { "+14186569254", "102", NumberFormat::E164, "+14186569254" },
        { "+14186569254", "102", NumberFormat::Digits, "14186569254" },
        { "4930123456", "", NumberFormat::International, "" }, // no plus: not E.164
        { "+", "", NumberFormat::E164, "" },
        { "", "", NumberFormat::Digits, "" },
        { "+0123456", "", NumberFormat::International, "" }, // no calling code
        { "+999123456", "", NumberFormat::National, "" }, // no known calling code
        { "+49-30", "", NumberFormat::National, "" },
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        const bool ok = PhoneNormaliser::format(c.e164, c.extension, c.format, out);
        EXPECT_EQ(ok, *c.expected != 0) << c.e164;
        EXPECT_EQ(out, c.expected) << c.e164 << " " << static_cast<int>(c.format);
    }
}

// A number's forms are what libphonenumber's formatter gives for the number
// its parse made of the written text, extension and all.
TEST(PhoneNormaliser, FormsAreTheLibrarysForTheParsedNumber)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    struct Case {
        const char* region;
        const char* written;
    } const cases[] = {
        { "DE", "+49005555" },
        { "DE", "030 1234567" },
        { "DE", "+49 (0)30 1234567" },
        { "IT", "06 1234 5678" },
        { "IT", "+39 000" },
        { "US", "+1 418 656 9254 ext. 102" },
        { "US", "(415) 555-2671 x 7" },
        { "GB", "+44 20 7946 0958 ext. 12" },
        { "CI", "+225 01 23 45 67 89" },
        { "", "+800 1234 5678" },
    };
    const std::pair<NumberFormat, PhoneNumberUtil::PhoneNumberFormat> formats[]
        = { { NumberFormat::International, PhoneNumberUtil::INTERNATIONAL },
              { NumberFormat::National, PhoneNumberUtil::NATIONAL },
              { NumberFormat::Rfc3966, PhoneNumberUtil::RFC3966 } };
    for (const Case& c : cases) {
        PhoneNumber parsed;
        ASSERT_EQ(util.Parse(c.written, *c.region ? c.region : "ZZ", &parsed), PhoneNumberUtil::NO_PARSING_ERROR)
            << c.written;
        PhoneNormaliser phones(c.region);
        const PhoneForms forms = phones.normalise(c.written);
        for (const auto& [ours, theirs] : formats) {
            std::string expected;
            util.Format(parsed, theirs, &expected);
            std::string out;
            EXPECT_TRUE(PhoneNormaliser::format(forms.e164, forms.extension, ours, out)) << c.written;
            EXPECT_EQ(out, expected) << c.written << " " << static_cast<int>(ours);
        }
    }
}

// Text longer than any number is written is not read as one, whatever the
// library would find in it; up to that length, in characters, it is.
TEST(PhoneNormaliser, TextLongerThanAnyNumberIsNoNumber)
{
    const std::string number = "+1 415 555 2671";
    struct Case {
        std::string text;
        bool parsed;
    } const cases[] = {
        { number + std::string(250 - number.size() - 1, ' ') + ".", true },
        { number + std::string(250 - number.size(), ' ') + ".", false },
        // 250 characters in more bytes.
        { number + std::string(250 - number.size() - 1, ' ') + "\xE2\x80\xA6", true },
        { std::string(300, ' ') + number, false },
    };
    for (const Case& c : cases) {
        for (const bool shortcut : { true, false }) {
            PhoneNormaliser phones(shortcut ? "US" : "");
            EXPECT_EQ(!phones.normalise(c.text).e164.empty(), c.parsed) << c.text.size();
            EXPECT_EQ(!phones.parse(c.text, shortcut).e164.empty(), c.parsed) << c.text.size();
        }
        EXPECT_EQ(PhoneNormaliser::tooLong(c.text), !c.parsed) << c.text.size();
    }
}

// Kinds worked out from the metadata, by the shortcut's path: the common ones.
TEST(PhoneNormaliser, TellsKinds)
{
    struct Case {
        const char* region;
        const char* number;
        NumberKind kind;
    } const cases[] = {
        { "DE", "+49 30 1234567", NumberKind::FixedLine }, { "DE", "+49 151 23456789", NumberKind::Mobile },
        { "US", "+1 415 555 2671", NumberKind::FixedLineOrMobile }, { "US", "(800) 555-0199", NumberKind::TollFree },
        { "GB", "+44 7400 123456", NumberKind::Mobile }, { "GB", "+44 20 7946 0018", NumberKind::FixedLine },
        { "DE", "+49 30 12", NumberKind::Unknown }, // too short: not valid
    };
    for (const Case& c : cases) {
        PhoneNormaliser phones(c.region);
        EXPECT_EQ(kindName(phones.normalise(c.number).kind), kindName(c.kind)) << c.number;
        EXPECT_EQ(kindName(phones.parse(c.number, false).kind), kindName(c.kind)) << c.number << " (library)";
    }
    EXPECT_EQ(kindFromName("fixed-line-or-mobile"), NumberKind::FixedLineOrMobile);
    EXPECT_EQ(kindFromName("Mobile"), std::nullopt);
}

// A national prefix written after the calling code (+44 (0)20 ...) or in a
// region's own numbers (030 ... in Germany): where the shortcut strips it or
// keeps it, it agrees with the library.
TEST(PhoneNormaliser, WrittenNationalPrefixAgreesWithLibrary)
{
    std::mt19937 random(4471);
    std::size_t taken = 0;
    PhoneNormaliser noRegion("");
    for (int code = 1; code < 1000; ++code) {
        for (int i = 0; i < 12; ++i) {
            const std::string prefix = i % 3 == 0 ? "(0)" : i % 3 == 1 ? "0" : "1 ";
            std::string number = "+" + std::to_string(code) + " " + prefix;
            appendDigits(number, random, 14);
            checkWhereTaken(noRegion, number, taken);
        }
    }
    for (const std::string& region : allRegions()) {
        PhoneNormaliser phones(region);
        for (int i = 0; i < 60; ++i) {
            std::string number = i % 2 == 0 ? "0" : "8";
            appendDigits(number, random, 14);
            SCOPED_TRACE(region);
            checkWhereTaken(phones, number, taken);
        }
    }
    expectTaken(taken, 2000); // the comparisons above are not empty
}

// Numbers with an extension written after them: the shortcut takes only the
// forms libphonenumber reads as an extension, and agrees with it.
TEST(PhoneNormaliser, ExtensionsAgreeWithLibrary)
{
    struct Row {
        std::string number;
        std::string forms;
    };
    const Row rows[] = {
        { "329-275-2515 x711", "+13292752515|711|no" },
        { "+1 300 775 8085 ext. 7882", "+13007758085|7882|no" },
        { "415 555 2671 x123456789", "+14155552671|123456789|yes" },
        { "415 555 2671 x1234567890", "" }, // too long for "x"
        { "415 555 2671 ext. 12345678901234567890", "+14155552671|12345678901234567890|yes" },
        { "415 555 2671 ext. 123456789012345678901", "" },
        { "415 555 2671 X12", "" },
        { "415 555 2671x12", "" },
        { "415 555 2671/ x12", "" }, // a second number
        { "(415) 555-2671) ext. 7", "" },
        { "011 44 20 7946 0958 x5", "" },
    };
    PhoneNormaliser phones("US");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        const std::string library = show(phones.parse(row.number, false));
        EXPECT_EQ(show(phones.parse(row.number)), library);
        if (!row.forms.empty()) {
            EXPECT_EQ(library, row.forms);
        }
    }
    std::mt19937 random(7);
    const std::vector<std::string> labels = { " x", " ext. ", " X", "x", " ext.", "  x", " ext ", " x ", "/ x" };
    for (const std::string region : { "US", "GB", "DE", "IT", "AU", "" }) {
        PhoneNormaliser local(region);
        for (int i = 0; i < 400; ++i) {
            std::string number = random() % 2 == 0 ? "+" + std::to_string(1 + random() % 999) + " " : "";
            appendDigits(number, random, 12);
            number += labels[random() % labels.size()];
            appendDigits(number, random, 22);
            SCOPED_TRACE(region + " " + number);
            EXPECT_EQ(show(local.parse(number)), show(local.parse(number, false)));
        }
    }
}

// libphonenumber refuses a number with a brace inside it; the normaliser says
// so without asking it, and agrees with it wherever the brace stands.
TEST(PhoneNormaliser, BracesAgreeWithLibrary)
{
    const std::string rows[] = { "{415} 555-2671", "{4155552671}", "415{555}2671", "+1 {415} 555 2671", "{030} 1234567",
        "415 555 2671 {x12}", "415 555 2671 ext. 7}", "{}415 555 2671", "415 555 2671{}", "415 555 2671 #{1}",
        "415 555 2671/ x{12}", "tel:{415}5552671", "415;{555}2671", "{+1} 415 555 2671", "415 555 2671 {",
        "} 415 555 2671", "415 555 2671 a{", "4{" };
    std::mt19937 random(11);
    for (const std::string region : { "US", "DE", "GB", "" }) {
        PhoneNormaliser phones(region);
        for (const std::string& number : rows) {
            SCOPED_TRACE(region + ": " + number);
            EXPECT_EQ(show(phones.parse(number)), show(phones.parse(number, false)));
        }
        const std::string pieces[] = { "{", "}", " ", "-", "(", ")", "+", "x", "#", "ext. ", "5", "55", "0" };
        for (int i = 0; i < 300; ++i) {
            std::string number;
            for (int n = 0; n < 10; ++n)
                number += random() % 3 == 0 ? pieces[random() % std::size(pieces)] : std::to_string(random() % 10);
            SCOPED_TRACE(region + ": " + number);
            EXPECT_EQ(show(phones.parse(number)), show(phones.parse(number, false)));
        }
    }
}

// The shortcut is used for a calling code only after it gave libphonenumber's
// own answers on the library's example numbers; one answer changed is enough
// to leave it out.
TEST(PhoneNormaliser, ShortcutIsCheckedAgainstTheLibraryBeforeUse)
{
    EXPECT_EQ(PhoneNormaliser::shortcutInUse(), PhoneNormaliser::shortcutAgreesWithLibrary());
#if QUORVANE_PHONE_FASTPATH_BUILT
    EXPECT_TRUE(PhoneNormaliser::shortcutInUse()) << "the fast path is built but the metadata could not be read";
#else
    EXPECT_FALSE(PhoneNormaliser::shortcutInUse());
#endif
    if (!PhoneNormaliser::shortcutInUse())
        return;
    std::size_t seen = 0;
    EXPECT_FALSE(PhoneNormaliser::shortcutAgreesWithLibrary([&](PhoneForms& forms) {
        if (++seen == 500)
            forms.valid = !forms.valid;
    }));
    EXPECT_GE(seen, 500u);
    EXPECT_FALSE(PhoneNormaliser::shortcutAgreesWithLibrary([](PhoneForms& forms) { forms.e164 += "1"; }));
    // One calling code at a time, as the normaliser checks them.
    for (const std::int32_t code : { 1, 7, 44, 49, 61, 262 })
        EXPECT_TRUE(PhoneNormaliser::shortcutAgreesWithLibrary({}, code)) << code;
    EXPECT_FALSE(PhoneNormaliser::shortcutAgreesWithLibrary([](PhoneForms& forms) { forms.valid = !forms.valid; }, 49));
}

// The path numbers take in a run: normalise(), through its cache (which
// grows while numbers keep missing it) and, without validity, the shortcut
// taken before the cache. Every answer, first or repeated, is what a full
// libphonenumber parse of the number as written gives: for random numbers
// written every way a card may (separators, a plus, extensions, letters, a
// fullwidth plus) and for the library's example numbers of every region.
TEST(PhoneNormaliser, NormaliseAgreesWithTheLibrarysFullParse)
{
    std::mt19937 random(2121);
    const std::vector<std::string> separators = { "", " ", "-", ".", "(", ")", "/", " (0)", "  " };
    const std::vector<std::string> tails
        = { "", "", "", " x12", " ext. 345", ";ext=9", " X7", "#", " / 030 123", "a", "\xEF\xBC\x90" };
    auto randomNumber = [&] {
        std::string number;
        switch (random() % 5) {
        case 0:
            number = "+" + std::to_string(1 + random() % 999) + separators[random() % separators.size()];
            break;
        case 1:
            number = "\xEF\xBC\x8B" + std::to_string(1 + random() % 99) + " ";
            break;
        case 2:
            number = random() % 2 == 0 ? "0" : "00";
            break;
        default:
            break;
        }
        const std::size_t groups = 1 + random() % 4;
        for (std::size_t g = 0; g < groups; ++g) {
            appendDigits(number, random, 5);
            number += separators[random() % separators.size()];
        }
        appendDigits(number, random, 4);
        return number + tails[random() % tails.size()];
    };
    // Enough different numbers that the cache grows several times (it doubles
    // after twice its size in misses), and each seen again, soon or much later.
    std::vector<std::string> numbers;
    for (int i = 0; i < 12000; ++i)
        numbers.push_back(randomNumber());
    for (int i = 0; i < 6000; ++i)
        numbers.push_back(numbers[random() % numbers.size()]);
    const std::pair<std::string, bool> setups[]
        = { { "US", true }, { "US", false }, { "DE", true }, { "", true }, { "", false } };
    for (const auto& [region, withValidity] : setups) {
        SCOPED_TRACE(region + (withValidity ? " with validity" : " without validity"));
        PhoneNormaliser phones(region, withValidity);
        std::size_t parsed = 0;
        for (const std::string& number : numbers) {
            const PhoneForms library = libraryForms(region, number, withValidity);
            ASSERT_EQ(show(phones.normalise(number)), show(library)) << number;
            parsed += library.e164.empty() ? 0 : 1;
        }
        EXPECT_GT(parsed, numbers.size() / 5); // many comparisons are of numbers that parse
    }
    for (const std::string& region : allRegions()) {
        for (const bool withValidity : { true, false }) {
            PhoneNormaliser phones(region, withValidity);
            for (int round = 0; round < 2; ++round) {
                for (const std::string& number : exampleNumbers(region)) {
                    EXPECT_EQ(show(phones.normalise(number)), show(libraryForms(region, number, withValidity)))
                        << region << " " << number;
                }
            }
        }
    }
}

} // namespace
} // namespace qv::contacts

namespace qv::contacts {
namespace {

// neverValid() says a number cannot be valid only where libphonenumber's own
// parse finds no valid number: over every region, its example numbers
// written nationally (with the national prefix, as bare digits, after the
// calling code) and internationally (also with the national prefix after the
// calling code), other regions' numbers dialled from it through its
// international prefix, and random digits, with or without '+', after the
// starts that prefixes take. It also refuses enough numbers to be worth asking.
TEST(PhoneNormaliser, NeverValidOnlyWhereTheLibraryFindsNoValidNumber)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    std::vector<PhoneNumber> abroad;
    for (const char* region : { "US", "DE", "GB", "JP", "AU", "IN", "BR" }) {
        abroad.emplace_back();
        util.GetExampleNumber(region, &abroad.back());
    }
    const std::vector<std::string> starts = { "", "0", "00", "000", "01", "011", "0011", "1", "10", "15", "8", "810" };
    std::mt19937 random(2026);
    std::size_t refused = 0;
    for (const std::string& region : allRegions()) {
        PhoneNormaliser phones(region);
        const std::string code = std::to_string(util.GetCountryCodeForRegion(region));
        std::vector<std::string> numbers;
        for (const PhoneNumberUtil::PhoneNumberType type : { PhoneNumberUtil::FIXED_LINE, PhoneNumberUtil::MOBILE,
                 PhoneNumberUtil::TOLL_FREE, PhoneNumberUtil::PREMIUM_RATE, PhoneNumberUtil::VOIP }) {
            PhoneNumber example;
            if (!util.GetExampleNumberForType(region, type, &example))
                continue;
            std::string national;
            std::string significant;
            util.Format(example, PhoneNumberUtil::NATIONAL, &national);
            util.GetNationalSignificantNumber(example, &significant);
            std::string international;
            util.Format(example, PhoneNumberUtil::INTERNATIONAL, &international);
            numbers.insert(numbers.end(),
                { national, significant, code + significant, code + national, international, "+" + code + national });
        }
        for (const PhoneNumber& number : abroad) {
            numbers.emplace_back();
            util.FormatOutOfCountryCallingNumber(number, region, &numbers.back());
        }
        for (int i = 0; i < 60; ++i) {
            std::string number = i % 4 == 0 ? "+" : "";
            number += starts[random() % starts.size()];
            if (i % 3 == 0)
                number += code;
            appendDigits(number, random, 13);
            numbers.push_back(number);
        }
        for (const std::string& number : numbers) {
            if (!phones.neverValid(number))
                continue;
            ++refused;
            EXPECT_FALSE(libraryForms(region, number, true).valid) << region << " " << number;
        }
    }
    if (PhoneNormaliser::shortcutInUse()) {
        EXPECT_GT(refused, 5000u);
    }
}

} // namespace
} // namespace qv::contacts
