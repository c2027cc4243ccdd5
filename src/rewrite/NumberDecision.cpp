#include "rewrite/NumberDecision.h"

#include "contacts/ContactRows.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/TextDecoding.h"
#include "rewrite/NumberFacts.h"

#include <array>
#include <map>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <phonenumbers/shortnumberinfo.h>
#include <utility>
#include <vector>

namespace qv::rewrite {

std::string_view statusName(Status status)
{
    switch (status) {
    case Status::Changed:
        return "changed";
    case Status::International:
        return "international";
    case Status::Invalid:
        return "invalid";
    case Status::Ambiguous:
        return "ambiguous";
    case Status::Special:
        return "special";
    case Status::Empty:
        return "empty";
    }
    return {};
}

std::string_view sourceName(RegionSource source)
{
    switch (source) {
    case RegionSource::None:
        return "";
    case RegionSource::Written:
        return "written";
    case RegionSource::Chosen:
        return "chosen";
    case RegionSource::Address:
        return "address";
    case RegionSource::CardNumbers:
        return "card-numbers";
    case RegionSource::Default:
        return "default";
    }
    return {};
}

namespace {

using contacts::digitsOf;
using contacts::PhoneForms;
using contacts::PhoneNormaliser;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;
using i18n::phonenumbers::ShortNumberInfo;

// The prefixes that dial out of most of the world ("00") and out of the
// North American plan ("011").
constexpr std::string_view kCommonInternationalPrefixes[] = { "011", "00" };

struct Candidate {
    std::string_view region;
    RegionSource source;
};

} // namespace

struct NumberDecider::Impl {
    Impl(std::string region, RewriteFormat numberFormat, bool reformatWritten)
        : defaultRegion(std::move(region))
        , format(numberFormat)
        , reformat(reformatWritten)
    {
        normaliser(defaultRegion);
    }

    PhoneNormaliser& normaliser(std::string_view region)
    {
        if (region.empty())
            return writtenNumbers();
        for (auto& [name, phones] : normalisers) {
            if (name == region)
                return *phones;
        }
        // A card's own regions are few: the list stays short, and a run over
        // many countries' cards starts it afresh (but for the default's)
        // rather than growing it.
        if (normalisers.size() >= kMaxNormalisers)
            normalisers.resize(1);
        normalisers.emplace_back(std::string(region), std::make_unique<PhoneNormaliser>(std::string(region)));
        return *normalisers.back().second;
    }

    const ShortNumberInfo& shortNumbers()
    {
        if (!shortInfo)
            shortInfo = std::make_unique<ShortNumberInfo>();
        return *shortInfo;
    }

    // A short code, emergency or service number of the region, written with
    // `digits`. The number is put together as the library's parse gives it
    // for a short number (no national prefix taken off: what would remain is
    // too short for one), without reading the text again; most numbers fail
    // on their length alone.
    bool isShortNumber(std::string_view digits, std::string_view region)
    {
        const std::string code(region);
        const std::int32_t callingCode = PhoneNormaliser::library().GetCountryCodeForRegion(code);
        PhoneNumber number;
        return makeNumber(callingCode, digits, number) && shortLength(code, callingCode, digits.size())
            && shortNumbers().IsValidShortNumberForRegion(number, code);
    }

    // Whether the region has short numbers of `length` digits: a valid short
    // number is a possible one (IsPossibleShortNumberForRegion), and that
    // depends on its length alone, so it is asked once per region and length.
    // Most numbers are longer than any short number.
    bool shortLength(const std::string& region, std::int32_t callingCode, std::size_t length)
    {
        auto [at, added] = shortLengths.try_emplace(region);
        std::array<bool, kMaxShortDigits + 1>& lengths = at->second;
        if (added) {
            bool any = false;
            PhoneNumber number;
            for (std::size_t n = 1; n <= kMaxShortDigits; ++n) {
                lengths[n] = makeNumber(callingCode, std::string(n, '1'), number)
                    && shortNumbers().IsPossibleShortNumberForRegion(number, region);
                any = any || lengths[n];
            }
            if (!any) // the region tells no lengths: the check proper decides
                lengths.fill(true);
        }
        return length < lengths.size() && lengths[length];
    }

    std::string formatted(const std::string& e164) const
    {
        return format == RewriteFormat::E164 ? e164 : internationalForm(e164);
    }

    bool decideGlobal(std::string_view global, std::string_view text, const NumberSpan& span, Decision& d);
    void decideNational(std::string_view text, const NumberSpan& span, const CardEvidence& card, Decision& d);
    void change(std::string_view text, const NumberSpan& span, Decision& d);
    void readSuffix(std::string_view read, std::string_view suffix, std::string_view region, Decision& d);

    static constexpr std::size_t kMaxNormalisers = 16;
    static constexpr std::size_t kMaxShortDigits = 17; // what makeNumber takes

