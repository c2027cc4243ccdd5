#include "rewrite/EvidenceReading.h"

namespace qv::rewrite {

bool readEvidence(const contacts::RawCard& card, const contacts::RawCard::Property& property,
    contacts::FileDecoding decoding, ValuePatcher& patcher, CardEvidenceBuilder& evidence, contacts::PropertyLine& line,
    std::string& scratch)
{
    using Kind = contacts::RawCard::Kind;
    const bool tel = property.kind == Kind::Tel;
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
        // The country is the seventh component: PO box;extended;street;
        // locality;region;postal code;country, split at ';' no backslash escapes.
        std::size_t component = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= scratch.size(); ++i) {
            if (i < scratch.size() && scratch[i] == '\\') {
                ++i;
                continue;
            }
            if (i < scratch.size() && scratch[i] != ';')
                continue;
            if (component == 6) {
                std::string country;
                contacts::appendUnescaped(country, std::string_view(scratch).substr(start, i - start));
                evidence.addAddressCountry(country);
                break;
            }
            ++component;
            start = i + 1;
        }
    }
    return false;
}

} // namespace qv::rewrite
