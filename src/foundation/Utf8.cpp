#include "foundation/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

std::size_t asciiPrefix(const unsigned char* p, const unsigned char* end)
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

std::size_t utf8SequenceAt(const unsigned char* p, const unsigned char* end, char32_t& cp)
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

std::size_t utf8BrokenLength(const unsigned char* p, const unsigned char* end)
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

void appendUtf8Lossy(std::string& out, std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const std::size_t ascii = asciiPrefix(p, end);
        out.append(reinterpret_cast<const char*>(p), ascii);
        p += ascii;
        if (p == end)
            break;
        char32_t cp = 0;
        const std::size_t len = utf8SequenceAt(p, end, cp);
        if (len == 0) {
            // A broken sequence is one bad character: its lead byte and the
            // continuation bytes that follow it.
            appendUtf8(out, 0xFFFD);
            p += utf8BrokenLength(p, end);
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), len);
        p += len;
    }
}

} // namespace qv
