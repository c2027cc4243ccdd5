#include "rewrite/NumberFacts.h"

#include "contacts/DigitPattern.h"
#include "contacts/NumberValidity.h"
#include "contacts/PhoneMetadata.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/TextDecoding.h"

#include <algorithm>
#include <array>
#include <list>
#include <memory>
#include <optional>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unordered_map>
#include <unordered_set>

namespace qv::rewrite {

namespace {

using i18n::phonenumbers::PhoneMetadata;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

NumberSpan numberSpan(std::string_view text)
{
    NumberSpan span;
    const std::string_view trimmed = contacts::trimUnicode(text);
    const std::size_t textBegin = static_cast<std::size_t>(trimmed.data() - text.data());
    span.textEnd = textBegin + trimmed.size();
    std::size_t first = textBegin; // the first digit
    while (first < span.textEnd && !isDigit(text[first])) {
        span.serviceCode = span.serviceCode || text[first] == '*' || text[first] == '#';
        ++first;
    }
    if (first == span.textEnd) {
        span.begin = span.end = span.textEnd;
        return span;
    }
    span.hasDigit = true;
    // A '+' or '(' before the first digit belongs to the number, whatever
    // stands before them (a label) does not.
    span.begin = first;
    while (span.begin > textBegin
        && (text[span.begin - 1] == '+' || text[span.begin - 1] == '(' || text[span.begin - 1] == ' '))
        --span.begin;
    while (text[span.begin] == ' ')
        ++span.begin;
    // The number ends with its last digit before a suffix (a letter, '#',
    // ',' or ';'), and the ')' closing a '(' of its own.
    std::size_t last = first;
    for (std::size_t i = span.begin; i < span.textEnd; ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            last = i;
            continue;
        }
        if (isAsciiLetter(c) || c == '#' || c == ',' || c == ';')
            break;
        span.serviceCode = span.serviceCode || c == '*';
    }
    span.end = last + 1;
    int unclosed = 0;
    for (std::size_t i = span.begin; i < span.end; ++i)
        unclosed += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
    if (unclosed > 0 && span.end < span.textEnd && text[span.end] == ')')
        ++span.end;
    return span;
}

namespace {

// An E.164 number split into its calling code and national significant
// number, when the metadata knows the code.
struct SplitNumber {
    std::int32_t callingCode = 0;
    std::string_view national;
};

bool split(std::string_view e164, SplitNumber& out)
{
    const contacts::PhoneMetadataIndex& index = contacts::phoneMetadata();
    if (e164.size() < 2 || e164[0] != '+')
        return false;
    std::int32_t code = 0;
    for (std::size_t i = 1; i <= 3 && i < e164.size(); ++i) {
        code = code * 10 + (e164[i] - '0');
        if (code > 0 && static_cast<std::size_t>(code) < index.byCode.size() && !index.byCode[code].empty()) {
            out.callingCode = code;
            out.national = e164.substr(i + 1);
            return true;
        }
    }
    return false;
}

contacts::NumberValidity& validity()
{
    thread_local contacts::NumberValidity instance;
    return instance;
}

bool parse(const std::string& e164, PhoneNumber& number)
{
    return contacts::PhoneNormaliser::library().Parse(e164, "ZZ", &number) == PhoneNumberUtil::NO_PARSING_ERROR;
}

} // namespace

bool makeNumber(std::int32_t callingCode, std::string_view national, PhoneNumber& number)
{
    constexpr std::size_t kMaxDigits = 17;
    if (national.empty() || national.size() > kMaxDigits
        || national.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    number.Clear();
    number.set_country_code(callingCode);
    std::uint64_t value = 0;
    for (const char c : national)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    number.set_national_number(value);
    // Leading zeros are flags beside the value (the Italian leading zero).
    const std::size_t zeros = national.find_first_not_of('0');
    if (zeros != std::string_view::npos && zeros > 0) {
        number.set_italian_leading_zero(true);
        if (zeros > 1)
            number.set_number_of_leading_zeros(static_cast<std::int32_t>(zeros));
    }
    return true;
}

contacts::PhoneNormaliser& writtenNumbers()
{
    thread_local contacts::PhoneNormaliser phones("");
    return phones;
}

namespace {

std::string regionFromLibrary(const std::string& e164)
{
    const PhoneNumberUtil& util = contacts::PhoneNormaliser::library();
    PhoneNumber number;
    std::string region;
    if (parse(e164, number)) {
        util.GetRegionCodeForNumber(number, &region);
        if (region == "ZZ") // not valid: the calling code's main region
            util.GetRegionCodeForCountryCode(number.country_code(), &region);
    }
    return region;
}

bool ownRegionFromLibrary(const std::string& e164)
{
    const PhoneNumberUtil& util = contacts::PhoneNormaliser::library();
    PhoneNumber number;
    if (!parse(e164, number))
        return false;
    std::list<std::string> regions;
    util.GetRegionCodesForCountryCallingCode(number.country_code(), &regions);
    int validIn = 0;
    for (const std::string& region : regions) {
        if (region != "001" && util.IsValidNumberForRegion(number, region) && ++validIn > 1)
            break;
    }
    return validIn == 1;
}

// What was found out about the last numbers, per thread: a card's numbers
// are asked about by its evidence and again by their decisions, and finding a
// region runs the patterns of every region of the calling code.
struct KnownNumber {
    std::string e164;
    std::optional<std::string> region;
    std::optional<bool> ownRegion;
};

KnownNumber& known(const std::string& e164)
{
    constexpr std::size_t kSlots = 64;
    thread_local std::array<KnownNumber, kSlots> slots;
    KnownNumber& slot = slots[std::hash<std::string>()(e164) % kSlots];
    if (slot.e164 != e164) {
        slot.e164 = e164;
        slot.region.reset();
        slot.ownRegion.reset();
    }
    return slot;
}

} // namespace

std::string regionOfNumber(const std::string& e164)
{
    KnownNumber& k = known(e164);
    if (!k.region) {
        SplitNumber s;
        if (split(e164, s)) {
            const std::string_view region = validity().region(s.callingCode, s.national);
            k.region
                = std::string(region.empty() ? contacts::phoneMetadata().byCode[s.callingCode].front()->id() : region);
        } else {
            k.region = regionFromLibrary(e164);
        }
    }
    return *k.region;
}

bool hasOwnRegion(const std::string& e164)
{
    KnownNumber& k = known(e164);
    if (!k.ownRegion) {
        SplitNumber s;
        if (split(e164, s)) {
            k.ownRegion = validity().regionsValidIn(s.callingCode, s.national) == 1
                && validity().region(s.callingCode, s.national) != "001";
        } else {
            k.ownRegion = ownRegionFromLibrary(e164);
        }
    }
    return *k.ownRegion;
}

namespace {

// The metadata's patterns compiled once per thread, keyed by the pattern's
// text in the metadata (which lives as long as the process).
class MetadataPatterns {
public:
    icu::RegexMatcher* matcher(const std::string& pattern)
    {
        std::unique_ptr<icu::RegexMatcher>& m = m_matchers[&pattern];
        if (!m) {
            UErrorCode status = U_ZERO_ERROR;
            m = std::make_unique<icu::RegexMatcher>(icu::UnicodeString::fromUTF8(pattern), 0, status);
            if (U_FAILURE(status))
                m.reset();
        }
        return m.get();
    }

    // The pattern as a DigitPattern (null when it is none): most are, and
    // they are matched without ICU.
    const contacts::DigitPattern* digits(const std::string& pattern)
    {
        const auto [at, added] = m_digits.try_emplace(&pattern);
        if (added) {
            if (std::optional<contacts::DigitPattern> compiled = contacts::DigitPattern::compile(pattern))
                at->second = std::make_unique<contacts::DigitPattern>(std::move(*compiled));
        }
        return at->second.get();
    }

private:
    std::unordered_map<const std::string*, std::unique_ptr<icu::RegexMatcher>> m_matchers;
    std::unordered_map<const std::string*, std::unique_ptr<contacts::DigitPattern>> m_digits;
};

MetadataPatterns& metadataPatterns()
{
    thread_local MetadataPatterns patterns;
    return patterns;
}

// The national significant number in international form, as the library's
// FormatNsn does it: the first of the region's international formats (else
// its national ones) whose last leading-digits pattern starts the number and
// whose pattern matches it whole, its format put in; the number as it is
// when none fits. False when a pattern could not be used.
bool formatNational(const PhoneMetadata& metadata, std::string_view national, std::string& out)
{
    MetadataPatterns& patterns = metadataPatterns();
    const auto& formats
        = metadata.intl_number_format_size() == 0 ? metadata.number_format() : metadata.intl_number_format();
    const icu::UnicodeString number
        = icu::UnicodeString::fromUTF8(icu::StringPiece(national.data(), static_cast<std::int32_t>(national.size())));
    // Whether the pattern matches the number whole (or, whole false, some
    // start of it); nothing when it cannot be used.
    auto matches = [&](const std::string& pattern, bool whole) -> std::optional<bool> {
        icu::RegexMatcher* matcher = patterns.matcher(pattern);
        if (matcher == nullptr)
            return std::nullopt;
        if (const contacts::DigitPattern* digits = patterns.digits(pattern))
            return whole ? digits->matches(national) : digits->matchesStart(national);
        UErrorCode status = U_ZERO_ERROR;
        matcher->reset(number);
        const bool found = whole ? matcher->matches(status) : matcher->lookingAt(status);
        return found && U_SUCCESS(status);
    };
    for (const auto& format : formats) {
        if (format.leading_digits_pattern_size() > 0) {
            const std::optional<bool> leading
                = matches(format.leading_digits_pattern(format.leading_digits_pattern_size() - 1), false);
            if (!leading)
                return false;
            if (!*leading)
                continue;
        }
        const std::optional<bool> whole = matches(format.pattern(), true);
        if (!whole)
            return false;
        if (!*whole)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        icu::RegexMatcher* matcher = patterns.matcher(format.pattern());
        matcher->reset(number);
        const icu::UnicodeString formatted = matcher->replaceAll(icu::UnicodeString::fromUTF8(format.format()), status);
        if (U_FAILURE(status))
            return false;
        formatted.toUTF8String(out);
        return true;
    }
    out.append(national);
    return true;
}

} // namespace

std::string internationalForm(const std::string& e164)
{
    std::string out;
    SplitNumber s;
    if (split(e164, s) && s.national.find_first_not_of("0123456789") == std::string_view::npos) {
        // The calling code's main region formats its numbers (or the
        // calling code's own, for one of no country).
        out = "+" + std::to_string(s.callingCode) + " ";
        if (formatNational(*contacts::phoneMetadata().byCode[s.callingCode].front(), s.national, out))
            return out;
        out.clear();
    }
    contacts::PhoneNormaliser::format(e164, {}, contacts::NumberFormat::International, out);
    return out;
}

bool diallableFromAbroad(const std::string& e164)
{
    SplitNumber s;
    if (split(e164, s)) {
        // As the library tells it: the number's region names no national-only
        // range it matches (a range's lengths, then its pattern, whole). A
        // number of no country can always be dialled from abroad.
        const std::string_view region = validity().region(s.callingCode, s.national);
        for (const PhoneMetadata* m : contacts::phoneMetadata().byCode[s.callingCode]) {
            if (m->id() != region || region == "001")
                continue;
            const auto& desc = m->no_international_dialling();
            const auto& lengths = desc.possible_length();
            if (desc.national_number_pattern().empty()
                || (!lengths.empty()
                    && std::find(lengths.begin(), lengths.end(), static_cast<int>(s.national.size())) == lengths.end()))
                return true;
            icu::RegexMatcher* matcher = metadataPatterns().matcher(desc.national_number_pattern());
            if (matcher == nullptr)
                break;
            UErrorCode status = U_ZERO_ERROR;
            matcher->reset(icu::UnicodeString::fromUTF8(
                icu::StringPiece(s.national.data(), static_cast<std::int32_t>(s.national.size()))));
            const bool nationalOnly = matcher->matches(status);
            if (U_FAILURE(status))
                break;
            return !nationalOnly;
        }
        if (!region.empty() && region != "001")
            return true;
    }
    PhoneNumber number;
    return !parse(e164, number) || contacts::PhoneNormaliser::library().CanBeInternationallyDialled(number);
}

} // namespace qv::rewrite
