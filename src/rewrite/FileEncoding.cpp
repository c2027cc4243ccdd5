#include "rewrite/FileEncoding.h"

#include "contacts/TextDecoding.h"
#include "extract/ByteOrderMark.h"
#include "foundation/Utf8.h"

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

void appendUnit(std::string& out, std::uint32_t unit, std::size_t size, bool bigEndian)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
        out.push_back(static_cast<char>((unit >> shift) & 0xFF));
    }
}

} // namespace

void UnitDecoder::put(char32_t cp, std::string& out)
{
    appendUtf8(out, cp);
}

void UnitDecoder::decode(std::string_view bytes, std::string& out)
{
    std::string_view units = bytes;
    if (!m_carry.empty()) {
        m_carry.append(bytes);
        units = m_carry;
    }
    const std::size_t size = m_encoding.unitSize;
    const std::size_t whole = units.size() / size * size;
    const auto* p = reinterpret_cast<const unsigned char*>(units.data());
    for (std::size_t at = 0; at < whole; at += size) {
        char32_t u = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t shift = 8 * (m_encoding.bigEndian ? size - 1 - i : i);
            u |= char32_t(p[at + i]) << shift;
        }
        if (size == 4) {
            const bool valid = u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
            if (!valid)
                m_lossless = false;
            put(valid ? u : kReplacement, out);
            continue;
        }
        if (m_high != 0) {
            const char32_t high = m_high;
            m_high = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                put(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00), out);
                continue;
            }
            m_lossless = false;
            put(kReplacement, out);
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            m_lossless = false;
            put(kReplacement, out);
        } else {
            put(u, out);
        }
    }
    std::string rest(units.substr(whole));
    m_carry.swap(rest);
}

void UnitDecoder::finish(std::string& out)
{
    if (m_high != 0 || !m_carry.empty()) {
        m_lossless = false;
        put(kReplacement, out);
    }
    m_high = 0;
    m_carry.clear();
}

void encodeUnits(std::string_view utf8, FileEncoding encoding, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        char32_t cp = p[i];
        std::size_t length = 1;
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
        if (encoding.unitSize == 4) {
            appendUnit(out, cp, 4, encoding.bigEndian);
        } else if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            appendUnit(out, 0xD800 + (v >> 10), 2, encoding.bigEndian);
            appendUnit(out, 0xDC00 + (v & 0x3FF), 2, encoding.bigEndian);
        } else {
            appendUnit(out, cp, 2, encoding.bigEndian);
        }
    }
}

} // namespace qv::rewrite
