#include "foundation/ShownName.h"

#include "foundation/Utf8.h"

#include <cstdio>

namespace qv {

namespace {

void appendOctal(std::string& out, unsigned char byte)
{
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\%03o", byte);
    out.append(escape);
}

void appendControl(std::string& out, unsigned char byte)
{
    static constexpr std::string_view kLetters = "abtnvfr"; // \a (7) to \r (13)
    if (byte >= 7 && byte <= 13) {
        out.push_back('\\');
        out.push_back(kLetters[byte - 7]);
    } else {
        appendOctal(out, byte);
    }
}

bool isControl(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Appends text with its control characters and stray bytes escaped; in a
// quoted name also the backslash and the quote. Returns whether anything had
// to be escaped besides those two.
bool appendEscaped(std::string& out, std::string_view text, bool quoted)
{
    bool escaped = false;
    Utf8Decoder decoder;
    std::size_t start = 0; // first byte of the sequence being decoded
    const auto stray = [&](std::size_t end) {
        for (std::size_t k = start; k < end; ++k)
            appendOctal(out, static_cast<unsigned char>(text[k]));
        escaped = true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t code = decoder.feed(static_cast<unsigned char>(text[i]));
        if (code == Utf8Decoder::kIncomplete)
            continue;
        if (code == Utf8Decoder::kBroken) {
            stray(i);
            start = i--; // the byte starts again
            continue;
        }
        if (code == Utf8Decoder::kInvalid) {
            stray(i + 1);
        } else if (isControl(code)) {
            for (std::size_t k = start; k <= i; ++k)
                appendControl(out, static_cast<unsigned char>(text[k]));
            escaped = true;
        } else {
            if (quoted && (code == '\\' || code == '\''))
                out.push_back('\\');
            out.append(text.substr(start, i + 1 - start));
        }
        start = i + 1;
    }
    if (start < text.size())
        stray(text.size());
    return escaped;
}

} // namespace

std::string shownName(std::string_view name)
{
    std::string out = "$'";
    if (!appendEscaped(out, name, true))
        return std::string(name);
    out.push_back('\'');
    return out;
}

std::string shownText(std::string_view text)
{
    std::string out;
    appendEscaped(out, text, false);
    return out;
}

} // namespace qv
