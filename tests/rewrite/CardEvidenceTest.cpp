#include "rewrite/CountryNames.h"
#include "rewrite/NumberDecision.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv::rewrite {
namespace {

TEST(CountryNamesTest, NamesInAnyLanguageCodesAndShortForms)
{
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

struct EvidenceCase {
    const char* name;
    std::vector<std::string> countries; // ADR country components
    std::vector<std::string> codes; // X-ABADR values
    std::vector<std::string> numbers; // TEL values as written
    const char* chosen;
    CardEvidence expected;
};

TEST(CardEvidenceTest, OneRegionFromTheCard)
{
    const std::vector<EvidenceCase> cases = {
        { "nothing", {}, {}, {}, "", { "", "", "" } },
        { "address name", { "Deutschland" }, {}, {}, "", { "", "DE", "" } },
        { "Apple country code", {}, { "ch" }, {}, "", { "", "CH", "" } },
        { "name and code agree", { "Schweiz" }, { "ch" }, {}, "", { "", "CH", "" } },
        { "two addresses in two countries name none", { "Germany", "France" }, {}, {}, "", { "", "", "" } },
        { "an unknown country name is no evidence", { "Atlantis", "Germany" }, {}, {}, "", { "", "DE", "" } },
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
    CardEvidenceBuilder builder;
    for (const EvidenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        builder.clear();
        for (const std::string& country : c.countries)
            builder.addAddressCountry(country);
        for (const std::string& code : c.codes)
            builder.addAddressCountryCode(code);
        for (const std::string& number : c.numbers)
            builder.addNumber(number);
        const CardEvidence e = builder.evidence(c.chosen);
        EXPECT_EQ(e.chosen, c.expected.chosen);
        EXPECT_EQ(e.address, c.expected.address);
        EXPECT_EQ(e.cardNumbers, c.expected.cardNumbers);
    }
}

} // namespace
} // namespace qv::rewrite
