#include "rewrite/NumberFacts.h"

#include "contacts/PhoneNormaliser.h"
#include "contacts/TextDecoding.h"

#include <list>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unordered_map>

namespace qv::rewrite {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bounds the per-thread cache: a long run over many distinct numbers starts
// it afresh rather than growing without end.
constexpr std::size_t kMaxCachedFacts = std::size_t { 1 } << 16;

} // namespace

NumberSpan numberSpan(std::string_view text)
{
    NumberSpan span;
    const std::string_view trimmed = contacts::trimUnicode(text);
    span.begin = static_cast<std::size_t>(trimmed.data() - text.data());
    span.textEnd = span.begin + trimmed.size();
    std::size_t i = span.begin;
    for (; i < span.textEnd; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            span.hasDigit = true;
        else if (span.hasDigit && (isAsciiLetter(c) || c == '#' || c == ',' || c == ';'))
            break;
    }
    span.end = span.begin + contacts::trimUnicode(text.substr(span.begin, i - span.begin)).size();
    return span;
}

const E164Facts& e164Facts(const std::string& e164)
{
    thread_local std::unordered_map<std::string, E164Facts> cache;
    if (const auto found = cache.find(e164); found != cache.end())
        return found->second;
    if (cache.size() >= kMaxCachedFacts)
        cache.clear();
    E164Facts facts;
    const PhoneNumberUtil& util = contacts::PhoneNormaliser::library();
    PhoneNumber number;
    if (util.Parse(e164, "ZZ", &number) == PhoneNumberUtil::NO_PARSING_ERROR) {
        util.GetRegionCodeForNumber(number, &facts.region);
        if (facts.region == "ZZ") // not valid: the calling code's main region
            util.GetRegionCodeForCountryCode(number.country_code(), &facts.region);
        facts.diallableFromAbroad = util.CanBeInternationallyDialled(number);
        std::list<std::string> regions;
        util.GetRegionCodesForCountryCallingCode(number.country_code(), &regions);
        int validIn = 0;
        for (const std::string& region : regions) {
            if (util.IsValidNumberForRegion(number, region) && ++validIn > 1)
                break;
        }
        facts.ownRegion = validIn == 1 && facts.region != "001";
    }
    return cache.emplace(e164, std::move(facts)).first->second;
}

} // namespace qv::rewrite
