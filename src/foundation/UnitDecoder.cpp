/*
 * Decodes UTF-16 or UTF-32 bytes, arriving in pieces, into UTF-8 appended to a caller's string.
 * decode joins the bytes carried from the last piece through wholeUnits, sizes the output for the
 * worst case, runs the decodeAs instantiation for the unit size and byte order, trims the output,
 * and has keepRest save a trailing partial unit. With SSE2, runs of eight ASCII units are copied
 * eight at a time while no high surrogate waits; other units go through unit().
 */
#include "foundation/UnitDecoder.h"

#include "foundation/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

#if defined(__SSE2__)
// Eight ASCII units at p become eight bytes at out, when they are all ASCII.
bool eightAscii(const unsigned char* p, std::size_t unitSize, bool bigEndian, char* out)
{
    // Sixteen bytes are eight units here; big-endian lanes get their two bytes swapped so each
    // lane holds the unit's value, and every lane must have nothing above 0x7F.
    if (unitSize == 2) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (bigEndian)
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
            return false;
        // Each lane is narrowed to one byte, and only the low eight bytes are stored.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
        return true;
    }
    // Thirty-two bytes are eight units; for big-endian the value's low byte sits in the top byte
    // of each lane as loaded, so the mask covers every other bit.
    const __m128i notAscii
        = bigEndian ? _mm_set1_epi32(static_cast<int>(0x80FFFFFFU)) : _mm_set1_epi32(static_cast<int>(0xFFFFFF80U));
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), notAscii);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    // Moves each big-endian value's byte to the bottom of its lane before narrowing.
    if (bigEndian) {
        a = _mm_srli_epi32(a, 24);
        b = _mm_srli_epi32(b, 24);
    }
    const __m128i words = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    return true;
}
#endif

} // namespace

void UnitDecoder::reset(std::size_t unitSize, bool bigEndian)
{
    // Any size other than 4 is taken as 2.
    m_unitSize = unitSize == 4 ? 4 : 2;
    m_bigEndian = bigEndian;
    m_high = 0;
    m_lossless = true;
    m_carry.clear();
    m_pieces = {};
}

std::string_view UnitDecoder::wholeUnits(std::string_view bytes)
{
    m_pieces = bytes;
    if (!m_carry.empty()) {
        m_carry.append(bytes);
        m_pieces = m_carry;
    }
    // Rounded down to whole units: 3 carried bytes plus 6 new ones, at unit size 4, give 8 bytes
    // decoded and 1 kept.
    return m_pieces.substr(0, m_pieces.size() / m_unitSize * m_unitSize);
}

void UnitDecoder::keepRest(std::size_t used)
{
    // Copied before the swap because m_pieces may view m_carry itself.
    std::string rest(m_pieces.substr(used));
    m_carry.swap(rest);
    m_pieces = {};
}

template <std::size_t Unit, bool Big>
char* UnitDecoder::decodeAs(const unsigned char* p, const unsigned char* end, char* o)
{
    const auto put = [&o](char32_t cp) { o = putUtf8(o, cp); };
    while (p < end) {
#if defined(__SSE2__)
        // Only while no high surrogate waits, since that one must pair with the next unit.
        while (m_high == 0 && static_cast<std::size_t>(end - p) >= 8 * Unit && eightAscii(p, Unit, Big, o)) {
            o += 8;
            p += 8 * Unit;
        }
        if (p == end)
            break;
#endif
        char32_t u = 0;
        for (std::size_t k = 0; k < Unit; ++k)
            u |= char32_t(p[k]) << (8 * (Big ? Unit - 1 - k : k));
        p += Unit;
        if (u < 0x80 && m_high == 0)
            *o++ = static_cast<char>(u);
        else
            unit(u, put);
    }
    return o;
}

void UnitDecoder::decode(std::string_view bytes, std::string& out)
{
    const std::string_view units = wholeUnits(bytes);
    const std::size_t start = out.size();
    // A unit gives at most 4 bytes, a pair of them or a lone surrogate and
    // the unit after it at most 3 each; a surrogate from before adds 3.
    out.resize(start + units.size() / m_unitSize * 4 + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(units.data());
    const auto* end = p + units.size();
    char* o = out.data() + start;
    if (m_unitSize == 2)
        o = m_bigEndian ? decodeAs<2, true>(p, end, o) : decodeAs<2, false>(p, end, o);
    else
        o = m_bigEndian ? decodeAs<4, true>(p, end, o) : decodeAs<4, false>(p, end, o);
    // Shrinks to the bytes actually written.
    out.resize(static_cast<std::size_t>(o - out.data()));
    keepRest(units.size());
}

void UnitDecoder::finish(std::string& out)
{
    finishEach([&out](char32_t cp) {
        char bytes[4];
        out.append(bytes, static_cast<std::size_t>(putUtf8(bytes, cp) - bytes));
    });
}

} // namespace qv
