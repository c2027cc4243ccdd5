#pragma once

#include "contacts/NumberKind.h"
#include "contacts/NumberValidity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace i18n::phonenumbers {
class PhoneNumberUtil;
}

namespace qv::contacts {

class DigitPattern;

// The forms a number is shown in: "+4930123456", "+49 30 123456",
// "030 123456", "tel:+49-30-123456" (RFC 3966), "4930123456".
enum class NumberFormat : std::uint8_t { E164, International, National, Rfc3966, Digits };

// What libphonenumber makes of a written number.
struct PhoneForms {
    std::string e164; // empty: the number could not be parsed
    std::string extension;
    bool valid = false; // only meaningful when e164 is not empty
    NumberKind kind = NumberKind::Unknown; // computed with validity
};

// Parses numbers with a default region ("" for none: then only numbers in
// international form parse) and keeps the results, so a number seen again
// costs a lookup. A number written with digits, one leading plus sign and the
// separators " -.()/" only is parsed (and remembered) as its plain form, the
// plus and the digits: libphonenumber reads such a number from its digits
// alone, so "+1 (415) 555-2671" and "+1-415-555-2671" are one lookup, and the
// plain form is much cheaper to parse. Without validity, a plain number the
// shortcut (below) can form is formed again each time instead of looked up:
// that is cheaper than the lookup. One normaliser serves one thread.
class PhoneNormaliser {
public:
    // withValidity false: valid is not computed (it is the dearest part).
    explicit PhoneNormaliser(std::string region, bool withValidity = true);
    ~PhoneNormaliser();

    // Whether the shortcut (below) may be used: the build has it
    // (QUORVANE_PHONE_FASTPATH) and libphonenumber's metadata could be read.
    // Even then it is used for a calling code only once
    // shortcutAgreesWithLibrary() found no difference for that code (checked
    // once per process, the first time a number of the code takes it).
    // Otherwise numbers go to libphonenumber's public interface: slower, the
    // same forms.
    static bool shortcutInUse();

    // The shortcut's forms against libphonenumber's own for the library's
    // example numbers of every type in every region (of one calling code, or
    // of all when it is 0), written in international and national form and
    // with the last digit changed. `alter`, for tests, changes each of the
    // shortcut's answers before the comparison. False when any differs or the
    // metadata could not be read.
    static bool shortcutAgreesWithLibrary(
        const std::function<void(PhoneForms&)>& alter = {}, std::int32_t callingCode = 0);

    const PhoneForms& normalise(std::string_view number);

    // True when a number cannot be valid, read with this normaliser's region
    // (or, written with '+', with its calling code), told without
    // libphonenumber: none of the endings of its digits the library may read
    // as the national number is one (false when that cannot be told so: then
    // only normalise() can tell). Only the validity is known then, not what
    // the library makes of the number.
    bool neverValid(std::string_view number);

    // The region an ISO 3166 code names, upper-cased, when libphonenumber
    // knows it; empty otherwise.
    static std::string knownRegion(std::string_view code);

    // The territory of a locale name ("de_DE.UTF-8" gives "DE") when
    // libphonenumber knows it; empty otherwise.
    static std::string localeRegion(std::string_view locale);
    // localeRegion of the user's locale (LC_ALL, else LC_CTYPE, else LANG).
    static std::string userRegion();

    // libphonenumber's shared instance, its logging silenced (a number that
    // does not parse is a plain result here, not a message for standard error).
    static const i18n::phonenumbers::PhoneNumberUtil& library();

    // Every region libphonenumber knows, by ISO 3166 code, sorted.
    static std::vector<std::string> regions();

    // Puts a number, as its E.164 form and extension, in a form as
    // libphonenumber's formatter does for the parsed number: the national
    // number's leading zeros kept, the extension in the form's own way (E.164
    // and digits have none). False, with out empty, when e164 is not an E.164
    // form of a known calling code. Thread-safe.
    static bool format(std::string_view e164, std::string_view extension, NumberFormat format, std::string& out);

    // Whether a written number is longer than any number can be written:
    // libphonenumber is not handed it (its parse takes time that grows faster
    // than the text on long input).
    static bool tooLong(std::string_view number);

    // The plain form of a number written with digits, separators and one
    // leading plus only, with at least three digits; false for any other.
    static bool plainForm(std::string_view number, std::string& plain);

    // Parses without the cache. With shortcut, a plain form whose parse is
    // known without libphonenumber (see shortcut()), alone or followed by
    // " x" and up to 9 digits or " ext. " and up to 20 (the extension), does
    // not reach it.
    PhoneForms parse(std::string_view number, bool shortcut = true) const;

    // The forms of a plain number in the common case, computed without
    // libphonenumber: digits after a known country calling code (or, without
    // a plus, after the default region's), none of libphonenumber's prefix
    // patterns able to match at their start (international prefix, the
    // region's own calling code, a national prefix unless it is written out
    // and no number of the region can begin with it, as the 0 of
    // +44 (0)20 or 030 in Germany), a length libphonenumber accepts. False
    // when the number is not such a case, or the shortcut is not in use:
    // then only libphonenumber can tell.
    bool shortcut(std::string_view plain, PhoneForms& forms) const;

    // What the shortcut knows of one region's metadata.
    struct Prefixes;

private:
    struct Slot {
        std::string key;
        PhoneForms forms;
        bool used = false;
    };
    PhoneNormaliser(std::string region, bool withValidity, bool useShortcut);
    PhoneForms compute(std::string_view key, bool plain, bool shortcut) const;
    // The shortcut, checked or not; callingCode: the number's.
    bool quickForms(std::string_view plain, PhoneForms& forms, std::int32_t& callingCode) const;
    static bool codeAgrees(std::int32_t callingCode); // shortcutAgreesWithLibrary() for the code, once

    std::string m_region;
    bool m_noRegion;
    const Prefixes* m_regionPrefixes = nullptr; // the default region's, when it has metadata
    bool m_withValidity;
    bool m_useShortcut;
    mutable NumberValidity m_validity; // for the shortcut's numbers; its compiled patterns are a cache
    std::vector<Slot> m_cache; // direct-mapped by the key's hash: no allocation per number
    std::size_t m_misses = 0; // since the cache last grew
    std::string m_key;
    PhoneForms m_quick; // the shortcut's forms, when they need no cache
    // The region's international and national prefixes, for neverValid(),
    // compiled on first use.
    std::unique_ptr<DigitPattern> m_international;
    bool m_internationalTried = false;
    std::unordered_map<const Prefixes*, std::unique_ptr<DigitPattern>> m_nationalPrefixes; // null: not one
};

} // namespace qv::contacts
