#include "extract/FilePieces.h"

#include "extract/ByteOrderMark.h"
#include "foundation/RawFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <thread>

namespace qv {

namespace {

constexpr std::string_view kCardStart = "BEGIN:VCARD";

bool isCardStartLine(const char* p)
{
    for (std::size_t i = 0; i < kCardStart.size(); ++i) {
        char c = p[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kCardStart[i])
            return false;
    }
    const char after = p[kCardStart.size()];
    return after == '\r' || after == '\n';
}

} // namespace

PieceFileStart inspectPieceFile(RawFile& file)
{
    char head[64];
    const std::string_view start(head, file.readAt(head, sizeof head, 0));
    const ByteOrderMark mark = CheckByteOrderMark(start.substr(0, 4));
    PieceFileStart out;
    out.utf8Mark = mark.encoding == TextEncoding::Utf8;
    out.markLength = mark.length;
    out.splittable
        = (mark.encoding == TextEncoding::Plain || out.utf8Mark) && start.find('\0') == std::string_view::npos;
    return out;
}

namespace {

// Reads `count` units from unit `at` into out, one char each: an ASCII unit as
// itself, any other as 0x80 (no line end, no letter). Returns the units read.
// `raw` has room for count units.
std::size_t readUnits(
    RawFile& file, const PieceLayout& layout, char* raw, char* out, std::size_t count, std::uint64_t at)
{
    const std::size_t unit = layout.unitSize;
    if (unit == 1)
        return file.readAt(out, count, layout.origin + at);
    const std::size_t units = file.readAt(raw, count * unit, layout.origin + at * unit) / unit;
    const auto* p = reinterpret_cast<const unsigned char*>(raw);
    for (std::size_t i = 0; i < units; ++i, p += unit) {
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < unit; ++b)
            value = value << 8 | p[layout.bigEndian ? b : unit - 1 - b];
        out[i] = value < 0x80 ? static_cast<char>(value) : '\x80';
    }
    return units;
}

} // namespace

std::uint64_t findCardStart(RawFile& file, std::uint64_t from, std::uint64_t limit, const PieceLayout& layout)
{
    // Offsets below count units from the origin; a card start is the unit
    // after a line end (or the origin), followed by the line and a line end.
    const std::uint64_t unit = std::max(layout.unitSize, 1U);
    auto toUnits = [&](std::uint64_t offset) { // the first unit at or after a byte offset
        if (offset == FilePiece::kToEnd)
            return FilePiece::kToEnd;
        return offset <= layout.origin ? 0 : (offset - layout.origin + unit - 1) / unit;
    };
    from = toUnits(from);
    limit = toUnits(limit);
    auto toBytes = [&](std::uint64_t units) { return layout.origin + units * unit; };
    constexpr std::size_t kWindow = std::size_t { 64 } * 1024;
    constexpr std::size_t kTail = 12; // "BEGIN:VCARD" and its line end
    // Not cleared: only what a read filled is looked at.
    const std::unique_ptr<char[]> window(new char[kWindow + kTail + 1]);
    const std::span<char> buffer(window.get(), kWindow + kTail + 1);
    const std::unique_ptr<char[]> raw(unit == 1 ? nullptr : new char[buffer.size() * unit]);
    if (from == 0) {
        // The origin counts as a line start.
        const std::size_t n = readUnits(file, layout, raw.get(), buffer.data(), kTail, 0);
        if (n == kTail && limit > 0 && isCardStartLine(buffer.data()))
            return toBytes(0);
        from = 1;
    }
    std::uint64_t at = from - 1; // buffer[0] is the unit before the first candidate
    while (at + 1 < limit) {
        const std::size_t n = readUnits(file, layout, raw.get(), buffer.data(), buffer.size(), at);
        if (n <= kTail)
            return FilePiece::kToEnd;
        const std::size_t scan = n - kTail; // line ends whose candidate lies wholly in the buffer
        const char* p = buffer.data();
        const char* const end = p + scan;
        // The next LF and the next CR, each searched again only once passed.
        auto find
            = [&](char c) { return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p))); };
        const char* lf = find('\n');
        const char* cr = find('\r');
        auto next = [&](const char*& found, char c) {
            if (found != nullptr && found < p)
                found = find(c);
        };
        while (p < end) {
            next(lf, '\n');
            next(cr, '\r');
            const char* eol = lf == nullptr ? cr : cr == nullptr ? lf : std::min(lf, cr);
            if (eol == nullptr)
                break;
            const std::uint64_t candidate = at + static_cast<std::uint64_t>(eol - buffer.data()) + 1;
            if (candidate >= limit)
                return FilePiece::kToEnd;
            if ((eol[1] == 'B' || eol[1] == 'b') && isCardStartLine(eol + 1))
                return toBytes(candidate);
            p = eol + 1;
        }
        at += scan;
    }
    return FilePiece::kToEnd;
}

void FilePiece::awaitKnown() const
{
    // Rare (only readings that hold much ahead of their turn wait), so a
    // short sleep rather than a wake-up from every reading that moves on.
    while (!known())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::uint64_t pieceStart(RawFile& file, const FilePiece& plan, std::size_t piece, const PieceLayout& layout)
{
    if (piece == 0)
        return layout.origin;
    return findCardStart(file, plan.nominalBegin(piece), plan.nominalBegin(piece + 1), layout);
}

std::uint64_t pieceEnd(RawFile& file, const FilePiece& plan, std::size_t piece, const PieceLayout& layout)
{
    if (piece + 1 >= plan.count)
        return FilePiece::kToEnd;
    return findCardStart(file, plan.nominalBegin(piece + 1), FilePiece::kToEnd, layout);
}

} // namespace qv
