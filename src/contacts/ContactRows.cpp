/*
 * Turns a parsed card's TEL properties into ContactRow values handed to a callback, one per TEL
 * value that holds a decimal digit. build parses each TEL line into m_property and decodes it
 * through valueText. It names the card once, on its first such row, and fills the type, written
 * number, URI extension, phone-context and the label of the same group. The number's forms then
 * come either from CardRegions, fed the card's addresses and numbers by gatherEvidence, or from
 * readNumber and the PhoneNormaliser. All buffers are members reused by every helper, and the row
 * passed to onRow is m_row itself, so its fields carry over between rows and cards unless a step
 * resets them.
 */
#include "contacts/ContactRows.h"

#include "foundation/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qv::contacts {

namespace {

// Callers pass a buffer other than out, so the view never points into the string being assigned.
void assignTrimmed(std::string& out, std::string_view text)
{
    const std::string_view t = trimUnicode(text);
    out.assign(t.data(), t.size());
}

void trimInPlace(std::string& text)
{
    // Example: "  ab " gives t = "ab"; the offset 2 is taken before erase, because erase moves the
    // bytes t points to. Erasing leaves "ab ", and resize(2) leaves "ab".
    const std::string_view t = trimUnicode(text);
    if (t.size() == text.size())
        return;
    const std::size_t offset = static_cast<std::size_t>(t.data() - text.data());
    text.erase(0, offset);
    text.resize(t.size());
}

// The value of the decimal digit (ASCII or any other, as libphonenumber reads
// them) that starts at text[i], moving i past the character; -1 when the
// character is none.
int digitAt(std::string_view text, std::size_t& i)
{
    // Bytes below 0x80 are read as themselves. Otherwise U8_NEXT reads one whole UTF-8 sequence
    // and moves i past it, setting cp negative on ill-formed bytes, so every call advances i by at
    // least one byte. Example: U+0663 ARABIC-INDIC DIGIT THREE yields 3.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        ++i;
        return c >= '0' && c <= '9' ? c - '0' : -1;
    }
    UChar32 cp = 0;
    std::int32_t at = static_cast<std::int32_t>(i);
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()), cp);
    i = static_cast<std::size_t>(at);
    return cp >= 0 && u_charType(cp) == U_DECIMAL_DIGIT_NUMBER ? u_charDigitValue(cp) : -1;
}

bool hasDigit(std::string_view text)
{
    // No increment here: digitAt moves i past each character.
    for (std::size_t i = 0; i < text.size();) {
        if (digitAt(text, i) >= 0)
            return true;
    }
    return false;
}

void removeLabelMarks(std::string& text)
{
    constexpr std::string_view kOpen = "_$!<";
    constexpr std::string_view kClose = ">!$_";
    const std::string_view t = text;
    // The length check needs both marks whole and apart, so a text shorter than 8 bytes is never
    // touched. Example: "_$!<Mobile>!$_" becomes "Mobile". Resizing first cuts the closing mark
    // before erase shifts the bytes.
    if (t.size() >= kOpen.size() + kClose.size() && t.starts_with(kOpen) && t.ends_with(kClose)) {
        text.resize(text.size() - kClose.size());
        text.erase(0, kOpen.size());
    }
}

// The number of a TEL value as its row shows it: a tel: URI's number part
// (its extension and phone-context, when it has them, set), else the value.
std::string_view telNumber(std::string_view text, bool uri, std::string& extension, std::string_view& context)
{
    // Without "tel:" and without a URI value, the trimmed text comes back and extension and
    // context are left as they were. Example: "tel:020 7946;EXT=12;phone-context=+44" returns "020
    // 7946", sets extension "12" and sets context "+44". The context points into text.
    std::string_view written = trimUnicode(text);
    if (!startsWithAsciiNoCase(written, "tel:") && !uri)
        return written;
    if (startsWithAsciiNoCase(written, "tel:"))
        written.remove_prefix(4);
    const std::size_t semicolon = written.find(';');
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : written.substr(semicolon);
    written = trimUnicode(written.substr(0, semicolon));
    bool uriExtension = false;
    // rest always starts at a ';' here: the loop drops it, takes the parameter up to the next ';'
    // and then drops that parameter. Only the first non-empty ext= is used, and only a
    // phone-context with at least one character after its '+'; substr(14) keeps the '+'.
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const std::string_view parameter = rest.substr(0, rest.find(';'));
        if (!uriExtension && startsWithAsciiNoCase(parameter, "ext=") && parameter.size() > 4) {
            extension.assign(parameter.substr(4));
            uriExtension = true;
        } else if (context.empty() && startsWithAsciiNoCase(parameter, "phone-context=+") && parameter.size() > 15) {
            context = parameter.substr(14);
        }
        rest.remove_prefix(parameter.size());
    }
    return written;
}

} // namespace

