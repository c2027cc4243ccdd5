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

void appendUnit(std::string& out, std::uint32_t unit, std::size_t size, bool bigEndian)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
        out.push_back(static_cast<char>((unit >> shift) & 0xFF));
    }
}

} // namespace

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
