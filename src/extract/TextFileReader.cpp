#include "extract/TextFileReader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Stands for any non-ASCII character in the scan form.
constexpr char kOtherCharacter = static_cast<char>(0x80);

std::uint32_t loadUnit(const unsigned char* p, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
    case TextEncoding::Utf16BE:
        return std::uint32_t(p[1]) | std::uint32_t(p[0]) << 8;
    case TextEncoding::Utf32LE:
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    case TextEncoding::Utf32BE:
        return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
    case TextEncoding::Plain:
    case TextEncoding::Utf8:
        break;
    }
    return p[0];
}

// Scan form of 16-bit units: ASCII units become their byte, every other unit a
// byte outside ASCII or NUL. Returns the bytes written.
std::size_t scanUtf16(const unsigned char* in, std::size_t units, bool bigEndian, char* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= units; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
        if (bigEndian) {
            a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
            b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
        }
        // Unsigned saturation of signed lanes: 0-255 stay, 256-32767 give 255,
        // 32768 and up (negative) give 0. Only ASCII units keep an ASCII byte.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    const TextEncoding encoding = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    for (; i < units; ++i) {
        const std::uint32_t u = loadUnit(in + 2 * i, encoding);
        out[i] = u < 0x80 ? static_cast<char>(u) : kOtherCharacter;
    }
    return units;
}

std::size_t scanUtf32(const unsigned char* in, std::size_t units, TextEncoding encoding, char* out)
{
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = loadUnit(in + 4 * i, encoding);
        out[i] = u < 0x80 ? static_cast<char>(u) : kOtherCharacter;
    }
    return units;
}

} // namespace

TextFileReader::TextFileReader(std::size_t bufferSize)
    : m_buffer(std::max<std::size_t>(bufferSize, 64))
    , m_scan(m_buffer.size() / 2 + 4)
{
}

void TextFileReader::open(const std::string& path)
{
    close();
    m_file.open(path);
    if (m_file.size() > m_buffer.size())
        m_file.adviseSequential();
    m_eof = false;
    m_carry = 0;
    m_begin = 0;
    m_end = 0;
    m_totalRead = 0;
    m_utf8.reset();
    fill();
    // A short read must not hide a mark: read on until four bytes or the end.
    while (!m_eof && m_end < 4) {
        const std::size_t n = m_file.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        m_totalRead += n;
        m_end += n;
        if (n == 0)
            m_eof = true;
    }
    const ByteOrderMark mark = CheckByteOrderMark(std::string_view(m_buffer.data(), std::min<std::size_t>(m_end, 4)));
    m_encoding = mark.encoding;
    m_units.reset(
        codeUnitSize(mark.encoding), mark.encoding == TextEncoding::Utf16BE || mark.encoding == TextEncoding::Utf32BE);
    m_begin = mark.length;
    m_firstChunkPending = true;
}

void TextFileReader::close() noexcept
{
    m_file.close();
    m_eof = true;
    m_firstChunkPending = false;
    m_begin = m_end = m_carry = 0;
}

void TextFileReader::fill()
{
    // The carried bytes of a split code unit sit right after the last chunk.
    if (m_carry > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + m_end, m_carry);
    const std::size_t wanted = m_buffer.size() - m_carry;
    const std::size_t n = m_file.read(m_buffer.data() + m_carry, wanted);
    m_totalRead += n;
    m_begin = 0;
    m_end = m_carry + n;
    m_carry = 0;
    // A short read that reaches the size the file had at open time is its end;
    // a file that reports no size (as some system files do) is read until a
    // read returns nothing.
    if (n == 0 || (m_file.size() > 0 && n < wanted && m_totalRead >= m_file.size()))
        m_eof = true;
}

bool TextFileReader::nextRaw()
{
    const std::size_t unit = codeUnitSize(m_encoding);
    for (;;) {
        if (m_firstChunkPending) {
            m_firstChunkPending = false;
        } else {
            if (m_eof)
                return false;
            fill();
        }
        if (!m_eof) {
            m_carry = (m_end - m_begin) % unit;
            m_end -= m_carry;
        }
        if (m_end > m_begin)
            return true;
    }
}

bool TextFileReader::nextScanChunk(std::string_view& chunk)
{
    if (!nextRaw())
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_begin);
    const std::size_t bytes = m_end - m_begin;
    const std::size_t unit = codeUnitSize(m_encoding);
    if (unit == 1) {
        chunk = std::string_view(m_buffer.data() + m_begin, bytes);
        return true;
    }
    const std::size_t units = bytes / unit;
    std::size_t written = unit == 2 ? scanUtf16(in, units, m_encoding == TextEncoding::Utf16BE, m_scan.data())
                                    : scanUtf32(in, units, m_encoding, m_scan.data());
    if (bytes % unit != 0) // a broken unit at the end of the file
        m_scan[written++] = kOtherCharacter;
    chunk = std::string_view(m_scan.data(), written);
    return true;
}

bool TextFileReader::nextCodePoints(std::vector<char32_t>& codePoints)
{
    codePoints.clear();
    if (!nextRaw()) {
        // A sequence left open at the end of the text is one broken character.
        if (m_utf8.pending()) {
            m_utf8.reset();
            codePoints.push_back(kReplacement);
            return true;
        }
        if (m_encoding != TextEncoding::Plain && m_encoding != TextEncoding::Utf8)
            m_units.finishEach([&codePoints](char32_t cp) { codePoints.push_back(cp); });
        return !codePoints.empty();
    }
    const auto* in = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_begin);
    const std::size_t bytes = m_end - m_begin;
    switch (m_encoding) {
    case TextEncoding::Plain:
        codePoints.assign(in, in + bytes);
        break;
    case TextEncoding::Utf8:
        for (std::size_t i = 0; i < bytes; ++i) {
            char32_t cp = m_utf8.feed(in[i]);
            if (cp == Utf8Decoder::kBroken) {
                // The sequence broke off: it is one bad character, and this
                // byte starts afresh.
                codePoints.push_back(kReplacement);
                cp = m_utf8.feed(in[i]);
            }
            if (cp == Utf8Decoder::kInvalid)
                codePoints.push_back(kReplacement);
            else if (cp != Utf8Decoder::kIncomplete)
                codePoints.push_back(cp);
        }
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE:
        m_units.decodeEach(std::string_view(reinterpret_cast<const char*>(in), bytes),
            [&codePoints](char32_t cp) { codePoints.push_back(cp); });
        break;
    }
    return true;
}

} // namespace qv
