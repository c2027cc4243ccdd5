#include "rewrite/FileEncoding.h"

#include "foundation/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::rewrite {

namespace {

// Writes one code unit of `size` bytes at o; returns the end.
template <std::size_t size> char* putUnit(char* o, std::uint32_t unit, bool bigEndian)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
        *o++ = static_cast<char>((unit >> shift) & 0xFF);
    }
    return o;
}

#if defined(__SSE2__)
// Eight bytes of UTF-8 that are all ASCII, written at o as eight code units;
// false, nothing written, when one is not ASCII.
template <std::size_t size> bool asciiText(const unsigned char* p, bool bigEndian, char* o)
{
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(v) != 0)
        return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = bigEndian ? _mm_unpacklo_epi8(zero, v) : _mm_unpacklo_epi8(v, zero);
    if (size == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), words);
        return true;
    }
    const __m128i low = bigEndian ? _mm_unpacklo_epi16(zero, words) : _mm_unpacklo_epi16(words, zero);
    const __m128i high = bigEndian ? _mm_unpackhi_epi16(zero, words) : _mm_unpackhi_epi16(words, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), high);
    return true;
}
#endif

template <std::size_t size> void encodeAs(std::string_view utf8, bool bigEndian, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // Each byte of UTF-8 gives at most one unit (a four-byte sequence two
    // units of UTF-16, one of UTF-32).
    const std::size_t start = out.size();
    out.resize(start + n * size);
    char* o = out.data() + start;
    for (std::size_t i = 0; i < n;) {
#if defined(__SSE2__)
        if (n - i >= 8 && asciiText<size>(p + i, bigEndian, o)) {
            i += 8;
            o += 8 * size;
            continue;
        }
#endif
        char32_t cp = 0;
        std::size_t length = utf8SequenceAt(p + i, p + n, cp);
        if (length == 0) { // not from a decoder: still written whole, as U+FFFD
            cp = 0xFFFD;
            length = utf8BrokenLength(p + i, p + n);
        }
        i += length;
        if (size == 4) {
            o = putUnit<size>(o, cp, bigEndian);
        } else if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            o = putUnit<size>(o, 0xD800 + (v >> 10), bigEndian);
            o = putUnit<size>(o, 0xDC00 + (v & 0x3FF), bigEndian);
        } else {
            o = putUnit<size>(o, cp, bigEndian);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

} // namespace

void encodeUnits(std::string_view utf8, FileEncoding encoding, std::string& out)
{
    if (encoding.unitSize == 4)
        encodeAs<4>(utf8, encoding.bigEndian, out);
    else
        encodeAs<2>(utf8, encoding.bigEndian, out);
}

} // namespace qv::rewrite
