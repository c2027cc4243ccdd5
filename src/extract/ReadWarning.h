#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// What a warning about a file read tells.
enum class WarningKind : std::uint8_t {
    Other, // told as it stands
    NoCard, // the file holds no card
    CutOff, // a card cut off inside a TEL line at the file's end
    NeverClosed, // cards the file's end left open
    UnknownCharset, // a charset iconv does not know; once per file
    LineTooLong, // limits that left something out; each once per file
    CardTooBig,
    TooDeep,
};

// A warning a worker gives about the file it reads: its kind, the card it
// names (counted from the start of what the worker read, 1 for the first;
// 0 when it names none) and the words after "card N" (all of them when it
// names no card).
struct ReadWarning {
    WarningKind kind = WarningKind::Other;
    std::uint64_t card = 0;
    std::string text;

    // The warning as shown: "card N" and the words.
    std::string message() const { return card == 0 ? text : "card " + std::to_string(card) + text; }
    bool operator==(const ReadWarning&) const = default;
};

// Puts the warnings of one file's pieces together as reading the file whole
// gives them. The pieces' warnings come in file order, those of pieces whose
// reading was dropped left out.
class PieceWarnings {
public:
    // The warning of a piece read after `cardsBefore` cards of the file, its
    // card counted from the file's start; nothing when reading the file whole
    // does not give it: "no card" once a piece before held a card, a
    // once-per-file kind told already.
    std::optional<ReadWarning> take(ReadWarning warning, std::uint64_t cardsBefore);

private:
    std::vector<WarningKind> m_kindsSeen; // once-per-file kinds told for the file
};

} // namespace qv
