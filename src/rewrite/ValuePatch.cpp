#include "rewrite/ValuePatch.h"

#include "rewrite/LineFolding.h"

#include <algorithm>
#include <optional>

namespace qv::rewrite {

namespace {

using contacts::equalsAsciiNoCase;
using contacts::startsWithAsciiNoCase;

// Bytes a quoted-printable value writes as "=XX".
void appendQuotedPrintable(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '=' || b >= 0x7F || b < 0x20) {
            out.push_back('=');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        } else {
            out.push_back(c);
        }
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Where the text [from, to) of a decoded value starts in the value's bytes,
// found by its ASCII characters: when that text is ASCII and the ASCII
// characters of the whole text are the ASCII bytes of the value, in order (as
// UTF-8, the windows code pages and the ISO 8859 sets decode), it stands where
// as many ASCII bytes precede it. Nothing otherwise (a charset whose
// characters take ASCII bytes, such as Shift_JIS or UTF-16).
std::optional<std::size_t> asciiPlace(std::string_view text, std::string_view bytes, std::size_t from, std::size_t to)
{
    if (from >= to || to > text.size()
        || !std::all_of(
            text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to), isAscii))
        return std::nullopt;
    std::size_t b = 0;
    std::optional<std::size_t> place;
    for (std::size_t t = 0; t <= text.size(); ++t) {
        while (b < bytes.size() && !isAscii(bytes[b]))
            ++b;
        if (t == from)
            place = b;
        if (t == text.size())
            break;
        if (!isAscii(text[t]))
            continue;
        if (b == bytes.size() || bytes[b] != text[t])
            return std::nullopt;
        ++b;
    }
    while (b < bytes.size() && !isAscii(bytes[b]))
        ++b;
    if (b != bytes.size() || !place || bytes.substr(*place, to - from) != text.substr(from, to - from))
        return std::nullopt;
    return place;
}

} // namespace

TelText splitTelText(std::string_view text, bool uriValue)
{
    TelText t;
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    const bool telPrefix = startsWithAsciiNoCase(text.substr(start), "tel:");
    if (!telPrefix && !uriValue) {
        t.number = text;
        return t;
    }
    t.uri = true;
    if (telPrefix)
        start += 4;
    const std::size_t semicolon = std::min(text.find(';', start), text.size());
    t.numberStart = start;
    t.number = text.substr(start, semicolon - start);
    for (std::size_t at = semicolon; at < text.size();) {
        const std::size_t next = std::min(text.find(';', at + 1), text.size());
        const std::string_view parameter = text.substr(at + 1, next - at - 1);
        if (t.context.empty() && startsWithAsciiNoCase(parameter, "phone-context="))
            t.context = parameter.substr(14);
        at = next;
    }
    return t;
}

// The region [from, to) of a decoded TEL value that a Changed decision
// replaces, and its new text.
TextChange textChange(std::string_view text, const TelText& tel, const Decision& decision)
{
    TextChange change { tel.numberStart + decision.begin, tel.numberStart + decision.end, decision.replacement };
    if (!tel.uri)
        return change;
    // A URI holds no spaces: the groups are joined by '-', as RFC 3966 writes them.
    std::replace(change.replacement.begin(), change.replacement.end(), ' ', '-');
    if (!tel.context.empty()) {
        // The global number makes the phone-context redundant: it goes, the
        // other parameters stay as written.
        const std::size_t numberEnd = tel.numberStart + tel.number.size();
        change.replacement.append(text.substr(change.to, numberEnd - change.to));
        for (std::size_t at = numberEnd; at < text.size();) {
            const std::size_t next = std::min(text.find(';', at + 1), text.size());
            const std::string_view parameter = text.substr(at, next - at);
            if (!startsWithAsciiNoCase(parameter.substr(1), "phone-context="))
                change.replacement.append(parameter);
            at = next;
        }
        change.to = text.size();
    }
    return change;
}

