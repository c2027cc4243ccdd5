/*
 * Builds the marks that tag a piece's warnings and reads them back. Each mark is kCardMark, one
 * letter, optional text and kCardMark again. PieceWarnings::take is fed every piece's warnings in
 * file order. A start mark resets the running card base and the once-per-file kinds, a cards mark
 * adds its count to the base, and each marked card number is shown plus that base.
 */
#include "contacts/PieceWarnings.h"

#include "contacts/ContactOutput.h"

#include <algorithm>
#include <charconv>

namespace qv::contacts {

namespace {

// The letter and text sit between two kCardMark bytes: marked('+', "12") is the mark byte, "+12",
// then the mark byte.
std::string marked(char what, std::string_view text)
{
    std::string mark(1, kCardMark);
    mark.push_back(what);
    mark.append(text);
    mark.push_back(kCardMark);
    return mark;
}

} // namespace

std::string pieceStartMark()
{
    return marked('=', {});
}

std::string pieceCardsMark(std::uint64_t cards)
{
    return marked('+', std::to_string(cards));
}

std::string oncePerFileMark(std::string_view kind)
{
    return marked('!', kind);
}

std::string noCardBeforeMark()
{
    return marked('0', {});
}

std::string cardReference(std::uint64_t number, bool mark)
{
    std::string text = "card ";
    if (mark)
        text.push_back(kCardMark);
    text += std::to_string(number);
    if (mark)
        text.push_back(kCardMark);
    return text;
}

std::optional<std::string> PieceWarnings::take(std::string_view told)
{
    // A warning with no kCardMark byte cannot hold a mark, so it is returned before any mark is
    // looked for.
    if (told.find(kCardMark) == std::string_view::npos)
        return std::string(told);
    if (told == pieceStartMark()) {
        m_base = 0;
        m_kindsSeen.clear();
        return std::nullopt;
    }
    // The count lies between the '+' and the closing mark, hence data() + 2 up to size() - 1. A
    // base of 12 and a mark of 5 give 17. Text that does not parse leaves cards 0 and the base
    // unchanged.
    if (told.size() >= 3 && told[0] == kCardMark && told[1] == '+') {
        std::uint64_t cards = 0;
        std::from_chars(told.data() + 2, told.data() + told.size() - 1, cards);
        m_base += cards;
        return std::nullopt;
    }
    // Once any earlier piece held a card the warning is dropped. Otherwise only the mark is cut
    // off, so a once-per-file mark behind it is still checked.
    if (const std::string noCard = noCardBeforeMark(); told.starts_with(noCard)) {
        if (m_base > 0)
            return std::nullopt;
        told.remove_prefix(noCard.size());
    }
    if (told.size() >= 3 && told[0] == kCardMark && told[1] == '!') {
        const std::size_t close = told.find(kCardMark, 2);
        // A once-per-file mark without its closing byte drops the warning.
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string kind(told.substr(2, close - 2));
        if (std::find(m_kindsSeen.begin(), m_kindsSeen.end(), kind) != m_kindsSeen.end())
            return std::nullopt;
        m_kindsSeen.push_back(kind);
        told.remove_prefix(close + 1);
    }
    // The card numbers, moved on by the cards of the pieces before.
    std::string shown;
    // Each pair of marks is replaced by base plus the number between them: with base 17, a marked
    // 3 becomes "20". An opening mark with no partner is kept in the text as it stands.
    for (;;) {
        const std::size_t open = told.find(kCardMark);
        const std::size_t close = open == std::string_view::npos ? open : told.find(kCardMark, open + 1);
        if (close == std::string_view::npos) {
            shown.append(told);
            return shown;
        }
        shown.append(told.substr(0, open));
        std::uint64_t number = 0;
        std::from_chars(told.data() + open + 1, told.data() + close, number);
        shown += std::to_string(m_base + number);
        told.remove_prefix(close + 1);
    }
}

} // namespace qv::contacts
