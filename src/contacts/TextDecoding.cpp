/*
 * Turns the bytes of contact files into valid UTF-8: a streaming UTF-8 check that can look past
 * folded line breaks, windows-1252 and iconv decoding, quoted-printable and backslash unescaping,
 * and detection of UTF-16 or UTF-32 text from its first bytes. When iconv cannot help,
 * appendCharset falls back on the same UTF-8-or-windows-1252 choice as whole files, and it checks
 * its own output. The trimming and case helpers work on UTF-8 text, using ICU only when a
 * non-ASCII byte is present.
 */
#include "contacts/TextDecoding.h"

#include "extract/TextFileReader.h"
#include "foundation/Utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qv::contacts {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The characters of windows-1252's bytes 0x80 to 0x9F; its five unassigned
// bytes stand for the C1 control of the same value.
constexpr char16_t kWindows1252High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

// One iconv converter per charset name and thread, opened on first use.
class Converters {
public:
    ~Converters()
    {
        for (auto& [name, cd] : m_open) {
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
        }
    }
    // An open that failed is stored as (iconv_t)-1 too, so an unknown name is not tried again;
    // past 64 entries every converter is closed and the map starts over.
    iconv_t get(const std::string& name)
    {
        auto it = m_open.find(name);
        if (it == m_open.end()) {
            if (m_open.size() > 64) // a file naming endless charsets
                clear();
            it = m_open.emplace(name, iconv_open("UTF-8", name.c_str())).first;
        }
        return it->second;
    }

private:
    void clear()
    {
        for (auto& [n, cd] : m_open) {
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
        }
        m_open.clear();
    }
    std::map<std::string, iconv_t> m_open;
};

} // namespace

bool Utf8Validator::feed(std::string_view bytes)
{
    if (m_invalid)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // With no sequence open, ASCII runs are skipped in bulk, and the lead byte fixes how many
        // continuation bytes follow and the bounds of the first, as utf8Lead gives them.
        if (m_needed == 0) {
            p += asciiPrefix(p, end);
            if (p == end)
                break;
            const Utf8Lead lead = utf8Lead(*p++); // not ASCII here: length 0, 2, 3 or 4
            if (lead.length == 0) {
                m_invalid = true;
                return false;
            }
            m_needed = lead.length - 1;
            m_low = lead.low;
            m_high = lead.high;
            continue;
        }
        const unsigned char c = *p++;
        // Only inside a sequence is CR, LF or CR LF, then one space or tab, stepped over. For C3
        // 0D 0A 20 A9 the lead waits, CR sets 1, LF sets 2, the space sets 0, and A9 completes the
        // sequence.
        if (m_fold != 0 || (m_acrossFolds && (c == '\r' || c == '\n'))) {
            if (m_fold == 0 || (m_fold == 1 && c == '\n')) {
                m_fold = c == '\r' ? 1 : 2;
                continue;
            }
            if (c != ' ' && c != '\t') {
                m_invalid = true;
                return false;
            }
            m_fold = 0; // the line goes on: so does the sequence
            continue;
        }
        if (c < m_low || c > m_high) {
            m_invalid = true;
            return false;
        }
        // Only the first continuation byte has narrower bounds; the rest take the full
        // continuation range.
        m_low = 0x80;
        m_high = 0xBF;
        --m_needed;
    }
    return true;
}

bool Utf8Validator::finish()
{
    // A sequence still open at the end, such as a lone lead byte, makes the stream invalid.
    if (m_needed != 0)
        m_invalid = true;
    return !m_invalid;
}

bool isValidUtf8(std::string_view bytes)
{
    Utf8Validator validator;
    // The result of feed can be dropped, because finish reports the same sticky invalid flag.
    validator.feed(bytes);
    return validator.finish();
}

bool hasNonAscii(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return asciiPrefix(p, p + bytes.size()) != bytes.size();
}

void appendWindows1252(std::string& out, std::string_view bytes)
{
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes from 0xA0 up are the code point of the same value, so 0xE9 becomes U+00E9; bytes
        // 0x80 to 0x9F index the table from 0x80.
        if (b < 0x80)
            out.push_back(ch);
        else if (b < 0xA0)
            appendUtf8(out, kWindows1252High[b - 0x80]);
        else
            appendUtf8(out, b);
    }
}

void appendDecoded(std::string& out, std::string_view bytes, FileDecoding decoding)
{
    if (decoding == FileDecoding::Utf8)
        appendUtf8Lossy(out, bytes);
    else
        appendWindows1252(out, bytes);
}

