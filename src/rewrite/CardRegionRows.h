#pragma once

#include "contacts/ContactRows.h"
#include "rewrite/NumberDecision.h"

#include <string>
#include <string_view>

namespace qv::rewrite {

// Sets a row's e164, extension, valid, kind and region from the decision of
// its number, as contacts mode shows a number decided per card: for a number
// left ambiguous its reading under the first candidate; for one the decision
// reads under no region, the default's reading.
void applyDecision(const Decision& decision, contacts::ContactRow& row);

// Contacts mode's rows decided as the rewrite decides numbers: each card's
// region from its address, then its international numbers, then the default.
// A row's e164, valid and kind are those of the decision (for a number left
// ambiguous, its reading under the first candidate; for one the decision
// reads under no region, the default's reading), and its region the one the
// number belongs to. One object serves one thread.
class CardRegionRows final : public contacts::CardRegions {
public:
    explicit CardRegionRows(std::string defaultRegion);

    void clear() override;
    void addressCountry(std::string_view country) override;
    void addressCountryCode(std::string_view code) override;
    void number(std::string_view number) override;
    void decide(std::string_view phoneContext, contacts::ContactRow& row) override;

private:
    NumberDecider m_decider;
    CardEvidenceBuilder m_builder;
    CardEvidence m_evidence;
    bool m_evidenceReady = false;
};

} // namespace qv::rewrite
