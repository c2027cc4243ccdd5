#include "contacts/NumberValidity.h"

#include "contacts/PhoneMetadata.h"

#include <algorithm>
#include <string>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unordered_map>

namespace qv::contacts {

using i18n::phonenumbers::PhoneMetadata;
using i18n::phonenumbers::PhoneNumberDesc;

// The compiled patterns, by the address of their text in the metadata (which
// lives as long as the process), and the digits being checked.
struct NumberValidity::Patterns {
    std::unordered_map<const std::string*, std::unique_ptr<icu::RegexMatcher>> matchers;
    icu::UnicodeString text;
    int length = 0;

    // The matcher of a pattern, set to the digits; null when ICU refuses the pattern.
    icu::RegexMatcher* matcher(const std::string& pattern)
    {
        auto it = matchers.find(&pattern);
        if (it == matchers.end()) {
            UErrorCode status = U_ZERO_ERROR;
            auto compiled = std::make_unique<icu::RegexMatcher>(icu::UnicodeString::fromUTF8(pattern), 0, status);
            if (U_FAILURE(status))
                compiled.reset();
            it = matchers.emplace(&pattern, std::move(compiled)).first;
        }
        if (it->second)
            it->second->reset(text);
        return it->second.get();
    }

    bool fullMatch(const std::string& pattern)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::RegexMatcher* m = matcher(pattern);
        return m != nullptr && m->matches(status) && U_SUCCESS(status);
    }

    bool matchesAtStart(const std::string& pattern)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::RegexMatcher* m = matcher(pattern);
        return m != nullptr && m->lookingAt(status) && U_SUCCESS(status);
    }

    // The digits have one of the description's lengths (when it lists any)
    // and match its pattern (an empty pattern matches nothing).
    bool matches(const PhoneNumberDesc& desc)
    {
        if (desc.possible_length_size() > 0
            && std::find(desc.possible_length().begin(), desc.possible_length().end(), length)
                == desc.possible_length().end())
            return false;
        return !desc.national_number_pattern().empty() && fullMatch(desc.national_number_pattern());
    }

    // The region's description of all its numbers matches, and so does that
    // of one number type.
    bool hasType(const PhoneMetadata& m)
    {
        if (!matches(m.general_desc()))
            return false;
        for (const PhoneNumberDesc* desc : { &m.premium_rate(), &m.toll_free(), &m.shared_cost(), &m.voip(),
                 &m.personal_number(), &m.pager(), &m.uan(), &m.voicemail(), &m.fixed_line() }) {
            if (matches(*desc))
                return true;
        }
        return !m.same_mobile_and_fixed_line_pattern() && matches(m.mobile());
    }
};

NumberValidity::NumberValidity()
    : m_patterns(std::make_unique<Patterns>())
{
}

NumberValidity::~NumberValidity() = default;

bool NumberValidity::valid(std::int32_t callingCode, std::string_view national)
{
    const PhoneMetadataIndex& index = phoneMetadata();
    if (callingCode <= 0 || static_cast<std::size_t>(callingCode) >= index.byCode.size())
        return false;
    const std::vector<const PhoneMetadata*>& regions = index.byCode[static_cast<std::size_t>(callingCode)];
    Patterns& p = *m_patterns;
    p.text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(national.data(), static_cast<std::int32_t>(national.size())));
    p.length = static_cast<int>(national.size());
    if (regions.size() == 1)
        return p.hasType(*regions.front());
    // Several regions share the code: the number is of the first whose
    // leading digits start it or, for a region without them, that has its type.
    for (const PhoneMetadata* region : regions) {
        if (region->has_leading_digits()) {
            if (p.matchesAtStart(region->leading_digits()))
                return p.hasType(*region);
        } else if (p.hasType(*region)) {
            return true;
        }
    }
    return false;
}

} // namespace qv::contacts