void components(std::string_view text, std::vector<std::string>& parts)
{
    // count is the number of parts filled so far. The strings already in parts are cleared and
    // reused, and the final resize drops parts left over from a longer earlier value.
    std::size_t count = 0;
    auto add = [&](std::string_view part) {
        if (count == parts.size())
            parts.emplace_back();
        parts[count].clear();
        appendUnescaped(parts[count], part);
        ++count;
    };
    std::size_t start = 0;
    // A backslash skips the character after it, so "\;" never splits. Example: "Doe;John;;;" gives
    // five parts, "Doe", "John", "", "", "", and an empty text gives one empty part, so parts is
    // never empty.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == ';') {
            add(text.substr(start, i - start));
            start = i + 1;
        }
    }
    add(text.substr(start));
    parts.resize(count);
}

std::string digitsOf(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    return digits;
}

std::string numberDigits(std::string_view number)
{
    std::string digits;
    for (std::size_t i = 0; i < number.size();) {
        // c is read before digitAt moves i. Letters, '#', ',' and ';' end the number only once a
        // digit has been seen, so a leading "tel" is skipped. Example: "+1 555-0100 x23" gives
        // "15550100".
        const char c = number[i];
        const int digit = digitAt(number, i);
        if (digit >= 0)
            digits.push_back(static_cast<char>('0' + digit));
        else if (!digits.empty()
            && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' || c == ',' || c == ';'))
            break;
    }
    return digits;
}

// The value of a property as text: quoted-printable decoded to bytes and those
// decoded in the property's charset. Raw 8-bit bytes of a property with a
// charset are read on their own, whatever the file's decoding: as UTF-8 when
// they are valid UTF-8, else in that charset when iconv knows it. Any other
// value is the file's bytes decoded as the file is.
void RowBuilder::valueText(const PropertyLine& property, FileDecoding decoding, std::string& out)
{
    out.clear();
    const std::string_view charset = property.charset();
    if (property.quotedPrintable()) {
        // m_raw holds the value decoded as the file is; quoted-printable decoding then gives the
        // bytes that the property's charset decodes.
        m_raw.clear();
        appendDecoded(m_raw, property.value, decoding);
        if (!appendCharset(out, decodeQuotedPrintable(m_raw), charset))
            unknownCharset(charset);
    } else if (!trimUnicode(charset).empty() && hasNonAscii(property.value)) {
        if (isValidUtf8(property.value)) {
            out.append(property.value);
        } else if (!appendCharset(out, property.value, charset)) {
            // When the charset is not known, whatever appendCharset left is discarded, and the
            // bytes fall back to the file's decoding.
            unknownCharset(charset);
            out.clear();
            appendDecoded(out, property.value, decoding);
        }
    } else {
        appendDecoded(out, property.value, decoding);
    }
}

void RowBuilder::unknownCharset(std::string_view charset)
{
    // Only the first unknown charset of a card is kept, because build clears it per card. It is
    // stored lossily so that it is valid UTF-8.
    if (m_unknownCharset.empty())
        appendUtf8Lossy(m_unknownCharset, trimUnicode(charset));
}

// The name: the first non-empty FN, else the first N's parts, else the first
// ORG's first part.
void RowBuilder::cardName(const RawCard& card, FileDecoding decoding)
{
    std::string& name = m_row.name;
    name.clear();
    for (const RawCard::Property& p : card.properties) {
        // An FN that fails to parse, or that is blank after unescaping and trimming, is skipped
        // and the next FN is tried.
        if (p.kind == RawCard::Kind::Fn && parsePropertyLine(card.line(p), m_other)) {
            valueText(m_other, decoding, m_value);
            m_scratch.clear();
            appendUnescaped(m_scratch, m_value);
            assignTrimmed(name, m_scratch);
            if (!name.empty())
                return;
        }
    }
    for (const RawCard::Kind kind : { RawCard::Kind::N, RawCard::Kind::Org }) {
        for (const RawCard::Property& p : card.properties) {
            if (p.kind != kind || !parsePropertyLine(card.line(p), m_other))
                continue;
            valueText(m_other, decoding, m_value);
            components(m_value, m_parts);
            if (kind == RawCard::Kind::Org) {
                // The first ORG ends the search even when its first part is blank, which leaves
                // the name empty.
                assignTrimmed(name, m_parts.front());
                return;
            }
            // prefix, given, additional, family, suffix from family;given;additional;prefix;suffix
            for (const std::size_t index : { 3, 1, 2, 0, 4 }) {
                if (index >= m_parts.size())
                    continue;
                const std::string_view part = trimUnicode(m_parts[index]);
                if (part.empty())
                    continue;
                if (!name.empty())
                    name.push_back(' ');
                name.append(part);
            }
            if (!name.empty())
                return;
            // An N that yields nothing still ends the N pass, so the ORG pass runs next.
            break; // the first N only
        }
    }
}

void RowBuilder::typeOf(const PropertyLine& property, FileDecoding decoding, std::string& type)
{
    type.clear();
    // Each value is decoded, trimmed and lowercased, then joined with commas unless it is already
    // there. Example: TYPE=CELL, TYPE=cell and PREF=1 give "cell,pref".
    auto add = [&](std::string_view raw) {
        m_scratch.clear();
        appendDecoded(m_scratch, raw, decoding);
        trimInPlace(m_scratch);
        lowerCase(m_scratch);
        if (m_scratch.empty())
            return;
        // First occurrence kept: look for the value among those already joined.
        std::string_view rest = type;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            if (rest.substr(0, comma) == m_scratch)
                return;
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        }
        if (!type.empty())
            type.push_back(',');
        type.append(m_scratch);
    };
    for (const Parameter& p : property.parameters) {
        if (p.name.empty()) {
            // A nameless parameter counts as a type unless isEncodingWord accepts it.
            if (!isEncodingWord(trimUnicode(property.valuesOf(p).front())))
                add(property.valuesOf(p).front());
        } else if (equalsAsciiNoCase(p.name, "TYPE")) {
            for (const std::string_view v : property.valuesOf(p))
                add(v);
        } else if (equalsAsciiNoCase(p.name, "PREF")) {
            // Any PREF parameter adds "pref", whatever its value.
            add("pref");
        }
    }
}

