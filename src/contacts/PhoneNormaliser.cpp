#include "contacts/PhoneNormaliser.h"

#include "contacts/DigitPattern.h"
#include "contacts/PatternStart.h"
#include "contacts/PhoneMetadata.h"

#include <array>
#include <atomic>
#include <bit>
#include <bitset>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <phonenumbers/logger.h>
#include <phonenumbers/phonemetadata.pb.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <set>

namespace qv::contacts {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// The shared instance, with its logging silenced: a number that does not parse
// is a plain result here, not a message for standard error.
const PhoneNumberUtil& util()
{
    static const PhoneNumberUtil* instance = [] {
        PhoneNumberUtil* u = PhoneNumberUtil::GetInstance();
        u->SetLogger(new i18n::phonenumbers::NullLogger());
        return u;
    }();
    return *instance;
}

NumberKind kindOf(PhoneNumberUtil::PhoneNumberType type)
{
    switch (type) {
    case PhoneNumberUtil::FIXED_LINE:
        return NumberKind::FixedLine;
    case PhoneNumberUtil::MOBILE:
        return NumberKind::Mobile;
    case PhoneNumberUtil::FIXED_LINE_OR_MOBILE:
        return NumberKind::FixedLineOrMobile;
    case PhoneNumberUtil::TOLL_FREE:
        return NumberKind::TollFree;
    case PhoneNumberUtil::PREMIUM_RATE:
        return NumberKind::PremiumRate;
    case PhoneNumberUtil::SHARED_COST:
        return NumberKind::SharedCost;
    case PhoneNumberUtil::VOIP:
        return NumberKind::Voip;
    case PhoneNumberUtil::PERSONAL_NUMBER:
        return NumberKind::Personal;
    case PhoneNumberUtil::PAGER:
        return NumberKind::Pager;
    case PhoneNumberUtil::UAN:
        return NumberKind::Uan;
    case PhoneNumberUtil::VOICEMAIL:
        return NumberKind::Voicemail;
    case PhoneNumberUtil::UNKNOWN:
        break;
    }
    return NumberKind::Unknown;
}

// Whether a number holds a plus sign (ASCII or U+FF0B FULLWIDTH PLUS SIGN):
// without one, and without a default region, libphonenumber parses nothing.
bool mayBeInternational(std::string_view number)
{
    return number.find('+') != std::string_view::npos || number.find("\xEF\xBC\x8B") != std::string_view::npos;
}

// The cache starts small (a short run should not pay for touching a large
// table) and doubles up to its full size while numbers keep missing it.
constexpr std::size_t kFirstCacheSlots = 256;
constexpr std::size_t kCacheSlots = std::size_t { 1 } << 14;
// libphonenumber's ports refuse longer input (in characters) whatever it holds.
constexpr std::size_t kMaxInput = 250;
// Its bounds on a national significant number and a country calling code.
constexpr std::size_t kMinNational = 2;
constexpr std::size_t kMaxNational = 17;
constexpr std::size_t kMaxCodeDigits = 3;

} // namespace

// A prefix pattern of libphonenumber's metadata, as far as the shortcut needs
// it: whether an anchored match can start the digits.
struct PrefixPattern {
    ByteSet first; // the bytes a match can begin with
    std::string literal; // the pattern when it is digits only
    bool isLiteral = false;

    static PrefixPattern of(const std::string& re)
    {
        PrefixPattern p;
        p.first = firstBytes(re);
        p.isLiteral = !re.empty() && re.find_first_not_of("0123456789") == std::string::npos;
        if (p.isLiteral)
            p.literal = re;
        return p;
    }
    bool mayStart(std::string_view digits) const
    {
        if (isLiteral)
            return digits.starts_with(literal);
        return !digits.empty() && first.test(static_cast<unsigned char>(digits[0]));
    }
};

struct PhoneNormaliser::Prefixes {
    PrefixPattern international;
    std::string internationalText; // its pattern
    PrefixPattern national; // matches nothing when the region has no pattern
    std::string nationalText; // its pattern ("" none)
    bool transforms = false; // the national prefix has a transform rule
    std::int32_t countryCode = 0;
    std::string countryCodeText;
    // A national prefix written out ("0" in 030 1234567 or +49 (0)30 1234567)
    // that libphonenumber strips whenever what follows has a possible length:
    // the prefix is digits only, has no transform rule, and no number of the
    // region can begin with it, so the digits as written are never viable.
    bool stripsLiteralPrefix = false;
    std::uint32_t possibleLengths = 0; // bit n: length n is possible
    std::uint32_t localOnlyLengths = 0;

