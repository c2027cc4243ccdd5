#include "contacts/NumberValidity.h"

#include "contacts/DigitPattern.h"
#include "contacts/PatternStart.h"
#include "contacts/PhoneMetadata.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unordered_map>
#include <vector>

namespace qv::contacts {

using i18n::phonenumbers::PhoneMetadata;
using i18n::phonenumbers::PhoneNumberDesc;

namespace {

// The number being checked, as ICU text when a pattern needs ICU.
class NumberText {
public:
    explicit NumberText(std::string_view digits)
        : m_digits(digits)
    {
    }
    std::string_view digits() const { return m_digits; }
    const icu::UnicodeString& icu()
    {
        if (!m_made) {
            m_made = true;
            m_text = icu::UnicodeString::fromUTF8(
                icu::StringPiece(m_digits.data(), static_cast<std::int32_t>(m_digits.size())));
        }
        return m_text;
    }

private:
    std::string_view m_digits;
    icu::UnicodeString m_text;
    bool m_made = false;
};

// A pattern of the metadata, compiled on first use, with what can be told
// without running it: the bytes a match can start with. Matched as a
// DigitPattern; ICU only for a pattern that is not one.
struct Pattern {
    const std::string* text = nullptr;
    ByteSet first;
    std::optional<DigitPattern> digits;
    std::unique_ptr<icu::RegexMatcher> matcher;
    bool compiled = false;

    explicit Pattern(const std::string& pattern)
        : text(&pattern)
        , first(firstBytes(pattern))
    {
    }

    void compile()
    {
        compiled = true;
        digits = DigitPattern::compile(*text);
        if (digits)
            return;
        UErrorCode status = U_ZERO_ERROR;
        matcher = std::make_unique<icu::RegexMatcher>(icu::UnicodeString::fromUTF8(*text), 0, status);
        if (U_FAILURE(status))
            matcher.reset(); // matches nothing
    }

    // The whole number matches, or (whole false) some start of it.
    bool matches(NumberText& number, bool whole = true)
    {
        if (!compiled)
            compile();
        if (digits)
            return whole ? digits->matches(number.digits()) : digits->matchesStart(number.digits());
        UErrorCode status = U_ZERO_ERROR;
        if (!matcher)
            return false;
        matcher->reset(number.icu());
        return (whole ? matcher->matches(status) : matcher->lookingAt(status)) && U_SUCCESS(status);
    }
};

// A number description: the lengths it allows (when it lists any) and the
// pattern the whole number must match (none: it matches nothing).
struct Description {
    bool anyLength = true;
    std::vector<int> lengths;
    std::unique_ptr<Pattern> pattern;

    explicit Description(const PhoneNumberDesc& desc)
        : anyLength(desc.possible_length_size() == 0)
        , lengths(desc.possible_length().begin(), desc.possible_length().end())
    {
        if (!desc.national_number_pattern().empty())
            pattern = std::make_unique<Pattern>(desc.national_number_pattern());
    }

    bool matches(NumberText& number) const
    {
        const std::string_view digits = number.digits();
        if (!pattern || digits.empty() || !pattern->first.test(static_cast<unsigned char>(digits[0])))
            return false;
        if (!anyLength && std::find(lengths.begin(), lengths.end(), static_cast<int>(digits.size())) == lengths.end())
            return false;
        return pattern->matches(number);
    }
};

// A region's descriptions: of all its numbers, then of each number type, the
// common types first (a number is valid when it has any of them).
struct Region {
    Description general;
    std::vector<Description> types;
    std::unique_ptr<Pattern> leadingDigits;

    explicit Region(const PhoneMetadata& m)
        : general(m.general_desc())
    {
        for (const PhoneNumberDesc* desc : { &m.fixed_line(), &m.mobile(), &m.toll_free(), &m.premium_rate(),
                 &m.shared_cost(), &m.voip(), &m.personal_number(), &m.pager(), &m.uan(), &m.voicemail() })
            types.emplace_back(*desc);
        if (m.has_leading_digits())
            leadingDigits = std::make_unique<Pattern>(m.leading_digits());
    }

    bool hasType(NumberText& number) const
    {
        if (!general.matches(number))
            return false;
        for (const Description& type : types) {
            if (type.matches(number))
                return true;
        }
        return false;
    }
};

} // namespace

struct NumberValidity::Patterns {
    std::unordered_map<const PhoneMetadata*, std::unique_ptr<Region>> regions;

    Region& region(const PhoneMetadata& m)
    {
        std::unique_ptr<Region>& r = regions[&m];
        if (!r)
            r = std::make_unique<Region>(m);
        return *r;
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
    NumberText number(national);
    if (regions.size() == 1)
        return p.region(*regions.front()).hasType(number);
    // Several regions share the code: the number is of the first whose
    // leading digits start it or, for a region without them, that has its type.
    for (const PhoneMetadata* m : regions) {
        Region& region = p.region(*m);
        if (region.leadingDigits) {
            if (region.leadingDigits->matches(number, false))
                return region.hasType(number);
        } else if (region.hasType(number)) {
            return true;
        }
    }
    return false;
}

} // namespace qv::contacts
