#pragma once

#include <string>

namespace qv {

// The program's one UTF-8 decoder, fed a byte at a time so that a text may
// arrive in chunks. A sequence starts with a lead byte C2..DF, E0..EF or
// F0..F4; overlong forms, surrogates and values past U+10FFFF are no
// characters. What a caller makes of a bad sequence (one replacement
// character, or one odd character per byte) is the caller's choice.
class Utf8Decoder {
public:
    // Results of feed() besides a code point (all above U+10FFFF).
    static constexpr char32_t kIncomplete = 0xFFFFFFFF; // more bytes needed
    static constexpr char32_t kInvalid = 0xFFFFFFFE; // the byte ends, or is, a bad sequence
    // The byte cannot continue the sequence begun before it: that sequence is
    // bad, the decoder is reset, and the byte must be fed again.
    static constexpr char32_t kBroken = 0xFFFFFFFD;

    char32_t feed(unsigned char byte) noexcept
    {
        if (m_needed > 0) {
            if ((byte & 0xC0U) != 0x80U) {
                reset();
                return kBroken;
            }
            m_code = (m_code << 6) | (byte & 0x3FU);
            if (--m_needed > 0)
                return kIncomplete;
            const char32_t code = m_code;
            const bool valid = code >= m_minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
            reset();
            return valid ? code : kInvalid;
        }
        if (byte < 0x80)
            return byte;
        if (byte >= 0xC2 && byte <= 0xDF)
            start(byte & 0x1FU, 1, 0x80);
        else if (byte >= 0xE0 && byte <= 0xEF)
            start(byte & 0x0FU, 2, 0x800);
        else if (byte >= 0xF0 && byte <= 0xF4)
            start(byte & 0x07U, 3, 0x10000);
        else
            return kInvalid;
        return kIncomplete;
    }

    // True while a sequence has begun and not ended.
    bool pending() const noexcept { return m_needed > 0; }
    void reset() noexcept
    {
        m_code = 0;
        m_needed = 0;
        m_minimum = 0;
    }

private:
    void start(char32_t bits, unsigned needed, char32_t minimum) noexcept
    {
        m_code = bits;
        m_needed = needed;
        m_minimum = minimum;
    }

    char32_t m_code = 0;
    unsigned m_needed = 0; // continuation bytes still expected
    char32_t m_minimum = 0; // smallest code point the sequence may encode
};

// Writes code point cp (at most U+10FFFF) as UTF-8 at out, which has room for
// four bytes; returns the end of what was written.
inline char* putUtf8(char* out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Appends code point cp (at most U+10FFFF) to out as UTF-8.
inline void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace qv