void RowBuilder::label(const RawCard& card, std::string_view group, FileDecoding decoding, std::string& out)
{
    out.clear();
    // A TEL line without a group has no label; groups are compared ignoring ASCII case, and only
    // the first matching LABEL is read.
    if (group.empty())
        return;
    for (const RawCard::Property& q : card.properties) {
        if (q.kind == RawCard::Kind::Label && parsePropertyLine(card.line(q), m_other)
            && equalsAsciiNoCase(m_other.group, group)) {
            valueText(m_other, decoding, m_value);
            m_scratch.clear();
            appendUnescaped(m_scratch, m_value);
            assignTrimmed(out, m_scratch);
            removeLabelMarks(out);
            // The text is trimmed again because the marks can enclose spaces.
            trimInPlace(out);
            return;
        }
    }
}

// What the card says of its country, for the regions to decide its rows by.
void RowBuilder::gatherEvidence(const RawCard& card, FileDecoding decoding)
{
    // gatherEvidence writes only m_other, m_value, m_parts and m_scratch. That leaves m_written
    // untouched, which the phone-context view in build points into.
    m_regions->clear();
    for (const RawCard::Property& p : card.properties) {
        if ((p.kind != RawCard::Kind::Adr && p.kind != RawCard::Kind::AbAdr && p.kind != RawCard::Kind::Tel)
            || !parsePropertyLine(card.line(p), m_other))
            continue;
        valueText(m_other, decoding, m_value);
        if (p.kind == RawCard::Kind::Adr) {
            components(m_value, m_parts);
            // Index 6 is the ADR's country component; an ADR with fewer parts gives no country.
            if (m_parts.size() > 6)
                m_regions->addressCountry(m_parts[6]);
        } else if (p.kind == RawCard::Kind::AbAdr) {
            m_scratch.clear();
            appendUnescaped(m_scratch, m_value);
            m_regions->addressCountryCode(m_scratch);
        } else {
            m_scratch.clear();
            appendUnescaped(m_scratch, m_value);
            // These are throwaway: only the number is evidence.
            std::string extension;
            std::string_view context;
            m_regions->number(telNumber(m_scratch, m_other.uriValue(), extension, context));
        }
    }
}

