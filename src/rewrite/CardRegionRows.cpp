#include "rewrite/CardRegionRows.h"

#include "rewrite/NumberFacts.h"

namespace qv::rewrite {

CardRegionRows::CardRegionRows(std::string defaultRegion)
    : m_decider(std::move(defaultRegion), RewriteFormat::E164, false)
{
}

void CardRegionRows::clear()
{
    m_builder.clear();
    m_evidenceReady = false;
}

void CardRegionRows::addressCountry(std::string_view country)
{
    m_builder.addAddressCountry(country);
}

void CardRegionRows::addressCountryCode(std::string_view code)
{
    m_builder.addAddressCountryCode(code);
}

void CardRegionRows::number(std::string_view number)
{
    m_builder.addNumber(number);
}

void CardRegionRows::decide(std::string_view phoneContext, contacts::ContactRow& row)
{
    if (!m_evidenceReady) {
        m_evidence = m_builder.evidence();
        m_evidenceReady = true;
    }
    applyDecision(m_decider.decide(row.number, m_evidence, phoneContext), row);
}

void applyDecision(const Decision& d, contacts::ContactRow& row)
{
    row.e164 = d.e164;
    row.extension = d.extension;
    row.valid = d.e164.empty() ? "" : d.valid ? "yes" : "no";
    row.kind = d.kind;
    // The region a valid number belongs to, which for a calling code of
    // several regions may be another than the one it was read in.
    row.region = d.e164.empty() ? std::string() : d.valid ? regionOfNumber(d.e164) : d.region;
}

} // namespace qv::rewrite
