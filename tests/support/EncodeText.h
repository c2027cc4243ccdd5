/*
 * Turns UTF-8 test text into each byte form a vCard file may arrive in, with or without a byte
 * order mark. unicodeForms lists the forms that tests compare against plain text. encodeText
 * builds the bytes, using decodeUtf8 to get code points for the UTF-16 and UTF-32 forms, which are
 * written byte by byte in either byte order.
 */
#pragma once

// Test helper: writes a text (UTF-8) in each encoding a vCard file may use.

#include "extract/ByteOrderMark.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

struct EncodedForm {
    const char* name;
    TextEncoding encoding;
    bool withMark;
};

// Every form whose extraction must equal that of the plain text. Latin-1 text
// is tested apart, as it cannot hold every character.
inline const std::vector<EncodedForm>& unicodeForms()
{
    // Plain is the only form without a mark. Utf8Marked adds the bytes EF BB BF before the text.
    static const std::vector<EncodedForm> forms = {
        { "Utf8NoMark", TextEncoding::Plain, false },
        { "Utf8Marked", TextEncoding::Utf8, true },
        { "Utf16LE", TextEncoding::Utf16LE, true },
        { "Utf16BE", TextEncoding::Utf16BE, true },
        { "Utf32LE", TextEncoding::Utf32LE, true },
        { "Utf32BE", TextEncoding::Utf32BE, true },
    };
    return forms;
}

inline std::vector<char32_t> decodeUtf8(std::string_view text)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte alone, and continuation bytes are not
        // checked, so the input must be valid UTF-8. For example, "é" is C3 A9: its length is 2
        // and cp = (0x03 << 6) | 0x29 = 0xE9.
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Encodes valid UTF-8 text in the given form.
inline std::string encodeText(std::string_view utf8, TextEncoding encoding, bool withMark)
{
    std::string out;
    auto put16 = [&](char32_t u, bool big) {
        // The low byte comes first unless big is set. put32 orders its four bytes the same way.
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>((u >> 8) & 0xFF);
        out += big ? std::string { hi, lo } : std::string { lo, hi };
    };
    auto put32 = [&](char32_t u, bool big) {
        char b[4] = { static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
            static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF) };
        out += big ? std::string { b[3], b[2], b[1], b[0] } : std::string(b, 4);
    };
    switch (encoding) {
    case TextEncoding::Plain:
        return std::string(utf8);
    case TextEncoding::Utf8:
        return (withMark ? std::string("\xEF\xBB\xBF") : std::string()) + std::string(utf8);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool big = encoding == TextEncoding::Utf16BE;
        if (withMark)
            put16(0xFEFF, big);
        for (const char32_t cp : decodeUtf8(utf8)) {
            // Code points above the 16-bit range become a surrogate pair. For U+1F600, subtracting
            // 0x10000 gives 0xF600, which splits into D83D (0x3D) and DE00 (0x200).
            if (cp >= 0x10000) {
                put16(0xD800 + ((cp - 0x10000) >> 10), big);
                put16(0xDC00 + ((cp - 0x10000) & 0x3FF), big);
            } else {
                put16(cp, big);
            }
        }
        return out;
    }
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE: {
        const bool big = encoding == TextEncoding::Utf32BE;
        if (withMark)
            put32(0xFEFF, big);
        for (const char32_t cp : decodeUtf8(utf8))
            put32(cp, big);
        return out;
    }
    }
    // Reached only for an encoding value the switch does not name, and then it gives empty text.
    return out;
}

} // namespace qv::test