    // Whether libphonenumber keeps digits with the national prefix removed
    // (its length test of what remains says possible or too long).
    bool keepsStripped(std::size_t length) const
    {
        if (length < 32 && (localOnlyLengths >> length & 1U) != 0)
            return false;
        const int shortest = std::countr_zero(possibleLengths);
        const int longest = 31 - std::countl_zero(possibleLengths);
        if (static_cast<int>(length) < shortest)
            return false;
        if (static_cast<int>(length) > longest)
            return true;
        return (possibleLengths >> length & 1U) != 0;
    }
};

namespace {

using Prefixes = PhoneNormaliser::Prefixes;

struct Tables {
    std::map<std::string, Prefixes> byRegion;
    std::map<std::int32_t, Prefixes> nonGeographical; // region "001", by calling code
    std::array<const Prefixes*, 1000> byCode {}; // null: no such calling code (or no metadata)
    std::array<bool, 1000> known {}; // a calling code libphonenumber knows
};

const Tables& tables()
{
    static const Tables instance = [] {
        Tables t;
        const PhoneMetadataIndex& index = phoneMetadata(); // empty: no shortcut, libphonenumber does all
        for (const i18n::phonenumbers::PhoneMetadata& m : index.collection.metadata()) {
            Prefixes p;
            p.international = PrefixPattern::of(m.international_prefix());
            p.internationalText = m.international_prefix();
            if (!m.national_prefix_for_parsing().empty())
                p.national = PrefixPattern::of(m.national_prefix_for_parsing());
            p.nationalText = m.national_prefix_for_parsing();
            if (!m.national_prefix_transform_rule().empty()) {
                p.national.first = allBytes();
                p.national.isLiteral = false;
                p.transforms = true;
            }
            const i18n::phonenumbers::PhoneNumberDesc& general = m.general_desc();
            bool lengthsKnown = general.possible_length_size() > 0;
            for (const int length : general.possible_length())
                lengthsKnown = lengthsKnown && length > 0 && length < 32;
            for (const int length : general.possible_length_local_only())
                lengthsKnown = lengthsKnown && length > 0 && length < 32;
            if (lengthsKnown && p.national.isLiteral && !general.national_number_pattern().empty()
                && !firstBytes(general.national_number_pattern())
                        .test(static_cast<unsigned char>(p.national.literal[0]))) {
                p.stripsLiteralPrefix = true;
                for (const int length : general.possible_length())
                    p.possibleLengths |= 1U << length;
                for (const int length : general.possible_length_local_only())
                    p.localOnlyLengths |= 1U << length;
            }
            p.countryCode = m.country_code();
            p.countryCodeText = std::to_string(m.country_code());
            if (m.id() == "001")
                t.nonGeographical.emplace(m.country_code(), std::move(p));
            else
                t.byRegion.emplace(m.id(), std::move(p));
        }
        // A calling code's region, as libphonenumber picks it: its first.
        for (std::size_t code = 1; code < index.byCode.size(); ++code) {
            if (index.byCode[code].empty())
                continue;
            const i18n::phonenumbers::PhoneMetadata& m = *index.byCode[code].front();
            t.byCode[code] = m.id() == "001" ? &t.nonGeographical.at(m.country_code()) : &t.byRegion.at(m.id());
            t.known[code] = true;
        }
        return t;
    }();
    return instance;
}

} // namespace

PhoneNormaliser::PhoneNormaliser(std::string region, bool withValidity)
    : PhoneNormaliser(std::move(region), withValidity, shortcutInUse())
{
}

PhoneNormaliser::PhoneNormaliser(std::string region, bool withValidity, bool useShortcut)
    : m_region(region.empty() ? std::string("ZZ") : std::move(region))
    , m_noRegion(m_region == "ZZ")
    , m_withValidity(withValidity)
    , m_useShortcut(useShortcut)
    , m_cache(kFirstCacheSlots)
{
    // libphonenumber itself starts on first use: most numbers never reach it.
    const Tables& t = tables();
    const auto it = t.byRegion.find(m_region);
    if (it != t.byRegion.end())
        m_regionPrefixes = &it->second;
}

PhoneNormaliser::~PhoneNormaliser() = default;

