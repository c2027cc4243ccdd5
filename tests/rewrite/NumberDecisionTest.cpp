/*
 * Tests NumberDecider.decide against a table of values. Each case gives the expected status, the
 * value with the decision applied, the region, the region's source, the extension and a part of
 * the note. Every Changed result is decided again to show the rewrite's own output is left as it
 * is. A threaded run checks that deciders on several threads give the same output as a single
 * thread.
 */
#include "rewrite/NumberDecision.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qv::rewrite {
namespace {

// The value with the decision applied: the replacement put over [begin, end).
std::string applied(std::string_view text, const Decision& d)
{
    // Any status but Changed leaves the value as written, so for those rows the expected result
    // equals the input. For "  030 1234567 ", the expected result keeps both spaces, so [begin,
    // end) covers only the number.
    if (d.status != Status::Changed)
        return std::string(text);
    std::string out(text.substr(0, d.begin));
    out.append(d.replacement);
    out.append(text.substr(d.end));
    return out;
}

// The card field holds evidence of three regions. As the rows use it, the first drives
// RegionSource::Chosen, the second Address and the third CardNumbers. result is the whole value
// after applied(), and region and source are what the decision must report.
struct Case {
    const char* name;
    const char* defaultRegion;
    const char* text;
    CardEvidence card;
    Status status;
    const char* result; // the value after the rewrite
    const char* region;
    RegionSource source;
    // phoneContext is passed to decide as the tel: URI's phone-context. An empty note expectation
    // requires the decision's note to be empty; any other value needs only to appear somewhere in
    // it.
    const char* phoneContext = "";
    RewriteFormat format = RewriteFormat::International;
    bool reformat = false;
    const char* extension = "";
    const char* note = ""; // a part of the note, "" for none
};

// Where the address and card-number regions disagree and the number is valid under both, the
// status is Ambiguous: the value is kept, and the note names the other region. Where it is valid
// under only one, that one decides. Where a number is valid for both address and default, the
// address wins, and the note carries the default's reading, "+49 6123 45678". Extensions "x",
// "ext.", "#", ",," and ";" yield "12", while the "p" and "w" pauses yield none. A phone-context
// of "+44" gives GB as Written, but "+" or a domain falls back to the default.
const Case kCases[] = {
    { "national, default region", "DE", "030 1234567", {}, Status::Changed, "+49 30 1234567", "DE",
        RegionSource::Default },
    { "national, e164 format", "DE", "030 1234567", {}, Status::Changed, "+49301234567", "DE", RegionSource::Default,
        "", RewriteFormat::E164 },
    { "national, leading and trailing spaces kept", "DE", "  030 1234567 ", {}, Status::Changed, "  +49 30 1234567 ",
        "DE", RegionSource::Default },
    { "national, address decides over the default", "US", "044 668 18 00", { "", "CH", "" }, Status::Changed,
        "+41 44 668 18 00", "CH", RegionSource::Address },
    { "national, card numbers decide over the default", "US", "044 668 18 00", { "", "", "CH" }, Status::Changed,
        "+41 44 668 18 00", "CH", RegionSource::CardNumbers },
    { "national, chosen decides over the address", "US", "0612345678", { "NL", "FR", "" }, Status::Changed,
        "+31 6 12345678", "NL", RegionSource::Chosen },
    { "national, invalid for the address: the default decides", "US", "(202) 555-0143", { "", "CH", "" },
        Status::Changed, "+1 202-555-0143", "US", RegionSource::Default },
    { "national, valid for address and default: a note", "DE", "0612345678", { "", "FR", "" }, Status::Changed,
        "+33 6 12 34 56 78", "FR", RegionSource::Address, "", RewriteFormat::International, false, "",
        "+49 6123 45678" },
    { "address and card numbers disagree, valid under both", "US", "0612345678", { "", "FR", "NL" }, Status::Ambiguous,
        "0612345678", "FR", RegionSource::Address, "", RewriteFormat::International, false, "", "NL" },
    { "address and card numbers disagree, valid under one", "US", "0142685300", { "", "FR", "DE" }, Status::Changed,
        "+33 1 42 68 53 00", "FR", RegionSource::Address },
    { "national, no region at all", "", "030 1234567", {}, Status::Invalid, "030 1234567", "", RegionSource::None },
    { "national, invalid", "DE", "030 12", {}, Status::Invalid, "030 12", "DE", RegionSource::Default },
    { "00 prefix, whatever the default", "US", "0041 44 668 18 00", {}, Status::Changed, "+41 44 668 18 00", "CH",
        RegionSource::Written },
    { "00 prefix, the default's own", "CH", "0041 44 668 18 00", {}, Status::Changed, "+41 44 668 18 00", "CH",
        RegionSource::Written },
    { "011 prefix", "US", "011 49 30 1234567", {}, Status::Changed, "+49 30 1234567", "DE", RegionSource::Written },
    { "011 prefix, another default", "FR", "011 49 30 1234567", {}, Status::Changed, "+49 30 1234567", "DE",
        RegionSource::Written },
    { "international", "US", "+49 30 1234567", {}, Status::International, "+49 30 1234567", "DE",
        RegionSource::Written },
    { "international, other spacing left as written", "US", "+4930-1234567", {}, Status::International, "+4930-1234567",
        "DE", RegionSource::Written },
    { "international, reformatted", "US", "+4930-1234567", {}, Status::Changed, "+49 30 1234567", "DE",
        RegionSource::Written, "", RewriteFormat::International, true },
    { "international with (0), left as written", "US", "+49 (0) 30 1234567", {}, Status::International,
        "+49 (0) 30 1234567", "DE", RegionSource::Written },
    { "international with (0), reformatted", "US", "+49 (0) 30 1234567", {}, Status::Changed, "+49 30 1234567", "DE",
        RegionSource::Written, "", RewriteFormat::International, true },
    { "international, invalid", "DE", "+49 30", {}, Status::Invalid, "+49 30", "DE", RegionSource::Written },
    { "Italian leading zero", "IT", "02 1234 5678", {}, Status::Changed, "+39 02 1234 5678", "IT",
        RegionSource::Default },
    { "Argentine mobile 15", "AR", "011 15-2345-6789", {}, Status::Changed, "+54 9 11 2345-6789", "AR",
        RegionSource::Default },
    { "toll-free, not dialable from abroad", "AU", "1800 123 456", {}, Status::Special, "1800 123 456", "AU",
        RegionSource::Default },
    { "emergency", "DE", "112", {}, Status::Special, "112", "DE", RegionSource::Default },
    { "emergency, US", "US", "911", {}, Status::Special, "911", "US", RegionSource::Default },
    { "short code", "DE", "116 000", {}, Status::Special, "116 000", "DE", RegionSource::Default },
    { "service code *31#", "DE", "*31#", {}, Status::Special, "*31#", "", RegionSource::None },
    { "service code #21#", "DE", "#21#", {}, Status::Special, "#21#", "", RegionSource::None },
    { "empty", "DE", "", {}, Status::Empty, "", "", RegionSource::None },
    { "no digit", "DE", " - ", {}, Status::Empty, " - ", "", RegionSource::None },
    { "extension x", "DE", "030 1234567 x 12", {}, Status::Changed, "+49 30 1234567 x 12", "DE", RegionSource::Default,
        "", RewriteFormat::International, false, "12" },
    { "extension ext.", "DE", "030 1234567 ext. 12", {}, Status::Changed, "+49 30 1234567 ext. 12", "DE",
        RegionSource::Default, "", RewriteFormat::International, false, "12" },
    { "extension #", "DE", "030 1234567#12", {}, Status::Changed, "+49 30 1234567#12", "DE", RegionSource::Default, "",
        RewriteFormat::International, false, "12" },
    { "pause ,", "DE", "030 1234567,,12", {}, Status::Changed, "+49 30 1234567,,12", "DE", RegionSource::Default, "",
        RewriteFormat::International, false, "12" },
    { "pause ;", "DE", "030 1234567;12", {}, Status::Changed, "+49 30 1234567;12", "DE", RegionSource::Default, "",
        RewriteFormat::International, false, "12" },
    { "pause p", "DE", "030 1234567p12", {}, Status::Changed, "+49 30 1234567p12", "DE", RegionSource::Default },
    { "pause w", "DE", "030 1234567w12", {}, Status::Changed, "+49 30 1234567w12", "DE", RegionSource::Default },
    { "international with extension, reformatted", "US", "+4930-1234567 x12", {}, Status::Changed, "+49 30 1234567 x12",
        "DE", RegionSource::Written, "", RewriteFormat::International, true, "12" },
    { "letters that spell the number", "US", "1-800-FLOWERS", {}, Status::Invalid, "1-800-FLOWERS", "US",
        RegionSource::Default },
    { "a label before the number is kept", "DE", "Mobile: 030 1234567", {}, Status::Changed, "Mobile: +49 30 1234567",
        "DE", RegionSource::Default },
    { "a word after the number is kept", "DE", "030 1234567 home", {}, Status::Changed, "+49 30 1234567 home", "DE",
        RegionSource::Default },
    { "letters joined to a valid number", "DE", "030 1234567-HOME", {}, Status::Invalid, "030 1234567-HOME", "DE",
        RegionSource::Default, "", RewriteFormat::International, false, "", "written with letters" },
    { "a comment after the number is kept", "DE", "030 1234567 (home)", {}, Status::Changed, "+49 30 1234567 (home)",
        "DE", RegionSource::Default },
    { "service code before a number", "DE", "*31#030 1234567", {}, Status::Special, "*31#030 1234567", "",
        RegionSource::None },
    { "national, parentheses", "US", "(202) 555-0143", {}, Status::Changed, "+1 202-555-0143", "US",
        RegionSource::Default },
    { "tel: local number with phone-context", "US", "20 7946 0958", {}, Status::Changed, "+44 20 7946 0958", "GB",
        RegionSource::Written, "+44" },
    { "tel: local number, invalid with its phone-context", "US", "5550100", {}, Status::Invalid, "5550100", "GB",
        RegionSource::Written, "+44" },
    { "tel: empty phone-context names no country", "DE", "030 1234567", {}, Status::Changed, "+49 30 1234567", "DE",
        RegionSource::Default, "+" },
    { "tel: domain phone-context names no country", "DE", "030 1234567", {}, Status::Changed, "+49 30 1234567", "DE",
        RegionSource::Default, "example.com" },
};

// Deciders on several threads at once, from the first use of the shared
// tables on (country names, metadata, compiled patterns), decide as one
// thread does. (Run under ThreadSanitizer too.)
TEST(NumberDecisionTest, ThreadsDecideAlike)
{
    // Decides every row from the same evidence, an address country "Schweiz" plus the row's own
    // text as a card number. It ignores c.card and writes one line per row of status, region and
    // replacement, so any difference between runs shows in the string.
    auto decideAll = [] {
        std::string out;
        CardEvidenceBuilder builder;
        for (const Case& c : kCases) {
            // The builder is cleared for each row, so one row's number never becomes evidence for
            // the next.
            builder.clear();
            builder.addAddressCountry("Schweiz");
            builder.addNumber(c.text);
            NumberDecider decider(c.defaultRegion, c.format, c.reformat);
            const Decision d = decider.decide(c.text, builder.evidence(), c.phoneContext);
            out += std::string(statusName(d.status)) + " " + d.region + " " + d.replacement + "\n";
        }
        return out;
    };
    // The four strings are sized before any thread starts, and the vector never grows afterwards,
    // so each thread's reference to its own string stays valid. Each thread writes only its own
    // string.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string& result : results)
        threads.emplace_back([&result, &decideAll] { result = decideAll(); });
    for (std::thread& t : threads)
        t.join();
    // The single-threaded run comes after every join, so it adds no concurrency and serves as the
    // reference.
    const std::string alone = decideAll();
    for (const std::string& result : results)
        EXPECT_EQ(result, alone);
}

TEST(NumberDecisionTest, StatusAndRegion)
{
    for (const Case& c : kCases) {
        // SCOPED_TRACE adds the row's name to any failure in this iteration.
        SCOPED_TRACE(c.name);
        NumberDecider decider(c.defaultRegion, c.format, c.reformat);
        const Decision d = decider.decide(c.text, c.card, c.phoneContext);
        // Statuses and sources are compared by name so that a failure prints readable words
        // instead of enum values.
        EXPECT_EQ(statusName(d.status), statusName(c.status));
        EXPECT_EQ(applied(c.text, d), c.result);
        EXPECT_EQ(d.region, c.region);
        EXPECT_EQ(sourceName(d.source), sourceName(c.source));
        EXPECT_EQ(d.extension, c.extension);
        if (*c.note == '\0')
            EXPECT_EQ(d.note, "") << d.note;
        else
            EXPECT_NE(d.note.find(c.note), std::string::npos) << d.note;
        // A Changed decision must also be valid. Its output, decided again with no phone-context,
        // must read as international, be left exactly as it is, and give the same E.164. For
        // example, "20 7946 0958" with "+44" becomes "+44 20 7946 0958", which needs no context to
        // read again.
        if (d.status == Status::Changed) {
            EXPECT_TRUE(d.valid);
            // The rewrite's own output is left as it is.
            const std::string again = applied(c.text, d);
            const Decision second = decider.decide(again, c.card);
            EXPECT_EQ(statusName(second.status), "international") << again;
            EXPECT_EQ(applied(again, second), again);
            EXPECT_EQ(second.e164, d.e164);
        }
    }
}

} // namespace
} // namespace qv::rewrite
