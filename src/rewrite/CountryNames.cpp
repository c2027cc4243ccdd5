#include "rewrite/CountryNames.h"

#include "contacts/PhoneNormaliser.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>
#include <unordered_map>
#include <unordered_set>

namespace qv::rewrite {

namespace {

// Names people write that are none of ICU's display names.
struct ShortForm {
    std::string_view name;
    std::string_view region;
};
constexpr ShortForm kShortForms[] = {
    { "U.S.", "US" },
    { "U.S.A.", "US" },
    { "United States of America", "US" },
    { "America", "US" },
    { "U.K.", "GB" },
    { "UK", "GB" },
    { "Great Britain", "GB" },
    { "Britain", "GB" },
    { "England", "GB" },
    { "Scotland", "GB" },
    { "Wales", "GB" },
    { "Northern Ireland", "GB" },
    { "Holland", "NL" },
    { "UAE", "AE" },
};

// The key a name is looked up by: decomposed, combining marks dropped, case
// folded, only letters and digits kept.
std::string foldKey(const icu::UnicodeString& name)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed;
    if (U_SUCCESS(status))
        nfd->normalize(name, decomposed, status);
    if (U_FAILURE(status))
        decomposed = name;
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK || !u_isalnum(c))
            continue;
        kept.append(c);
    }
    kept.foldCase();
    std::string key;
    kept.toUTF8String(key);
    return key;
}

// The name tables of ICU's region data: a locale's own names of regions, and
// its alternative ones ("Czech Republic", "US").
constexpr std::size_t kSeenNames = 256;

constexpr const char* kNameTables[] = { "Countries", "Countries%variant", "Countries%short" };

// The key of a name as it is written.
std::string foldKey(std::string_view name)
{
    return foldKey(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size()))));
}

// Names by key. The firm names (the codes, the short forms and the English
// names) are read first and keep their region whatever another language calls
// it; so a table of the firm names alone answers for them as the whole table
// does, and costs a fraction of it (the whole is every locale's names).
class NameTable {
public:
    // withAll false: the firm names only.
    explicit NameTable(bool withAll)
    {
        const std::vector<std::string> list = contacts::PhoneNormaliser::regions();
        m_known.insert(list.begin(), list.end());
        // Codes and short forms first: a display name that happens to spell
        // another region's code does not take it.
        for (const std::string& region : list) {
            add(icu::UnicodeString::fromUTF8(region), region, true);
            const icu::Locale locale("", region.c_str());
            add(icu::UnicodeString(locale.getISO3Country(), -1, US_INV), region, true);
        }
        for (const ShortForm& form : kShortForms)
            add(icu::UnicodeString::fromUTF8(form.name), std::string(form.region), true);
        // English names win over a clash with another language's.
        bool read = addNames("en", true);
        if (withAll) {
            std::int32_t count = 0;
            const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
            for (std::int32_t i = 0; i < count; ++i)
                read = addNames(locales[i].getName(), false) || read;
            if (!read) { // region data kept elsewhere: the slow way, the same names
                for (std::int32_t i = 0; i < count; ++i) {
                    icu::UnicodeString name;
                    for (const std::string& region : list) {
                        name.remove();
                        icu::Locale("", region.c_str()).getDisplayCountry(locales[i], name);
                        add(name, region, false);
                    }
                }
            }
        }
        for (const std::string& key : m_clashes)
            m_regions.erase(key);
        m_clashes.clear();
        m_firm.clear();
    }

    // The region of a key; false when the table has none.
    bool find(const std::string& key, std::string& region) const
    {
        const auto found = m_regions.find(key);
        if (found == m_regions.end())
            return false;
        region = found->second;
        return true;
    }

private:
    // The names the locale's own region data holds (not those it inherits:
    // they are another locale's own). False when it has none.
    bool addNames(const char* locale, bool firm)
    {
        UErrorCode status = U_ZERO_ERROR;
        UResourceBundle* bundle = ures_openDirect(U_ICUDATA_NAME "-region", locale, &status);
        bool read = false;
        for (const char* key : kNameTables) {
            if (U_FAILURE(status))
                break;
            UErrorCode tableStatus = U_ZERO_ERROR;
            UResourceBundle* table = ures_getByKey(bundle, key, nullptr, &tableStatus);
            UResourceBundle* item = nullptr;
            while (U_SUCCESS(tableStatus) && ures_hasNext(table)) {
                item = ures_getNextResource(table, item, &tableStatus);
                std::int32_t length = 0;
                const UChar* name = ures_getString(item, &length, &tableStatus);
                const char* region = ures_getKey(item);
                if (U_SUCCESS(tableStatus) && region != nullptr && m_known.contains(region)) {
                    add(icu::UnicodeString(name, length), region, firm);
                    read = true;
                }
            }
            ures_close(item);
            ures_close(table);
        }
        ures_close(bundle);
        return read;
    }

    void add(const icu::UnicodeString& name, const std::string& region, bool firm)
    {
        std::string key = foldKey(name);
        if (key.empty())
            return;
        const auto [at, added] = m_regions.try_emplace(key, region);
        if (added) {
            if (firm)
                m_firm.insert(std::move(key));
        } else if (at->second != region && !m_firm.contains(key)) {
            m_clashes.insert(std::move(key));
        }
    }

    std::unordered_set<std::string> m_known; // the regions libphonenumber knows
    std::unordered_map<std::string, std::string> m_regions; // by key
    std::unordered_set<std::string> m_firm; // keys no other name takes
    std::unordered_set<std::string> m_clashes; // keys that name two regions
};

} // namespace

std::string regionOfCountryName(std::string_view name)
{
    // Addresses repeat their countries: the last names looked up are kept,
    // as written, per thread.
    thread_local std::unordered_map<std::string, std::string> seen;
    const std::string written(name);
    if (const auto found = seen.find(written); found != seen.end())
        return found->second;
    static const NameTable firm(false);
    const std::string key = foldKey(name);
    std::string region;
    if (!firm.find(key, region)) {
        static const NameTable all(true);
        all.find(key, region);
    }
    if (seen.size() >= kSeenNames)
        seen.clear();
    seen.emplace(written, region);
    return region;
}

} // namespace qv::rewrite