const PhoneNumberUtil& PhoneNormaliser::library()
{
    return util();
}

std::string PhoneNormaliser::knownRegion(std::string_view code)
{
    std::string upper(code);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    const Tables& t = tables();
    if (!shortcutInUse()) { // the metadata is not used here: ask the library
        std::set<std::string> regions;
        util().GetSupportedRegions(&regions);
        return regions.count(upper) != 0 ? upper : std::string();
    }
    return t.byRegion.count(upper) != 0 ? upper : std::string();
}

bool PhoneNormaliser::plainForm(std::string_view number, std::string& plain)
{
    plain.clear();
    if (number.size() > kMaxInput)
        return false;
    std::size_t digits = 0;
    for (const char c : number) {
        if (c >= '0' && c <= '9') {
            plain.push_back(c);
            ++digits;
        } else if (c == '+') {
            if (digits > 0 || (!plain.empty() && plain[0] == '+'))
                return false;
            plain.insert(plain.begin(), '+');
        } else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')' && c != '/') {
            return false;
        }
    }
    return digits >= 3;
}

bool PhoneNormaliser::tooLong(std::string_view number)
{
    if (number.size() <= kMaxInput)
        return false;
    // Characters: every byte but UTF-8 continuation bytes starts one.
    std::size_t characters = 0;
    for (const char c : number) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters > kMaxInput)
            return true;
    }
    return false;
}

const PhoneForms& PhoneNormaliser::normalise(std::string_view number)
{
    static const PhoneForms kNone;
    if ((m_noRegion && !mayBeInternational(number)) || tooLong(number))
        return kNone;
    const bool plain = plainForm(number, m_key);
    // Without validity the shortcut costs less than finding the number in the
    // cache (a miss in the processor's cache, most numbers being new).
    if (plain && !m_withValidity && shortcut(m_key, m_quick))
        return m_quick;
    if (!plain)
        m_key.assign(number);
    Slot* slot = &m_cache[std::hash<std::string_view>()(m_key) & (m_cache.size() - 1)];
    if (!slot->used || slot->key != m_key) {
        if (++m_misses > 2 * m_cache.size() && m_cache.size() < kCacheSlots) {
            m_cache = std::vector<Slot>(m_cache.size() * 2);
            m_misses = 0;
            slot = &m_cache[std::hash<std::string_view>()(m_key) & (m_cache.size() - 1)];
        }
        slot->forms = compute(m_key, plain, true);
        slot->key = m_key;
        slot->used = true;
    }
    return slot->forms;
}

namespace {

// A pattern of the metadata as a DigitPattern, compiled on first use; null
// when it is none.
const DigitPattern* compiled(std::unique_ptr<DigitPattern>& pattern, bool& tried, const std::string& text)
{
    if (!tried) {
        tried = true;
        if (std::optional<DigitPattern> made = DigitPattern::compile(text))
            pattern = std::make_unique<DigitPattern>(std::move(*made));
    }
    return pattern.get();
}

} // namespace

bool PhoneNormaliser::neverValid(std::string_view number)
{
    if (!m_useShortcut || !m_withValidity || !plainForm(number, m_key))
        return false;
    // What libphonenumber reads as the national number is the digits after
    // the calling code (written after the '+', or the region's own, which it
    // takes off a national number that starts with it), with a match of the
    // national prefix pattern (and a carrier code) maybe taken off: unless a
    // national number starts with an international prefix, or the national
    // prefix has a transform rule.
    std::string_view digits = m_key;
    const bool plus = digits[0] == '+';
    const Prefixes* p = m_regionPrefixes;
    std::size_t from = 0; // where the national number may begin
    if (plus) {
        digits.remove_prefix(1);
        if (digits.empty() || digits[0] == '0')
            return false;
        const Tables& t = tables();
        p = nullptr;
        std::size_t code = 0;
        for (std::size_t i = 1; i <= kMaxCodeDigits && i <= digits.size(); ++i) {
            code = code * 10 + static_cast<std::size_t>(digits[i - 1] - '0');
            if (t.known[code]) {
                p = t.byCode[code];
                from = i;
                break;
            }
        }
    }
    if (p == nullptr || p->transforms)
        return false;
    if (!plus && p->international.mayStart(digits)) {
        const DigitPattern* international = compiled(m_international, m_internationalTried, p->internationalText);
        if (international == nullptr || international->matchesStart(digits))
            return false;
    }
    const DigitPattern* national = nullptr;
    if (!p->nationalText.empty()) {
        const auto [at, added] = m_nationalPrefixes.try_emplace(p);
        bool tried = !added;
        national = compiled(at->second, tried, p->nationalText);
        if (national == nullptr)
            return false;
    }
    auto viable = [&](std::size_t start) {
        return start + kMinNational <= digits.size() && m_validity.valid(p->countryCode, digits.substr(start));
    };
    // Whether the national number may begin at `start`, or after a match of
    // the national prefix there.
    auto mayBeValidFrom = [&](std::size_t start) {
        if (viable(start))
            return true;
        for (std::size_t end = start + 1; national != nullptr && end <= digits.size(); ++end) {
            if (national->matches(digits.substr(start, end - start)) && viable(end))
                return true;
        }
        return false;
    };
    if (mayBeValidFrom(from))
        return false;
    return plus || !digits.starts_with(p->countryCodeText) || !mayBeValidFrom(p->countryCodeText.size());
}

