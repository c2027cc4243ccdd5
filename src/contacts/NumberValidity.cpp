#include "contacts/NumberValidity.h"

#include "contacts/DigitPattern.h"
#include "contacts/PatternStart.h"
#include "contacts/PhoneMetadata.h"

#include <algorithm>
#include <array>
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

// A region's descriptions: of all its numbers, then of each number type in
// the order libphonenumber tells a number's type by.
struct Region {
    Description general;
    std::vector<Description> types;
    bool sameMobileAndFixed;
    std::unique_ptr<Pattern> leadingDigits;

    // The kinds of `types`, in order; fixed line and mobile come last.
    static constexpr std::array<NumberKind, 10> kKinds { NumberKind::PremiumRate, NumberKind::TollFree,
        NumberKind::SharedCost, NumberKind::Voip, NumberKind::Personal, NumberKind::Pager, NumberKind::Uan,
        NumberKind::Voicemail, NumberKind::FixedLine, NumberKind::Mobile };
    static constexpr std::size_t kFixed = 8;
    static constexpr std::size_t kMobile = 9;
    // Validity only asks whether any type fits: the common types first.
    static constexpr std::array<std::size_t, 10> kValidityOrder { kFixed, kMobile, 1, 0, 2, 3, 4, 5, 6, 7 };

    explicit Region(const PhoneMetadata& m)
        : general(m.general_desc())
        , sameMobileAndFixed(m.same_mobile_and_fixed_line_pattern())
    {
        for (const PhoneNumberDesc* desc : { &m.premium_rate(), &m.toll_free(), &m.shared_cost(), &m.voip(),
                 &m.personal_number(), &m.pager(), &m.uan(), &m.voicemail(), &m.fixed_line(), &m.mobile() })
            types.emplace_back(*desc);
        if (m.has_leading_digits())
            leadingDigits = std::make_unique<Pattern>(m.leading_digits());
    }

    bool hasType(NumberText& number) const
    {
        if (!general.matches(number))
            return false;
        for (std::size_t i : kValidityOrder) {
            if (types[i].matches(number))
                return true;
        }
        return false;
    }

    NumberKind kind(NumberText& number) const
    {
        if (!general.matches(number))
            return NumberKind::Unknown;
        for (std::size_t i = 0; i < kFixed; ++i) {
            if (types[i].matches(number))
                return kKinds[i];
        }
        if (types[kFixed].matches(number))
            return sameMobileAndFixed || types[kMobile].matches(number) ? NumberKind::FixedLineOrMobile
                                                                        : NumberKind::FixedLine;
        if (!sameMobileAndFixed && types[kMobile].matches(number))
            return NumberKind::Mobile;
        return NumberKind::Unknown;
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

namespace {

const std::vector<const PhoneMetadata*>* regionsOf(std::int32_t callingCode)
{
    const PhoneMetadataIndex& index = phoneMetadata();
    if (callingCode <= 0 || static_cast<std::size_t>(callingCode) >= index.byCode.size())
        return nullptr;
    return &index.byCode[static_cast<std::size_t>(callingCode)];
}

// The region of the calling code a national number belongs to, or null;
// its metadata in `metadata`, when asked for.
const Region* regionOf(
    NumberValidity::Patterns& p, std::int32_t callingCode, NumberText& number, const PhoneMetadata** metadata = nullptr)
{
    const std::vector<const PhoneMetadata*>* regions = regionsOf(callingCode);
    if (regions == nullptr || regions->empty())
        return nullptr;
    // Several regions share the code: the number is of the first whose
    // leading digits start it or, for a region without them, that has its type.
    for (const PhoneMetadata* m : *regions) {
        Region& region = p.region(*m);
        if (regions->size() == 1
            || (region.leadingDigits ? region.leadingDigits->matches(number, false) : region.hasType(number))) {
            if (metadata != nullptr)
                *metadata = m;
            return &region;
        }
    }
    return nullptr;
}

} // namespace

bool NumberValidity::valid(std::int32_t callingCode, std::string_view national)
{
    NumberText number(national);
    const Region* region = regionOf(*m_patterns, callingCode, number);
    return region != nullptr && region->hasType(number);
}

std::string_view NumberValidity::region(std::int32_t callingCode, std::string_view national)
{
    NumberText number(national);
    const PhoneMetadata* metadata = nullptr;
    const Region* region = regionOf(*m_patterns, callingCode, number, &metadata);
    if (region == nullptr || !region->hasType(number))
        return {};
    return metadata->id();
}

int NumberValidity::regionsValidIn(std::int32_t callingCode, std::string_view national, int most)
{
    NumberText number(national);
    const std::vector<const PhoneMetadata*>* regions = regionsOf(callingCode);
    int count = 0;
    for (std::size_t i = 0; regions != nullptr && i < regions->size() && count < most; ++i) {
        if (m_patterns->region(*(*regions)[i]).hasType(number))
            ++count;
    }
    return count;
}

NumberKind NumberValidity::kind(std::int32_t callingCode, std::string_view national)
{
    NumberText number(national);
    const Region* region = regionOf(*m_patterns, callingCode, number);
    return region != nullptr ? region->kind(number) : NumberKind::Unknown;
}

} // namespace qv::contacts
