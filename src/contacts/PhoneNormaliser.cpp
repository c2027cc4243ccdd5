#include "contacts/PhoneNormaliser.h"

#include <phonenumbers/logger.h>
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

constexpr std::size_t kCacheSlots = std::size_t { 1 } << 14;
// libphonenumber refuses longer input whatever it holds.
constexpr std::size_t kMaxInput = 250;

} // namespace

PhoneNormaliser::PhoneNormaliser(std::string region, bool withValidity)
    : m_region(region.empty() ? std::string("ZZ") : std::move(region))
    , m_withValidity(withValidity)
    , m_cache(kCacheSlots)
{
    util();
}

PhoneNormaliser::~PhoneNormaliser() = default;

std::string PhoneNormaliser::knownRegion(std::string_view code)
{
    std::string upper(code);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    std::set<std::string> regions;
    util().GetSupportedRegions(&regions);
    return regions.count(upper) != 0 ? upper : std::string();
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

const PhoneForms& PhoneNormaliser::normalise(std::string_view number)
{
    if (!plainForm(number, m_key))
        m_key.assign(number);
    Slot& slot = m_cache[std::hash<std::string_view>()(m_key) & (kCacheSlots - 1)];
    if (!slot.used || slot.key != m_key) {
        slot.forms = parse(m_key);
        slot.key = m_key;
        slot.used = true;
    }
    return slot.forms;
}

PhoneForms PhoneNormaliser::parse(std::string_view number) const
{
    PhoneForms forms;
    // Without a default region only a number with a plus sign can parse; the
    // check spares libphonenumber's far dearer refusal.
    if (m_region == "ZZ" && number.find('+') == std::string_view::npos
        && number.find("\xEF\xBC\x8B") == std::string_view::npos) // U+FF0B FULLWIDTH PLUS SIGN
        return forms;
    const PhoneNumberUtil& u = util();
    PhoneNumber parsed;
    if (u.Parse(std::string(number), m_region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return forms;
    u.Format(parsed, PhoneNumberUtil::E164, &forms.e164);
    forms.extension = parsed.extension();
    if (m_withValidity)
        forms.valid = u.IsValidNumber(parsed);
    return forms;
}

} // namespace qv::contacts