PhoneForms PhoneNormaliser::parse(std::string_view number, bool shortcut) const
{
    std::string plain;
    if (plainForm(number, plain))
        return compute(plain, true, shortcut);
    return compute(number, false, shortcut);
}

bool PhoneNormaliser::shortcutInUse()
{
    static const bool inUse = !tables().byRegion.empty();
    return inUse;
}

bool PhoneNormaliser::codeAgrees(std::int32_t callingCode)
{
    // 0: not checked yet, 1: agrees, -1: differs. Checked under the lock, so
    // threads meeting a new calling code at once check it once.
    static std::array<std::atomic<signed char>, 1000> verdicts {};
    static std::mutex checking;
    if (callingCode <= 0 || static_cast<std::size_t>(callingCode) >= verdicts.size())
        return false;
    std::atomic<signed char>& verdict = verdicts[static_cast<std::size_t>(callingCode)];
    signed char v = verdict.load(std::memory_order_acquire);
    if (v == 0) {
        const std::lock_guard lock(checking);
        v = verdict.load(std::memory_order_relaxed);
        if (v == 0) {
            v = shortcutAgreesWithLibrary({}, callingCode) ? 1 : -1;
            verdict.store(v, std::memory_order_release);
        }
    }
    return v > 0;
}

bool PhoneNormaliser::shortcutAgreesWithLibrary(const std::function<void(PhoneForms&)>& alter, std::int32_t callingCode)
{
    const Tables& t = tables();
    if (t.byRegion.empty())
        return false;
    const PhoneNumberUtil& u = util();
    const PhoneNumberUtil::PhoneNumberType types[] = { PhoneNumberUtil::FIXED_LINE, PhoneNumberUtil::MOBILE,
        PhoneNumberUtil::TOLL_FREE, PhoneNumberUtil::PREMIUM_RATE, PhoneNumberUtil::SHARED_COST, PhoneNumberUtil::VOIP,
        PhoneNumberUtil::PERSONAL_NUMBER, PhoneNumberUtil::PAGER, PhoneNumberUtil::UAN, PhoneNumberUtil::VOICEMAIL };
    std::string plain;
    for (const auto& entry : t.byRegion) {
        if (callingCode != 0 && entry.second.countryCode != callingCode)
            continue;
        const PhoneNormaliser phones(entry.first, true, true);
        for (const PhoneNumberUtil::PhoneNumberType type : types) {
            PhoneNumber example;
            if (!u.GetExampleNumberForType(entry.first, type, &example))
                continue;
            std::string international;
            std::string national;
            u.Format(example, PhoneNumberUtil::E164, &international);
            u.Format(example, PhoneNumberUtil::NATIONAL, &national);
            std::string changed = international;
            changed.back() = changed.back() == '9' ? '0' : static_cast<char>(changed.back() + 1);
            for (const std::string& number : { international, national, changed }) {
                PhoneForms quick;
                std::int32_t code = 0;
                if (!plainForm(number, plain) || !phones.quickForms(plain, quick, code))
                    continue;
                if (alter)
                    alter(quick);
                const PhoneForms library = phones.compute(number, false, false);
                if (quick.e164 != library.e164 || quick.extension != library.extension || quick.valid != library.valid)
                    return false;
            }
        }
    }
    return true;
}