void readNumber(ContactRow& row, PhoneNormaliser& phones, std::string& scratch)
{
    std::string_view toParse = row.number;
    // Example: context "+44" and number "020 7946 0000" are parsed as "+44 020 7946 0000"; a
    // number starting with '+' ignores the context.
    if (!row.context.empty() && !row.number.starts_with('+')) {
        scratch.assign(row.context);
        scratch.push_back(' ');
        scratch.append(row.number);
        toParse = scratch;
    }
    const PhoneForms& forms = phones.normalise(toParse);
    row.e164 = forms.e164;
    // An extension taken from the URI's ";ext=" takes precedence over the one the normaliser
    // finds.
    if (!row.uriExtension)
        row.extension = forms.extension;
    row.valid = row.e164.empty() ? "" : forms.valid ? "yes" : "no";
    row.kind = forms.kind;
}

void RowBuilder::build(const RawCard& card, FileDecoding decoding, const RowHandler& onRow)
{
    // The unknown charset is reset per card, naming is deferred to the first row, and evidence is
    // gathered at most once and only when regions are set, so a card with no usable TEL costs
    // neither.
    m_unknownCharset.clear();
    bool named = false;
    bool evidence = false;
    for (const RawCard::Property& p : card.properties) {
        if (p.kind != RawCard::Kind::Tel || !parsePropertyLine(card.line(p), m_property))
            continue;
        valueText(m_property, decoding, m_telValue);
        // A TEL whose value holds no decimal digit yields no row.
        if (!hasDigit(m_telValue))
            continue;
        if (!named) {
            cardName(card, decoding);
            named = true;
        }
        ContactRow& row = m_row;
        row.card = card.number;
        typeOf(m_property, decoding, row.type);

        m_written.clear();
        appendUnescaped(m_written, m_telValue);
        // The extension is cleared because telNumber only sets it when the URI has one.
        row.extension.clear();
        std::string_view context; // a tel: URI's phone-context=+..., for a local number
        const std::string_view written = telNumber(m_written, m_property.uriValue(), row.extension, context);
        row.uriExtension = !row.extension.empty();
        row.context.assign(context);
        row.number.assign(written);
        label(card, m_property.group, decoding, row.label);

        // m_order is set before onRow so that rowOrder() answers for this row during the call.
        m_order = p.order;
        if (m_regions != nullptr) {
            if (!evidence) {
                gatherEvidence(card, decoding);
                evidence = true;
            }
            std::string extension;
            // decide sets row.extension, so a URI extension is moved aside and put back
            // afterwards, and it takes precedence.
            if (row.uriExtension)
                extension.swap(row.extension);
            m_regions->decide(context, row);
            if (row.uriExtension)
                row.extension.swap(extension);
            onRow(row);
            continue;
        }
        // region is cleared because m_row is reused and no region is decided on this path.
        row.region.clear();
        readNumber(row, m_phones, m_scratch);
        onRow(row);
    }
}

} // namespace qv::contacts
