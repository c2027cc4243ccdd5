#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::contacts {

// The warnings of a file read in pieces (ContactFileReader::readPiece), put
// back together as reading the file whole gives them. A piece names cards by
// their number from its own start; the marks below, between two kCardMark
// bytes (never in UTF-8 text, so never in a warning's own words), let the
// warnings' reader number them from the file's start:
// - the first piece's warnings begin with pieceStartMark();
// - a card number is written by cardReference();
// - a piece that ends between cards ends its warnings with pieceCardsMark();
// - a warning the file gives once, whichever piece meets it first, begins
//   with oncePerFileMark(kind);
// - a warning that holds only when no piece before held a card (the file has
//   no card: a piece may start at a line that only looks like a card start)
//   begins with noCardBeforeMark().
// The pieces' warnings must reach the reader in file order, those of pieces
// whose reading was dropped left out.
std::string pieceStartMark();
std::string pieceCardsMark(std::uint64_t cards);
std::string oncePerFileMark(std::string_view kind);
std::string noCardBeforeMark();
// "card N", the number marked when `marked`.
std::string cardReference(std::uint64_t number, bool marked);

class PieceWarnings {
public:
    // The text to show for a warning as told, or nothing for a mark or a
    // repeat. A warning without marks is shown as it stands.
    std::optional<std::string> take(std::string_view told);

private:
    std::uint64_t m_base = 0; // cards of the file's pieces before the current one
    std::vector<std::string> m_kindsSeen; // once-per-file kinds shown for this file
};

} // namespace qv::contacts