bool PhoneNormaliser::shortcut(std::string_view plain, PhoneForms& forms) const
{
    std::int32_t callingCode = 0;
    if (!m_useShortcut || !quickForms(plain, forms, callingCode))
        return false;
    if (codeAgrees(callingCode))
        return true;
    forms = PhoneForms();
    return false;
}

bool PhoneNormaliser::quickForms(std::string_view plain, PhoneForms& forms, std::int32_t& callingCode) const
{
    const Tables& t = tables();
    std::string_view national = plain;
    std::string_view code;
    const Prefixes* prefixes = nullptr;
    std::int32_t codeValue = 0;
    if (!national.empty() && national[0] == '+') {
        // The calling code: the shortest known one of one to three digits.
        national.remove_prefix(1);
        if (national.size() <= kMinNational || national[0] == '0')
            return false;
        for (std::size_t i = 1; i <= kMaxCodeDigits; ++i) {
            codeValue = codeValue * 10 + (national[i - 1] - '0');
            if (t.known[static_cast<std::size_t>(codeValue)]) {
                prefixes = t.byCode[static_cast<std::size_t>(codeValue)];
                code = national.substr(0, i);
                national.remove_prefix(i);
                break;
            }
        }
    } else {
        // No plus: the default region's calling code, unless the digits could
        // start with its international prefix or with that calling code.
        prefixes = m_regionPrefixes;
        if (prefixes == nullptr || prefixes->international.mayStart(national)
            || national.starts_with(prefixes->countryCodeText))
            return false;
        code = prefixes->countryCodeText;
        codeValue = prefixes->countryCode;
    }
    if (prefixes == nullptr || national.size() < kMinNational)
        return false;
    if (prefixes->national.mayStart(national)) {
        if (!prefixes->stripsLiteralPrefix)
            return false;
        const std::size_t prefix = prefixes->national.literal.size();
        if (prefixes->keepsStripped(national.size() - prefix))
            national.remove_prefix(prefix);
    }
    if (national.size() < kMinNational || national.size() > kMaxNational)
        return false;
    // libphonenumber keeps leading zeros of the national number as written
    // (all but the last digit of an all-zero number), so E.164 is the digits.
    callingCode = codeValue;
    forms.e164.clear();
    forms.e164.reserve(1 + code.size() + national.size());
    forms.e164.push_back('+');
    forms.e164.append(code);
    forms.e164.append(national);
    forms.extension.clear();
    forms.valid = false;
    forms.kind = NumberKind::Unknown;
    // The digits as written are the national significant number, leading
    // zeros and all.
    if (m_withValidity) {
        forms.kind = m_validity.kind(codeValue, national);
        forms.valid = forms.kind != NumberKind::Unknown;
    }
    return true;
}

namespace {

// libphonenumber reads a number from its first digit or plus sign to its last
// digit, letter or '#' (a second number after "/ x" aside), and none of its
// phone number characters is a brace: a brace in between makes it refuse the
// number. Only ASCII text without ';', '/' or '\\' (RFC 3966 parameters, second
// numbers) is judged here; anything else is left to the library.
bool braceInside(std::string_view number)
{
    std::size_t first = std::string_view::npos;
    std::size_t last = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
        const auto c = static_cast<unsigned char>(number[i]);
        if (c >= 0x80 || c == ';' || c == '/' || c == '\\')
            return false;
        const bool digit = c >= '0' && c <= '9';
        if (first == std::string_view::npos && (digit || c == '+'))
            first = i;
        if (digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#')
            last = i;
    }
    if (first == std::string_view::npos)
        return false;
    for (std::size_t i = first + 1; i < last; ++i) {
        if (number[i] == '{' || number[i] == '}')
            return true;
    }
    return false;
}

} // namespace

