/*
 * Adds one property's country evidence: TEL numbers, ADR text and X-ABADR country codes, each
 * decoded through the patcher into the shared scratch string.
 */
#include "rewrite/EvidenceReading.h"

namespace qv::rewrite {

bool readEvidence(const contacts::RawCard& card, const contacts::RawCard::Property& property,
    contacts::FileDecoding decoding, ValuePatcher& patcher, CardEvidenceBuilder& evidence, contacts::PropertyLine& line,
    std::string& scratch)
{
    using Kind = contacts::RawCard::Kind;
    const bool tel = property.kind == Kind::Tel;
    // A TEL line that fails to parse still returns true and adds nothing; every other kind returns
    // false.
    if ((!tel && property.kind != Kind::Adr && property.kind != Kind::AbAdr)
        || !contacts::parsePropertyLine(card.line(property), line))
        return tel;
    patcher.valueText(line, decoding, scratch);
    if (tel) {
        evidence.addNumber(splitTelText(scratch, line.uriValue()).number);
        return true;
    }
    if (property.kind == Kind::AbAdr) {
        std::string code;
        contacts::appendUnescaped(code, scratch);
        evidence.addAddressCountryCode(code);
    } else {
        evidence.addAddress(scratch);
    }
    return false;
}

} // namespace qv::rewrite