TelPatch ValuePatcher::patch(
    std::string_view logical, std::string_view raw, contacts::FileDecoding decoding, const CardEvidence& evidence)
{
    TelPatch patch;
    if (!contacts::parsePropertyLine(logical, m_property)) {
        patch.decision.status = Status::Invalid;
        patch.decision.note = "not a property line";
        return patch;
    }
    m_rows.valueText(m_property, decoding, patch.written);
    const std::string& text = patch.written;
    const TelText tel = splitTelText(text, m_property.uriValue());
    patch.decision = m_decider.decide(tel.number, evidence, tel.context);
    Decision& decision = patch.decision;
    if (decision.status != Status::Changed)
        return patch;

    const TextChange change = textChange(text, tel, decision);
    const std::size_t from = change.from;
    const std::size_t to = change.to;
    const std::string& replacement = change.replacement;
    patch.newValue = text.substr(0, from) + replacement + text.substr(to);
    patch.numberAt = from;
    patch.numberLength = decision.replacement.size();
    if (patch.newValue == text) {
        // Written as the chosen format writes it already (a URI's '-' for blanks).
        decision.status = Status::International;
        decision.replacement.clear();
        patch.newValue.clear();
        return patch;
    }

    // The same region in the value as written. The decoded text must start
    // with the bytes read up to the region's end, so that their places are known.
    const bool quotedPrintable = m_property.quotedPrintable();
    if (quotedPrintable) {
        m_bytes = contacts::decodeQuotedPrintable(m_property.value, &m_map);
    } else {
        m_bytes.assign(m_property.value);
        m_map.resize(m_bytes.size());
        for (std::size_t i = 0; i < m_map.size(); ++i)
            m_map[i] = static_cast<std::uint32_t>(i);
    }
    std::size_t known = 0;
    while (known < m_bytes.size() && known < text.size() && m_bytes[known] == text[known])
        ++known;
    bool placed = from <= to && (to < known || (to == known && known == text.size() && known == m_bytes.size()));
    std::size_t bytesFrom = from;
    // Otherwise an ASCII number among other characters (windows-1252, a
    // declared CHARSET): found by its ASCII bytes, the others kept as they are.
    const std::optional<std::size_t> place = placed ? std::nullopt : asciiPlace(text, m_bytes, from, to);
    if (place) {
        placed = true;
        bytesFrom = *place;
    }
    const std::size_t bytesTo = bytesFrom + (to - from);
    const std::size_t valueFrom = bytesFrom < m_map.size() ? m_map[bytesFrom] : m_property.value.size();
    const std::size_t valueTo = bytesTo < m_map.size() ? m_map[bytesTo] : m_property.value.size();
    std::string written;
    if (quotedPrintable)
        appendQuotedPrintable(written, replacement);
    else
        written = replacement;
    const std::size_t valueOffset = static_cast<std::size_t>(m_property.value.data() - logical.data());
    bool kept = placed && write(patch, logical, raw, valueOffset, valueFrom, valueTo, written, quotedPrintable);
    if (kept && place) {
        // The other bytes are decoded as before only if the new line reads as intended.
        kept = contacts::parsePropertyLine(patch.newLogical, m_property);
        if (kept) {
            m_rows.valueText(m_property, decoding, m_check);
            kept = m_check == patch.newValue;
        }
    }
    if (!kept) {
        decision.status = Status::Invalid;
        decision.note = "the bytes around the number cannot be kept as they are; left as written";
        decision.replacement.clear();
        patch.newValue.clear();
        patch.newRaw.clear();
        patch.newLogical.clear();
    }
    return patch;
}

bool ValuePatcher::write(TelPatch& patch, std::string_view logical, std::string_view raw, std::size_t valueOffset,
    std::size_t from, std::size_t to, std::string_view replacement, bool quotedPrintable)
{
    const std::size_t lb = valueOffset + from;
    const std::size_t le = valueOffset + to;
    patch.newLogical.assign(logical.substr(0, lb));
    patch.newLogical.append(replacement);
    patch.newLogical.append(logical.substr(le));
    const std::optional<LineLayout> layout = layoutOf(raw, logical, quotedPrintable);
    if (!layout)
        return false;
    const std::size_t rawFrom = lb < layout->rawOffset.size() ? layout->rawOffset[lb] : raw.size();
    const std::size_t rawTo = le == lb ? rawFrom : layout->rawOffset[le - 1] + std::size_t { 1 };
    const bool inOnePiece = rawTo - rawFrom == le - lb;
    if (inOnePiece) {
        patch.newRaw.assign(raw.substr(0, rawFrom));
        patch.newRaw.append(replacement);
        patch.newRaw.append(raw.substr(rawTo));
        const bool tooWide = layout->broken() && longestLine(patch.newRaw) > std::max(kFoldWidth, longestLine(raw));
        if (!tooWide)
            return layoutOf(patch.newRaw, patch.newLogical, quotedPrintable).has_value();
    }
    std::optional<std::string> folded = foldLine(patch.newLogical, *layout, quotedPrintable);
    if (!folded)
        return false;
    patch.newRaw = std::move(*folded);
    return layoutOf(patch.newRaw, patch.newLogical, quotedPrintable).has_value();
}

bool ValuePatcher::readsBack(std::string_view logical, contacts::FileDecoding decoding, std::string_view intended,
    std::size_t at, std::size_t length, std::string_view e164)
{
    if (!contacts::parsePropertyLine(logical, m_property))
        return false;
    std::string text;
    m_rows.valueText(m_property, decoding, text);
    // The library reads the number written as the intended one (written with
    // '+', it needs no region).
    return text == intended && at <= text.size() && !e164.empty()
        && m_written.normalise(std::string_view(text).substr(at, length)).e164 == e164;
}

} // namespace qv::rewrite
