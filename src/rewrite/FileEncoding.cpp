#include "rewrite/FileEncoding.h"

#include "contacts/TextDecoding.h"
#include "extract/ByteOrderMark.h"
#include "foundation/Utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::rewrite {

FileEncoding detectFileEncoding(std::string_view head)
{
    const ByteOrderMark mark = CheckByteOrderMark(head.substr(0, 4));
    FileEncoding encoding;
    encoding.markLength = mark.length;
    encoding.unitSize = codeUnitSize(mark.encoding);
    encoding.bigEndian = mark.encoding == TextEncoding::Utf16BE || mark.encoding == TextEncoding::Utf32BE;
    if (mark.encoding == TextEncoding::Plain) {
        const contacts::UnmarkedUnicode unmarked = contacts::detectUnmarkedUnicode(head.substr(0, kEncodingHeadBytes));
        encoding.unitSize = static_cast<std::size_t>(unmarked.unitSize);
        encoding.bigEndian = unmarked.bigEndian;
    }
    return encoding;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code unit of `size` bytes at o; returns the end.
template <std::size_t size> char* putUnit(char* o, std::uint32_t unit, bool bigEndian)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
        *o++ = static_cast<char>((unit >> shift) & 0xFF);
    }
    return o;
}

template <std::size_t size> char32_t readUnit(const unsigned char* p, bool bigEndian)
{
    char32_t u = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
        u |= char32_t(p[i]) << shift;
    }
    return u;
}

#if defined(__SSE2__)
// Sixteen bytes of code units that are all ASCII: their eight (UTF-16) or
// four (UTF-32) characters are written at o (when write). False, nothing
// written, when one is not ASCII.
template <std::size_t size> bool asciiUnits(const unsigned char* p, bool bigEndian, char* o, bool write)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    if (size == 2) {
        const __m128i notAscii = _mm_set1_epi16(static_cast<short>(bigEndian ? 0x80FF : 0xFF80));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, notAscii), zero)) != 0xFFFF)
            return false;
        if (write) {
            const __m128i units = bigEndian ? _mm_srli_epi16(v, 8) : v;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
        }
        return true;
    }
    const __m128i notAscii = _mm_set1_epi32(static_cast<int>(bigEndian ? 0x80FFFFFFU : 0xFFFFFF80U));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, notAscii), zero)) != 0xFFFF)
        return false;
    if (write) {
        const __m128i units = bigEndian ? _mm_srli_epi32(v, 24) : v;
        const __m128i words = _mm_packs_epi32(units, units);
        const int four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(o, &four, sizeof four);
    }
    return true;
}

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

} // namespace

// Decodes the whole units of `units`; with write false only lossless() is
// kept up to date. Each unit gives at most 4 bytes of UTF-8 (a low surrogate
// ending a pair begun in the piece before gives 4, any other unit at most 3,
// and a high surrogate left unpaired 3 more where the next unit is read).
template <std::size_t size, bool write> void UnitDecoder::decodeUnits(std::string_view units, std::string& out)
{
    const std::size_t whole = units.size() / size * size;
    const auto* p = reinterpret_cast<const unsigned char*>(units.data());
    const bool bigEndian = m_encoding.bigEndian;
    const std::size_t start = out.size();
    if (write)
        out.resize(start + whole / size * 4 + 4);
    char* o = write ? out.data() + start : nullptr;
    auto put = [&o](char32_t cp) {
        if (write)
            o = putUtf8(o, cp);
    };
    for (std::size_t at = 0; at < whole;) {
#if defined(__SSE2__)
        if (m_high == 0 && whole - at >= 16 && asciiUnits<size>(p + at, bigEndian, o, write)) {
            if (write)
                o += 16 / size;
            at += 16;
            continue;
        }
#endif
        const char32_t u = readUnit<size>(p + at, bigEndian);
        at += size;
        if (u < 0x80 && m_high == 0) {
            if (write)
                *o++ = static_cast<char>(u);
            continue;
        }
        if (size == 4) {
            const bool valid = u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
            if (!valid)
                m_lossless = false;
            put(valid ? u : kReplacement);
            continue;
        }
        if (m_high != 0) {
            const char32_t high = m_high;
            m_high = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                put(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                continue;
            }
            m_lossless = false;
            put(kReplacement);
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            m_lossless = false;
            put(kReplacement);
        } else {
            put(u);
        }
    }
    if (write)
        out.resize(static_cast<std::size_t>(o - out.data()));
    m_carry.assign(units.substr(whole));
}

template <bool write> void UnitDecoder::take(std::string_view bytes, std::string& out)
{
    std::string_view units = bytes;
    std::string joined;
    if (!m_carry.empty()) {
        joined = m_carry;
        joined.append(bytes);
        units = joined;
    }
    if (m_encoding.unitSize == 4)
        decodeUnits<4, write>(units, out);
    else
        decodeUnits<2, write>(units, out);
}

void UnitDecoder::decode(std::string_view bytes, std::string& out)
{
    take<true>(bytes, out);
}

void UnitDecoder::check(std::string_view bytes)
{
    std::string none;
    take<false>(bytes, none);
}

void UnitDecoder::finish(std::string& out)
{
    if (m_high != 0 || !m_carry.empty()) {
        m_lossless = false;
        appendUtf8(out, kReplacement);
    }
    m_high = 0;
    m_carry.clear();
}

namespace {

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
        char32_t cp = p[i];
        std::size_t length = 1;
        if (cp < 0x80) {
            ++i;
            o = putUnit<size>(o, cp, bigEndian);
            continue;
        }
        if (cp >= 0xF0 && i + 3 < n) {
            cp = (cp & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 | char32_t(p[i + 2] & 0x3F) << 6
                | (p[i + 3] & 0x3F);
            length = 4;
        } else if (cp >= 0xE0 && i + 2 < n) {
            cp = (cp & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
            length = 3;
        } else if (cp >= 0xC0 && i + 1 < n) {
            cp = (cp & 0x1F) << 6 | (p[i + 1] & 0x3F);
            length = 2;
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
