#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

// The program's one UTF-8 decoder. A sequence starts with a lead byte
// C2..DF, E0..EF or F0..F4; overlong forms, surrogates and values past
// U+10FFFF are no characters. A bad sequence is a lead byte and the
// continuation bytes that fit it before it broke off (or a byte that starts
// none): what a caller makes of one (one replacement character, or one odd
// character per byte) is the caller's choice.

// What a lead byte asks of the bytes after it: the length of its sequence
// (0: the byte starts none) and the range of the first continuation byte, the
// later ones being 0x80 to 0xBF. The ranges rule out overlong forms,
// surrogates and code points past U+10FFFF.
struct Utf8Lead {
    unsigned length;
    unsigned char low;
    unsigned char high;
};

constexpr Utf8Lead utf8Lead(unsigned char b)
{
    if (b < 0x80)
        return { 1, 0x80, 0xBF };
    if (b >= 0xC2 && b <= 0xDF)
        return { 2, 0x80, 0xBF };
    if (b >= 0xE0 && b <= 0xEF)
        return { 3, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF) };
    if (b >= 0xF0 && b <= 0xF4)
        return { 4, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF) };
    return { 0, 0x80, 0xBF };
}

// Length of the ASCII run at the start of [p, end).
inline std::size_t asciiPrefix(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* start = p;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (mask != 0)
            return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(mask));
        p += 16;
    }
#endif
    while (p < end && *p < 0x80)
        ++p;
    return static_cast<std::size_t>(p - start);
}

// Length of the well-formed UTF-8 sequence at p (0 when broken), and its code point.
inline std::size_t utf8SequenceAt(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    const unsigned char b = *p;
    const Utf8Lead lead = utf8Lead(b);
    if (lead.length <= 1) {
        cp = b;
        return lead.length;
    }
    cp = b & (lead.length == 2 ? 0x1F : lead.length == 3 ? 0x0F : 0x07);
    unsigned char low = lead.low, high = lead.high;
    for (std::size_t k = 1; k < lead.length; ++k) {
        if (p + k >= end)
            return 0;
        const unsigned char c = p[k];
        if (c < low || c > high)
            return 0;
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    return lead.length;
}

// Bytes of the broken sequence at p: its lead byte and the continuation bytes
// that fit it before it broke off (at least 1), so one U+FFFD stands for them.
inline std::size_t utf8BrokenLength(const unsigned char* p, const unsigned char* end)
{
    const Utf8Lead lead = utf8Lead(*p);
    unsigned char low = lead.low, high = lead.high;
    std::size_t k = 1;
    while (k < lead.length && p + k < end && p[k] >= low && p[k] <= high) {
        low = 0x80;
        high = 0xBF;
        ++k;
    }
    return k;
}

// The same decoding fed a byte at a time, so that a text may arrive in chunks.
class Utf8Decoder {
public:
    // Results of feed() besides a code point (all above U+10FFFF).
    static constexpr char32_t kIncomplete = 0xFFFFFFFF; // more bytes needed
    static constexpr char32_t kInvalid = 0xFFFFFFFE; // the byte starts no sequence: a bad one by itself
    // The byte cannot continue the sequence begun before it: that sequence is
    // bad, the decoder is reset, and the byte must be fed again.
    static constexpr char32_t kBroken = 0xFFFFFFFD;

    char32_t feed(unsigned char byte) noexcept
    {
        if (m_needed > 0) {
            if (byte < m_low || byte > m_high) {
                reset();
                return kBroken;
            }
            m_code = (m_code << 6) | (byte & 0x3FU);
            m_low = 0x80;
            m_high = 0xBF;
            if (--m_needed > 0)
                return kIncomplete;
            const char32_t code = m_code;
            reset();
            return code;
        }
        if (byte < 0x80)
            return byte;
        const Utf8Lead lead = utf8Lead(byte);
        if (lead.length == 0)
            return kInvalid;
        m_code = byte & (lead.length == 2 ? 0x1FU : lead.length == 3 ? 0x0FU : 0x07U);
        m_needed = lead.length - 1;
        m_low = lead.low;
        m_high = lead.high;
        return kIncomplete;
    }

    // True while a sequence has begun and not ended.
    bool pending() const noexcept { return m_needed > 0; }
    void reset() noexcept
    {
        m_code = 0;
        m_needed = 0;
    }

private:
    char32_t m_code = 0;
    unsigned m_needed = 0; // continuation bytes still expected
    unsigned char m_low = 0x80; // bounds of the next continuation byte
    unsigned char m_high = 0xBF;
};

// Appends bytes decoded as UTF-8, each bad sequence one U+FFFD: always valid UTF-8.
void appendUtf8Lossy(std::string& out, std::string_view bytes);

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
