#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::contacts {

// How the bytes of a file's text become characters. A file with a byte-order
// mark, or one that is valid UTF-8 throughout, is UTF-8 (a broken sequence
// becomes U+FFFD); any other file is windows-1252.
enum class FileDecoding { Utf8, Windows1252 };

// Checks UTF-8 validity of a byte stream that arrives in pieces.
class Utf8Validator {
public:
    // acrossFolds: a line end and the space or tab after it (a folded line's
    // break) inside a sequence are not looked at, so the bytes are judged as
    // the unfolded lines hold them.
    explicit Utf8Validator(bool acrossFolds = false)
        : m_acrossFolds(acrossFolds)
    {
    }
    // Feeds the next bytes; returns false once the stream is known invalid.
    bool feed(std::string_view bytes);
    // The stream ended: true when it was valid UTF-8 throughout.
    bool finish();
    bool invalid() const { return m_invalid; }
    void reset() { *this = Utf8Validator(m_acrossFolds); }

private:
    unsigned m_needed = 0; // continuation bytes still expected
    unsigned char m_low = 0x80; // bounds of the next continuation byte
    unsigned char m_high = 0xBF;
    bool m_invalid = false;
    bool m_acrossFolds = false;
    // Inside a sequence: 1 after a CR, 2 after a line end (a space or tab must follow).
    unsigned char m_fold = 0;
};

bool isValidUtf8(std::string_view bytes);

// Appends bytes decoded as windows-1252, or as UTF-8 (qv::appendUtf8Lossy),
// always as valid UTF-8.
void appendWindows1252(std::string& out, std::string_view bytes);
void appendDecoded(std::string& out, std::string_view bytes, FileDecoding decoding);

// Decodes quoted-printable: "=XX" (hex digits either case) becomes that byte; a
// "=" not followed by two hex digits stays as it is.
// With origins, also gives for each byte decoded where it starts in text.
std::string decodeQuotedPrintable(std::string_view text, std::vector<std::uint32_t>* origins = nullptr);

// Appends bytes in the named charset as UTF-8, through iconv. A charset iconv
// does not know, or an empty name, decodes as a file does: UTF-8 when valid,
// otherwise windows-1252. Bytes invalid in the charset become U+FFFD. Returns
// false when a charset was named and iconv does not know it.
bool appendCharset(std::string& out, std::string_view bytes, std::string_view charset);

// Text in UTF-16 or UTF-32 without a byte-order mark, told by its zero bytes:
// after any blank lines (CR, LF, spaces, tabs in that form) the first four
// characters are ASCII other than NUL. unitSize is 1 when the text is none of
// these (or too short to tell).
struct UnmarkedUnicode {
    int unitSize = 1;
    bool bigEndian = false;
};
UnmarkedUnicode detectUnmarkedUnicode(std::string_view head);

// How a file's text is stored, told from its first bytes (up to
// kTextHeadBytes: room for some blank lines before the first characters):
// its byte-order mark, if any, and its code units (1: 8-bit text; 2 or 4:
// UTF-16 or UTF-32, by the mark or told by their zero bytes) and their order.
struct TextLayout {
    std::size_t markLength = 0;
    std::size_t unitSize = 1;
    bool bigEndian = false;
};
inline constexpr std::size_t kTextHeadBytes = 1024;
TextLayout detectTextLayout(std::string_view head);

// Appends a text value unescaped: "\\" "\," "\;" become "\" "," ";", "\n"
// and "\N" a space; any other backslash stays.
void appendUnescaped(std::string& out, std::string_view text);

// Removes Unicode white space at both ends of UTF-8 text.
std::string_view trimUnicode(std::string_view text);

inline bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

inline bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}
// Lower-cases every letter (ICU's rules, no locale's own), ASCII at once.
void lowerCase(std::string& text);

// True when any byte is outside ASCII.
bool hasNonAscii(std::string_view bytes);

} // namespace qv::contacts
