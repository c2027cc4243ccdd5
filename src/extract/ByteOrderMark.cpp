/*
 * Matches the start of a file against a fixed table of byte-order marks and returns the encoding
 * with the mark's length, so a reader can skip the mark; codeUnitSize gives how many bytes each
 * unit of that encoding takes in the text after it.
 */
#include "extract/ByteOrderMark.h"

namespace qv {

namespace {

struct MarkRule {
    std::string_view bytes;
    TextEncoding encoding;
};

using namespace std::string_view_literals;

// The order matters: the first rule whose bytes begin the file decides.
constexpr MarkRule kMarkRules[] = {
    { "\xFF\xFE\x00\x00"sv, TextEncoding::Utf32LE },
    { "\x00\x00\xFE\xFF"sv, TextEncoding::Utf32BE },
    { "\xEF\xBB\xBF"sv, TextEncoding::Utf8 },
    { "\xFF\xFE"sv, TextEncoding::Utf16LE },
    { "\xFE\xFF"sv, TextEncoding::Utf16BE },
};

} // namespace

ByteOrderMark CheckByteOrderMark(std::string_view firstBytes)
{
    for (const MarkRule& rule : kMarkRules) {
        if (firstBytes.starts_with(rule.bytes))
            return { rule.encoding, rule.bytes.size() };
    }
    // No rule matched, and that includes empty input or input shorter than every mark: one byte
    // per unit and nothing to skip.
    return { TextEncoding::Plain, 0 };
}

std::size_t codeUnitSize(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return 2;
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE:
        return 4;
    case TextEncoding::Plain:
    case TextEncoding::Utf8:
        break;
    }
    return 1;
}

} // namespace qv
