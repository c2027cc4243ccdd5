#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qv {

class RawFile;

// One of the pieces a big file is read in by several threads at once.
//
// Piece i covers the file from the first card start at or after i * pieceBytes
// (the first piece from the file's start) to the card start that begins the
// next piece with one, or the end of the file: the pieces that have a card
// start in their range tile the file, and a piece without one is empty. A card
// start is a line "BEGIN:VCARD" (any case) at the start of a line. Whether the
// cut there really falls between cards depends on everything before it, so a
// reader of a piece that does not find it so reads on into the next pieces,
// whose own readings are then dropped (see nextUsed).
struct FilePiece {
    static constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();

    std::size_t index = 0;
    std::size_t count = 1;
    std::uint64_t pieceBytes = kToEnd;
    // The first piece whose reading may still be used, as far as the pieces
    // handed over so far tell: a reading of a piece before it is dropped
    // anyway and may stop early. Null when nobody tells.
    const std::atomic<std::size_t>* nextUsed = nullptr;
    // Per piece of the file (count of them, or null): the last piece whose
    // start that piece's reading went on past. A reading that goes on past a
    // piece's start tells it here (passed()), so that, once that reading is
    // known to count, the readings of the pieces it covers stop early.
    std::atomic<std::size_t>* reached = nullptr;

    bool last() const { return index + 1 >= count; }
    std::uint64_t nominalBegin(std::size_t piece) const
    {
        return piece >= count ? kToEnd : static_cast<std::uint64_t>(piece) * pieceBytes;
    }
    // The piece whose nominal range holds offset.
    std::size_t pieceAt(std::uint64_t offset) const
    {
        const std::uint64_t piece = pieceBytes == 0 ? 0 : offset / pieceBytes;
        return piece >= count ? count - 1 : static_cast<std::size_t>(piece);
    }
    // Whether this piece's reading is known not to count: a reading before it
    // that counts went on past its start.
    bool dropped() const
    {
        if (nextUsed == nullptr)
            return false;
        // The piece nextUsed names counts (every piece before it is handed
        // over), so where its reading went is settled too.
        const std::size_t used = nextUsed->load(std::memory_order_relaxed);
        return used > index || (reached != nullptr && used < index && reached[used].load() >= index);
    }
    // Whether it is known if this piece's reading counts: the pieces before it
    // are handed over, or it is dropped.
    bool known() const
    {
        return nextUsed == nullptr || nextUsed->load(std::memory_order_relaxed) >= index || dropped();
    }
    // Waits until known(): a reading that would hold much while it may yet be
    // dropped pauses instead. The reading whose turn it is never waits, so
    // the wait ends as long as each piece but the first is read apart from
    // the items before it.
    void awaitKnown() const;
    // This piece's reading goes on past the start of piece `piece`.
    void passed(std::size_t piece) const
    {
        if (reached != nullptr)
            reached[index].store(piece);
    }
};

// What the first bytes of a file tell its piece readers: whether it may be
// read in pieces at all (one byte per character, so no mark or the UTF-8
// mark, and no NUL, which UTF-16 or UTF-32 text without a mark has), and the
// mark's length.
struct PieceFileStart {
    bool splittable = false;
    bool utf8Mark = false;
    std::size_t markLength = 0;
};
PieceFileStart inspectPieceFile(RawFile& file);

// How a file's characters lie in its bytes, for finding card starts: code
// units of unitSize bytes (1, 2 or 4) from byte `origin` on (after a mark).
// A card start is then the first unit of a line "BEGIN:VCARD" in those units.
struct PieceLayout {
    std::uint64_t origin = 0;
    unsigned unitSize = 1;
    bool bigEndian = false;
};

// The first card start at or after `from` and before `limit`, or FilePiece::kToEnd.
std::uint64_t findCardStart(RawFile& file, std::uint64_t from, std::uint64_t limit, const PieceLayout& layout = {});

// Where the reading of piece `piece` of file starts, or kToEnd when the piece
// is empty; the first piece starts at the layout's origin.
std::uint64_t pieceStart(RawFile& file, const FilePiece& plan, std::size_t piece, const PieceLayout& layout = {});

// Where the reading of piece `piece` ends: the start of the next piece that has one, or kToEnd.
std::uint64_t pieceEnd(RawFile& file, const FilePiece& plan, std::size_t piece, const PieceLayout& layout = {});

} // namespace qv
