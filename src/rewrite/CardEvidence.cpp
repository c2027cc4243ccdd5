/*
 * Gathers region evidence for one contact card. Address countries, address country codes and '+'
 * numbers are each reduced to a region and merged into one of two slots, one for addresses and one
 * for numbers. merge keeps the first region and marks the slot in conflict once a different one
 * arrives, and the slot stays conflicted until clear. evidence reports each slot only when it is
 * not in conflict, together with the known region of the chosen text.
 */
#include "contacts/ContactRows.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/TextDecoding.h"
#include "rewrite/CountryNames.h"
#include "rewrite/NumberDecision.h"
#include "rewrite/NumberFacts.h"

namespace qv::rewrite {

namespace {

// One region from many mentions: a second, different one leaves none.
void merge(std::string& held, bool& conflict, const std::string& region)
{
    // An empty region adds nothing, and once the slot is in conflict later mentions are ignored:
    // "DE","DE" keeps "DE", while "DE","FR","DE" leaves none.
    if (region.empty() || conflict)
        return;
    if (held.empty())
        held = region;
    else if (held != region)
        conflict = true;
}

} // namespace

void CardEvidenceBuilder::addAddressCountry(std::string_view country)
{
    const std::string_view name = contacts::trimUnicode(country);
    if (!name.empty())
        merge(m_address, m_addressConflict, regionOfCountryName(name));
}

void CardEvidenceBuilder::addAddress(std::string_view value)
{
    // components fills m_parts from the value; index 6 is taken as the country, so only a value
    // with seven or more parts contributes.
    contacts::components(value, m_parts);
    if (m_parts.size() > 6)
        addAddressCountry(m_parts[6]);
}

void CardEvidenceBuilder::addAddressCountryCode(std::string_view code)
{
    const std::string_view trimmed = contacts::trimUnicode(code);
    if (!trimmed.empty())
        merge(m_address, m_addressConflict, contacts::PhoneNormaliser::knownRegion(trimmed));
}

// Only a valid number written with '+' counts, and only when its region is
// its own: not a number of no region (+800, +882 ...), nor one valid in
// several regions of its calling code (+1 800 toll-free).
void CardEvidenceBuilder::addNumber(std::string_view value)
{
    std::string_view text = contacts::trimUnicode(value);
    if (contacts::startsWithAsciiNoCase(text, "tel:"))
        text = text.substr(4, text.find(';') == std::string_view::npos ? std::string_view::npos : text.find(';') - 4);
    const NumberSpan span = numberSpan(text);
    // The located span must hold a digit and start with '+', so a national form such as "030 123"
    // adds nothing.
    if (!span.hasDigit || text[span.begin] != '+')
        return;
    const contacts::PhoneForms& forms = writtenNumbers().normalise(text.substr(span.begin, span.end - span.begin));
    if (!forms.e164.empty() && forms.valid)
        addValidNumber(forms.e164);
}

void CardEvidenceBuilder::addValidNumber(const std::string& e164)
{
    if (hasOwnRegion(e164))
        merge(m_numbers, m_numbersConflict, regionOfNumber(e164));
}

CardEvidence CardEvidenceBuilder::evidence(std::string_view chosen) const
{
    CardEvidence card;
    card.chosen = contacts::PhoneNormaliser::knownRegion(contacts::trimUnicode(chosen));
    if (!m_addressConflict)
        card.address = m_address;
    if (!m_numbersConflict)
        card.cardNumbers = m_numbers;
    return card;
}

// Resets both slots and their conflict flags so the builder can take the next card.
void CardEvidenceBuilder::clear()
{
    m_address.clear();
    m_addressConflict = false;
    m_numbers.clear();
    m_numbersConflict = false;
}

} // namespace qv::rewrite