    std::string defaultRegion;
    RewriteFormat format;
    bool reformat;
    std::vector<std::pair<std::string, std::unique_ptr<PhoneNormaliser>>> normalisers;
    std::unique_ptr<ShortNumberInfo> shortInfo;
    std::map<std::string, std::array<bool, kMaxShortDigits + 1>, std::less<>> shortLengths; // by region
    // What the library read for the last decision, and under which region
    // ("" none): the same reading with the suffix gives the extension.
    std::string parsedAs;
    std::string parsedRegion;
};

// The replacement of the number's bytes by its form in the chosen format;
// Changed only when that differs from what is written.
void NumberDecider::Impl::change(std::string_view text, const NumberSpan& span, Decision& d)
{
    std::string replacement = formatted(d.e164);
    if (replacement.empty() || replacement == text.substr(span.begin, span.end - span.begin))
        return;
    d.status = Status::Changed;
    d.begin = span.begin;
    d.end = span.end;
    d.replacement = std::move(replacement);
}

// A number that carries its country code (a leading '+', an international
// prefix, a tel: URI's phone-context) read as `global`, a number with '+'.
// False, the status Invalid, when that is not a valid number.
bool NumberDecider::Impl::decideGlobal(
    std::string_view global, std::string_view text, const NumberSpan& span, Decision& d)
{
    const PhoneForms forms = normaliser("").normalise(global);
    d.e164 = forms.e164;
    d.valid = !forms.e164.empty() && forms.valid;
    d.kind = forms.kind;
    if (!d.e164.empty()) {
        d.region = regionOfNumber(d.e164);
        d.source = RegionSource::Written;
    }
    if (!d.valid) {
        d.status = Status::Invalid;
        return false;
    }
    d.status = Status::International;
    const bool plus = text[span.begin] == '+';
    if (!plus || reformat)
        change(text, span, d);
    return true;
}

void NumberDecider::Impl::decideNational(
    std::string_view text, const NumberSpan& span, const CardEvidence& card, Decision& d)
{
    const std::string_view number = text.substr(span.begin, span.end - span.begin);
    const Candidate all[] = { { card.chosen, RegionSource::Chosen }, { card.address, RegionSource::Address },
        { card.cardNumbers, RegionSource::CardNumbers }, { defaultRegion, RegionSource::Default } };
    Candidate candidates[std::size(all)];
    std::size_t count = 0;
    for (const Candidate& c : all) {
        bool seen = c.region.empty();
        for (std::size_t i = 0; i < count && !seen; ++i)
            seen = candidates[i].region == c.region;
        if (!seen)
            candidates[count++] = c;
    }

    const std::string written = digitsOf(number);
    PhoneForms invalid; // the first reading that gave a number, valid or not
    std::string_view invalidRegion;
    RegionSource invalidSource = RegionSource::None;
    // A candidate under which the number cannot be valid is not read: only
    // the default's invalid reading is reported, or failing that the first.
    bool skipped = false;
    for (std::size_t i = 0; i < count; ++i) {
        PhoneNormaliser& phones = normaliser(candidates[i].region);
        if (candidates[i].source != RegionSource::Default && phones.neverValid(number)) {
            skipped = true;
            continue;
        }
        PhoneForms forms = phones.normalise(number);
        if (forms.e164.empty())
            continue;
        if (!forms.valid) {
            if (invalid.e164.empty() || candidates[i].source == RegionSource::Default) {
                invalid = std::move(forms);
                invalidRegion = candidates[i].region;
                invalidSource = candidates[i].source;
            }
            continue;
        }
        d.e164 = forms.e164;
        d.valid = true;
        d.kind = forms.kind;
        parsedRegion.assign(candidates[i].region);
        // The country code written out (after an international prefix, or
        // without one): the number says where it belongs.
        if (written.size() >= d.e164.size() - 1 && written.ends_with(std::string_view(d.e164).substr(1))) {
            d.region = regionOfNumber(d.e164);
            d.source = RegionSource::Written;
            d.status = Status::International;
            change(text, span, d);
            return;
        }
        d.region = candidates[i].region;
        d.source = candidates[i].source;
        if (!diallableFromAbroad(d.e164)) {
            d.status = Status::Special;
            return;
        }
        d.status = Status::Changed;
        change(text, span, d);
        // The card's address and its other numbers disagree, and the number
        // is valid under both: the card cannot tell.
        if (d.source == RegionSource::Address || d.source == RegionSource::CardNumbers) {
            const std::string& other = d.source == RegionSource::Address ? card.cardNumbers : card.address;
            if (!other.empty() && other != d.region && !normaliser(other).neverValid(number)) {
                const PhoneForms& alternative = normaliser(other).normalise(number);
                if (alternative.valid && alternative.e164 != d.e164) {
                    d.status = Status::Ambiguous;
                    d.begin = d.end = 0;
                    d.replacement.clear();
                    d.note = "valid for " + d.region + " (" + std::string(sourceName(d.source)) + ") and for " + other;
                    return;
                }
            }
        }
        if (d.source != RegionSource::Default && !defaultRegion.empty() && defaultRegion != d.region
            && !normaliser(defaultRegion).neverValid(number)) {
            const PhoneForms& alternative = normaliser(defaultRegion).normalise(number);
            if (alternative.valid && alternative.e164 != d.e164)
                d.note = "also valid for the default region " + defaultRegion + ": " + formatted(alternative.e164);
        }
        return;
    }

    if (skipped && (invalid.e164.empty() || invalidSource != RegionSource::Default)) {
        // The default gave no number: the first reading that does is reported.
        invalid = PhoneForms();
        invalidSource = RegionSource::None;
        for (std::size_t i = 0; i < count && invalid.e164.empty(); ++i) {
            invalid = normaliser(candidates[i].region).normalise(number);
            invalidRegion = candidates[i].region;
            invalidSource = candidates[i].source;
        }
        if (invalid.e164.empty())
            invalidSource = RegionSource::None;
    }

    // No region makes it a valid number: an international prefix most of the
    // world uses may still stand before a country code.
    for (const std::string_view prefix : kCommonInternationalPrefixes) {
        if (written.size() > prefix.size() && written.starts_with(prefix)) {
            Decision global;
            const std::string plus = "+" + written.substr(prefix.size());
            if (!writtenNumbers().neverValid(plus) && decideGlobal(plus, text, span, global)) {
                d = std::move(global);
                parsedAs = plus;
                parsedRegion.clear();
                return;
            }
            break;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (isShortNumber(written, candidates[i].region)) {
            d.status = Status::Special;
            d.region = candidates[i].region;
            d.source = candidates[i].source;
            const PhoneForms& forms = normaliser(d.region).normalise(number);
            d.e164 = forms.e164; // what the library makes of it, not valid
            d.kind = forms.kind;
            parsedRegion.assign(d.region);
            return;
        }
    }
    d.status = Status::Invalid;
    d.e164 = invalid.e164;
    d.kind = invalid.kind;
    if (!d.e164.empty()) {
        d.region = invalidRegion;
        d.source = invalidSource;
        parsedRegion.assign(invalidRegion);
    }
}

// Letters that may spell part of the number (1-800-FLOWERS): three or more
// joined to its last digit, or after a '-' there, that are no extension word.
bool maySpellNumber(std::string_view suffix)
{
    if (suffix.starts_with('-'))
        suffix.remove_prefix(1);
    std::size_t letters = 0;
    while (letters < suffix.size()
        && ((suffix[letters] >= 'a' && suffix[letters] <= 'z') || (suffix[letters] >= 'A' && suffix[letters] <= 'Z')))
        ++letters;
    return letters >= 3 && !contacts::startsWithAsciiNoCase(suffix, "ext");
}

// What is written after the number stays as it is; the library's reading of
// the whole gives the extension. Letters that spell the number (the library
// reads them as digits of another valid number) leave it as written: the
// replacement would make it a different one.
void NumberDecider::Impl::readSuffix(
    std::string_view read, std::string_view suffix, std::string_view region, Decision& d)
{
    std::string whole(read);
    whole.append(suffix);
    const PhoneForms forms = normaliser(region).normalise(whole);
    if (forms.e164 == d.e164)
        d.extension = forms.extension;
    else if (forms.valid && maySpellNumber(suffix) && (d.status == Status::Changed || d.status == Status::Ambiguous)) {
        d.status = Status::Invalid;
        d.note = "written with letters";
        d.begin = d.end = 0;
        d.replacement.clear();
    }
}

NumberDecider::NumberDecider(std::string defaultRegion, RewriteFormat format, bool reformat)
    : m_impl(std::make_unique<Impl>(std::move(defaultRegion), format, reformat))
{
}

NumberDecider::~NumberDecider() = default;

const std::string& NumberDecider::defaultRegion() const
{
    return m_impl->defaultRegion;
}

Decision NumberDecider::decide(std::string_view text, const CardEvidence& card, std::string_view phoneContext)
{
    Decision d;
    const NumberSpan span = numberSpan(text);
    if (!span.hasDigit)
        return d; // Empty
    if (span.serviceCode) { // *31#, #21#
        d.status = Status::Special;
        return d;
    }
    const char first = text[span.begin];
    const std::string_view number = text.substr(span.begin, span.end - span.begin);
    Impl& impl = *m_impl;
    impl.parsedAs.assign(number);
    impl.parsedRegion.clear();
    const std::string contextCode = phoneContext.starts_with('+') ? digitsOf(phoneContext) : std::string();
    if (first == '+') {
        impl.decideGlobal(number, text, span, d);
    } else if (!contextCode.empty()) {
        // A local number of a tel: URI whose context is a country code; an
        // empty context ("+") names none.
        impl.parsedAs.insert(0, "+" + contextCode + " ");
        impl.decideGlobal(impl.parsedAs, text, span, d);
    } else {
        impl.decideNational(text, span, card, d);
    }
    if (span.end < span.textEnd && !d.e164.empty())
        impl.readSuffix(impl.parsedAs, text.substr(span.end, span.textEnd - span.end), impl.parsedRegion, d);
    return d;
}

} // namespace qv::rewrite
