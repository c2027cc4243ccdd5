#include "rewrite/EvidenceReading.h"

namespace qv::rewrite {

bool readEvidence(const contacts::RawCard& card, const contacts::RawCard::Property& property,
    contacts::FileDecoding decoding, ValuePatcher& patcher, CardEvidenceBuilder& evidence, contacts::PropertyLine& line,
    std::string& scratch)
{
    using Kind = contacts::RawCard::Kind;
    if (property.kind != Kind::Tel)
        return false;
    if (!contacts::parsePropertyLine(card.line(property), line))
        return true;
    patcher.valueText(line, decoding, scratch);
    evidence.addNumber(splitTelText(scratch, line.uriValue()).number);
    return true;
}

} // namespace qv::rewrite