PhoneForms PhoneNormaliser::compute(std::string_view number, bool plain, bool shortcut) const
{
    PhoneForms forms;
    // Without a default region only a number with a plus sign can parse; the
    // check spares libphonenumber's far dearer refusal.
    if ((m_noRegion && !mayBeInternational(number)) || tooLong(number))
        return forms;
    if (plain && shortcut && this->shortcut(number, forms))
        return forms;
    if (!plain && shortcut) {
        // A plain number ending with a digit, then " x" and at most 9 digits
        // or " ext. " and at most 20: libphonenumber takes those digits as the
        // extension and parses the rest on its own.
        std::size_t digits = 0;
        while (digits < number.size() && number[number.size() - 1 - digits] >= '0'
            && number[number.size() - 1 - digits] <= '9')
            ++digits;
        std::string_view head = number.substr(0, number.size() - digits);
        std::size_t limit = 0;
        if (head.ends_with(" x")) {
            head.remove_suffix(2);
            limit = 9;
        } else if (head.ends_with(" ext. ")) {
            head.remove_suffix(6);
            limit = 20;
        }
        std::string plainHead;
        if (digits > 0 && digits <= limit && !head.empty() && head.back() >= '0' && head.back() <= '9'
            && plainForm(head, plainHead) && this->shortcut(plainHead, forms)) {
            forms.extension.assign(number.substr(number.size() - digits));
            return forms;
        }
        forms = PhoneForms();
    }
    if (shortcut && !plain && braceInside(number))
        return forms; // what the library's parse gives, at a fraction of its cost
    const PhoneNumberUtil& u = util();
    PhoneNumber parsed;
    if (u.Parse(std::string(number), m_region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return forms;
    u.Format(parsed, PhoneNumberUtil::E164, &forms.e164);
    forms.extension = parsed.extension();
    if (m_withValidity && m_useShortcut) {
        // As GetNumberType, without the library's locked pattern cache.
        std::string national;
        u.GetNationalSignificantNumber(parsed, &national);
        forms.kind = m_validity.kind(parsed.country_code(), national);
        forms.valid = forms.kind != NumberKind::Unknown;
    } else if (m_withValidity) {
        forms.kind = kindOf(u.GetNumberType(parsed));
        forms.valid = forms.kind != NumberKind::Unknown;
    }
    return forms;
}

bool PhoneNormaliser::format(std::string_view e164, std::string_view extension, NumberFormat format, std::string& out)
{
    out.clear();
    if (e164.size() < 2 || e164[0] != '+')
        return false;
    switch (format) {
    case NumberFormat::E164:
        out.assign(e164);
        return true;
    case NumberFormat::Digits:
        out.assign(e164.substr(1));
        return true;
    case NumberFormat::International:
    case NumberFormat::National:
    case NumberFormat::Rfc3966:
        break;
    }
    // The number as the parse that gave e164 made it: calling codes are prefix
    // free, and the national number's leading zeros are the digits' own (a
    // parse of e164 would strip a national prefix the written number did not
    // have).
    const std::string_view digits = e164.substr(1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const PhoneNumberUtil& u = util();
    PhoneNumber number;
    std::string region;
    for (std::size_t i = 1; i <= kMaxCodeDigits && i < digits.size() && number.country_code() == 0; ++i) {
        int code = 0;
        std::from_chars(digits.data(), digits.data() + i, code);
        u.GetRegionCodeForCountryCode(code, &region);
        if (region != "ZZ" && digits[0] != '0')
            number.set_country_code(code);
    }
    const std::string_view national = digits.substr(std::to_string(number.country_code()).size());
    if (number.country_code() == 0 || national.empty() || national.size() > kMaxNational)
        return false;
    std::uint64_t value = 0;
    std::from_chars(national.data(), national.data() + national.size(), value);
    number.set_national_number(value);
    if (national.size() > 1 && national[0] == '0') {
        number.set_italian_leading_zero(true);
        int zeros = 1;
        while (
            static_cast<std::size_t>(zeros) < national.size() - 1 && national[static_cast<std::size_t>(zeros)] == '0')
            ++zeros;
        if (zeros != 1)
            number.set_number_of_leading_zeros(zeros);
    }
    if (!extension.empty())
        number.set_extension(std::string(extension));
    u.Format(number,
        format == NumberFormat::International  ? PhoneNumberUtil::INTERNATIONAL
            : format == NumberFormat::National ? PhoneNumberUtil::NATIONAL
                                               : PhoneNumberUtil::RFC3966,
        &out);
    return true;
}

std::string PhoneNormaliser::localeRegion(std::string_view locale)
{
    // language[_TERRITORY][.codeset][@modifier]
    const std::size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos)
        return std::string();
    std::string_view territory = locale.substr(underscore + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
    if (territory.size() != 2)
        return std::string();
    return knownRegion(territory);
}

std::string PhoneNormaliser::userRegion()
{
    for (const char* variable : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return localeRegion(value);
    }
    return std::string();
}

std::vector<std::string> PhoneNormaliser::regions()
{
    std::set<std::string> regions;
    util().GetSupportedRegions(&regions);
    return { regions.begin(), regions.end() };
}

} // namespace qv::contacts
