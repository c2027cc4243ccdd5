/*
 * Tests how a card's country evidence is found. regionOfCountryName maps a country name or code to
 * its two-letter region. CardEvidenceBuilder gathers a card's ADR values, X-ABADR codes and TEL
 * values into a CardEvidence holding three separate regions: chosen, address and card numbers. The
 * builder is reused, so clear() is called before each case is fed in, and evidence() comes last
 * with the region chosen for the card. A field stays empty when the card gives no single region of
 * that kind.
 */
#include "contacts/PhoneNormaliser.h"
#include "rewrite/CountryNames.h"
#include "rewrite/NumberDecision.h"

#include <gtest/gtest.h>
#include <string>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <vector>

namespace qv::rewrite {
namespace {

TEST(CountryNamesTest, NamesInAnyLanguageCodesAndShortForms)
{
    // Matching ignores case, surrounding spaces and accents, and treats the typographic apostrophe
    // like the plain one. It also takes two- and three-letter codes and dotted short forms. An
    // empty, unknown or numeric text gives an empty region.
    const std::vector<std::pair<const char*, const char*>> cases = {
        { "Germany", "DE" },
        { "Deutschland", "DE" },
        { "ALLEMAGNE", "DE" },
        { "alemania", "DE" },
        { "Германия", "DE" },
        { "ドイツ", "DE" },
        { "Österreich", "AT" },
        { "Osterreich", "AT" },
        { "  Schweiz ", "CH" },
        { "Suisse", "CH" },
        { "Svizzera", "CH" },
        { "Cote d'Ivoire", "CI" },
        { "Côte d’Ivoire", "CI" },
        { "United States", "US" },
        { "USA", "US" },
        { "U.S.", "US" },
        { "U.S.A.", "US" },
        { "UK", "GB" },
        { "United Kingdom", "GB" },
        { "Vereinigtes Königreich", "GB" },
        { "de", "DE" },
        { "DEU", "DE" },
        { "che", "CH" },
        { "Italia", "IT" },
        { "España", "ES" },
        { "Nederland", "NL" },
        { "Polska", "PL" },
        { "Czech Republic", "CZ" },
        { "Ivory Coast", "CI" },
        { "", "" },
        { "Atlantis", "" },
        { "Springfield", "" },
        { "12345", "" },
    };
    for (const auto& [name, region] : cases)
        EXPECT_EQ(regionOfCountryName(name), region) << name;
}

// Every region libphonenumber knows is found by its English name and by its
// name in the language most likely spoken there: no clash between languages
// takes a region's own name away.
TEST(CountryNamesTest, EveryRegionByItsEnglishAndItsOwnName)
{
    // Each region PhoneNormaliser reports is tried. place carries only the region, so
    // getDisplayCountry yields the country's name in the given language.
    for (const std::string& region : contacts::PhoneNormaliser::regions()) {
        const icu::Locale place("", region.c_str());
        UErrorCode status = U_ZERO_ERROR;
        // "und_" plus the region, with likely subtags added, gives ICU's likeliest language for
        // that place, for example und_DE becomes de_Latn_DE.
        icu::Locale own = icu::Locale(("und_" + region).c_str());
        own.addLikelySubtags(status);
        for (const icu::Locale& language : { icu::Locale::getEnglish(), own }) {
            icu::UnicodeString name;
            place.getDisplayCountry(language, name);
            std::string text;
            name.toUTF8String(text);
            if (text == region)
                continue; // ICU has no name for it in that language
            // The language's locale name is printed, so a failure shows which language's name did
            // not map back.
            EXPECT_EQ(regionOfCountryName(text), region) << text << " (" << language.getName() << ")";
        }
    }
}

// One card's raw values as fed to the builder, the chosen region passed to evidence(), and the
// three regions expected back.
struct EvidenceCase {
    const char* name;
    std::vector<std::string> countries; // ADR values
    std::vector<std::string> codes; // X-ABADR values
    std::vector<std::string> numbers; // TEL values as written
    const char* chosen;
    CardEvidence expected;
};

TEST(CardEvidenceTest, OneRegionFromTheCard)
{
    // Expected fields are chosen, address and card-number region, in that order. Conflicting
    // evidence of one kind gives empty, as with Germany and France addresses. An unknown name, a
    // toll-free or non-geographic number, an invalid number or a number without a plus is dropped
    // and does not cancel the rest. For example, "+49 30 1234567" with "030 555" still yields DE.
    const std::vector<EvidenceCase> cases = {
        { "nothing", {}, {}, {}, "", { "", "", "" } },
        { "address name", { ";;Hauptstr. 1;Berlin;;10115;Deutschland" }, {}, {}, "", { "", "DE", "" } },
        { "address with escaped ';' before the country", { ";;a\\;b;c;;;Schweiz" }, {}, {}, "", { "", "CH", "" } },
        { "address without a country", { ";;Main St;Springfield" }, {}, {}, "", { "", "", "" } },
        { "Apple country code", {}, { "ch" }, {}, "", { "", "CH", "" } },
        { "name and code agree", { ";;;;;;Schweiz" }, { "ch" }, {}, "", { "", "CH", "" } },
        { "two addresses in two countries name none", { ";;;;;;Germany", ";;;;;;France" }, {}, {}, "", { "", "", "" } },
        { "an unknown country name is no evidence", { ";;;;;;Atlantis", ";;;;;;Germany" }, {}, {}, "",
            { "", "DE", "" } },
        { "international numbers of one region", {}, {}, { "+49 30 1234567", "030 555" }, "", { "", "", "DE" } },
        { "tel: URI", {}, {}, { "tel:+41-44-668-18-00;ext=1" }, "", { "", "", "CH" } },
        { "numbers of two regions name none", {}, {}, { "+49 30 1234567", "+41 44 668 18 00" }, "", { "", "", "" } },
        { "toll-free shared by several countries does not count", {}, {}, { "+1 800 234 5678", "+49 30 1234567" }, "",
            { "", "", "DE" } },
        { "a number of no region does not count", {}, {}, { "+800 1234 5678" }, "", { "", "", "" } },
        { "an invalid number does not count", {}, {}, { "+49 30", "+41 44 668 18 00" }, "", { "", "", "CH" } },
        { "national numbers do not count", {}, {}, { "030 1234567", "0041 44 668 18 00" }, "", { "", "", "" } },
        { "chosen, lower case", {}, {}, {}, "de", { "DE", "", "" } },
        { "chosen, unknown", {}, {}, {}, "XX", { "", "", "" } },
    };
    // One builder serves every case, so clear() must run first or a case would also see the values
    // of those before it.
    CardEvidenceBuilder builder;
    for (const EvidenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        builder.clear();
        for (const std::string& country : c.countries)
            builder.addAddress(country);
        for (const std::string& code : c.codes)
            builder.addAddressCountryCode(code);
        for (const std::string& number : c.numbers)
            builder.addNumber(number);
        // A known chosen code comes back upper-cased ("de" gives DE), while an unknown one ("XX")
        // gives empty.
        const CardEvidence e = builder.evidence(c.chosen);
        EXPECT_EQ(e.chosen, c.expected.chosen);
        EXPECT_EQ(e.address, c.expected.address);
        EXPECT_EQ(e.cardNumbers, c.expected.cardNumbers);
    }
}

} // namespace
} // namespace qv::rewrite