std::string decodeQuotedPrintable(std::string_view text, std::vector<std::uint32_t>* origins)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    if (origins != nullptr)
        origins->clear();
    // Each output byte records the index of its first input byte: "a=3Db" gives "a=b" with origins
    // 0, 1, 4.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (origins != nullptr)
            origins->push_back(static_cast<std::uint32_t>(i));
        if (text[i] == '=' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool appendCharset(std::string& out, std::string_view bytes, std::string_view charset)
{
    std::string name(trimUnicode(charset));
    for (char& c : name)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (name == "UTF-8" || name == "UTF8") {
        appendUtf8Lossy(out, bytes);
        return true;
    }
    static thread_local Converters converters;
    // An empty name, or one containing '/', never reaches iconv_open and is treated as unknown.
    iconv_t cd
        = name.empty() || name.find('/') != std::string::npos ? reinterpret_cast<iconv_t>(-1) : converters.get(name);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        appendDecoded(out, bytes, isValidUtf8(bytes) ? FileDecoding::Utf8 : FileDecoding::Windows1252);
        // Here only an unnamed charset counts as success.
        return name.empty();
    }
    // The converter is reused across calls, so its shift state is reset first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[1024];
    for (;;) {
        char* o = buffer;
        std::size_t outLeft = sizeof buffer;
        // With no input left, the call passes null input, the POSIX form that writes any closing
        // shift sequence; the buffer is appended after each call, full or not.
        const std::size_t r = iconv(cd, inLeft > 0 ? &in : nullptr, inLeft > 0 ? &inLeft : nullptr, &o, &outLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r != static_cast<std::size_t>(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        // The output buffer is full; what it held is already appended, so go round again with an
        // empty buffer.
        if (errno == E2BIG)
            continue;
        // A byte the charset does not allow, or a sequence cut off at the end.
        appendUtf8(out, kReplacement);
        if (inLeft == 0)
            break;
        // Skip the offending byte and reset the state before going on.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // What iconv gives is UTF-8 for any charset it knows; check anyway, as
    // the output must be valid whatever a converter does.
    if (!isValidUtf8(out)) {
        std::string clean;
        appendUtf8Lossy(clean, out);
        out.swap(clean);
    }
    return true;
}

UnmarkedUnicode detectUnmarkedUnicode(std::string_view head)
{
    constexpr std::size_t kLetters = 4;
    // 4-byte units are tried before 2-byte ones, each little-endian then big-endian. "Name" in
    // UTF-16LE (4E 00 61 00 ...) fails as 4-byte units, where 0x0061004E is not ASCII, and
    // succeeds as little-endian 2-byte units. Plain ASCII text such as "Name" fails every layout,
    // since two letters make one unit of 0x80 or more.
    for (const int unit : { 4, 2 }) {
        for (const bool bigEndian : { false, true }) {
            const auto size = static_cast<std::size_t>(unit);
            std::size_t letters = 0;
            for (std::size_t at = 0; at + size <= head.size() && letters < kLetters; at += size) {
                std::uint32_t u = 0;
                for (std::size_t k = 0; k < size; ++k) {
                    const std::size_t i = bigEndian ? at + k : at + size - 1 - k;
                    u = (u << 8) | static_cast<unsigned char>(head[i]);
                }
                // Blanks are skipped only before the first letter; after it they count as letters.
                const bool blank = u == '\r' || u == '\n' || u == ' ' || u == '\t';
                if (blank && letters == 0)
                    continue;
                if (u == 0 || u >= 0x80)
                    break;
                ++letters;
            }
            if (letters == kLetters)
                return { unit, bigEndian };
        }
    }
    return {};
}

TextLayout detectTextLayout(std::string_view head)
{
    const ByteOrderMark mark = CheckByteOrderMark(head.substr(0, 4));
    TextLayout layout { mark.length, codeUnitSize(mark.encoding),
        mark.encoding == TextEncoding::Utf16BE || mark.encoding == TextEncoding::Utf32BE };
    // Without a mark, the layout comes from the zero-byte test over at most kTextHeadBytes bytes;
    // markLength stays as the mark check gave it.
    if (mark.encoding == TextEncoding::Plain) {
        const UnmarkedUnicode unmarked = detectUnmarkedUnicode(head.substr(0, kTextHeadBytes));
        layout.unitSize = static_cast<std::size_t>(unmarked.unitSize);
        layout.bigEndian = unmarked.bigEndian;
    }
    return layout;
}

void appendUnescaped(std::string& out, std::string_view text)
{
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end, or before any other character, is copied as it is.
        if (c == '\\' && i + 1 < text.size()) {
            const char n = text[i + 1];
            if (n == '\\' || n == ',' || n == ';') {
                out.push_back(n);
                ++i;
                continue;
            }
            if (n == 'n' || n == 'N') {
                out.push_back(' ');
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
}

namespace {

bool isWhiteSpace(char32_t cp)
{
    // These are the code points Unicode lists as White_Space.
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680
        || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F
        || cp == 0x3000;
}

} // namespace

std::string_view trimUnicode(std::string_view text)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    // Leading: decode forward.
    while (begin < end) {
        char32_t cp = 0;
        const std::size_t len = utf8SequenceAt(begin, end, cp);
        // An undecodable sequence stops the trim, as does the first non-space.
        if (len == 0 || !isWhiteSpace(cp))
            break;
        begin += len;
    }
    // Trailing: step back to the start of the last sequence.
    while (end > begin) {
        const unsigned char* start = end - 1;
        // Step back over at most three continuation bytes to a lead: for 61 C2 A0 the start moves
        // from A0 to C2, U+00A0 decodes ending exactly at end, and it is trimmed.
        while (start > begin && (*start & 0xC0) == 0x80 && end - start < 4)
            --start;
        char32_t cp = 0;
        const std::size_t len = utf8SequenceAt(start, end, cp);
        if (len == 0 || start + len != end || !isWhiteSpace(cp))
            break;
        end = start;
    }
    return std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

void lowerCase(std::string& text)
{
    if (hasNonAscii(text)) {
        // ICU lower-cases through UTF-16 with the root locale; the UTF-8 length can change, as
        // when the Kelvin sign becomes k.
        icu::UnicodeString unicode
            = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
        text.clear();
        unicode.toLower(icu::Locale::getRoot()).toUTF8String(text);
        return;
    }
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

} // namespace qv::contacts
