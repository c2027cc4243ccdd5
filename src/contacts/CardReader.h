#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::contacts {

// The properties a card's rows are made from, as their unfolded lines (quoted-
// printable soft breaks joined), still in the file's bytes: nothing decoded.
struct RawCard {
    // Adr and AbAdr (an Apple-style X-ABADR country code) only when the
    // reader keeps addresses.
    enum class Kind : std::uint8_t { Fn, N, Org, Tel, Label, Adr, AbAdr };
    struct Property {
        Kind kind;
        std::uint32_t offset; // into text
        std::uint32_t length;
        std::uint64_t order; // the line's place among the file's kept lines
        // Where the line stands in the bytes fed since the last reset: its
        // first physical line's start to its last one's end (line end excluded).
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    std::uint64_t number = 0; // 1 for the file's first BEGIN
    std::string text;
    std::vector<Property> properties;
    bool ascii = true; // every byte of text is ASCII
    bool enclosed = false; // a card around it is still open: its rows wait for that card's
    std::uint64_t begin = 0; // where its BEGIN line starts in the bytes fed
    std::uint64_t end = 0; // where its END line ends (line end excluded), or the input

    std::string_view line(const Property& p) const { return std::string_view(text).substr(p.offset, p.length); }
    void clear()
    {
        number = 0;
        text.clear();
        properties.clear();
        ascii = true;
        enclosed = false;
        begin = 0;
        end = 0;
    }
};

class CardSink {
public:
    virtual ~CardSink() = default;
    // A card has ended (its END, or the end of the file). Cards arrive in the
    // order they end, so a nested card comes before the card around it.
    virtual void card(RawCard& card) = 0;

    enum class Notice : std::uint8_t {
        NoCard, // the input ended without any BEGIN:VCARD
        NeverClosed, // the input ended inside the card
        CutOffInTel, // the input ended inside the card's TEL line, with no line end
        LineTooLong, // a line rows need was over kMaxLineBytes: left out
        CardTooBig, // lines of the card past kMaxCardBytes (with the open cards around it) were left out
        TooDeep, // the card was nested deeper than kMaxDepth: left out, with the cards in it
    };
    // NoCard, NeverClosed and CutOffInTel are said at the end of the input
    // (card is the card's number, 0 for NoCard); a card cut off inside a TEL
    // line is not also said to be never closed. The limits are said as they
    // drop something, each time.
    virtual void notice(Notice, std::uint64_t /*card*/) { }
};

// Reads vCard cards from bytes that arrive in pieces of any size: lines (CR LF,
// LF or a lone CR), folding, quoted-printable soft breaks, BEGIN/END nesting,
// and a quoted-printable value left empty whose next line is no property line
// (has no ':' outside double quotes): that line is the value.
// Only the lines of the properties rows need are kept; every other line costs
// the search for its end. The bytes are UTF-8 or windows-1252 (the reader looks
// at ASCII bytes only, which both share).
//
// Memory is bounded: a kept line longer than kMaxLineBytes is dropped, the
// open cards keep at most kMaxCardBytes of lines together (later ones are
// dropped), and cards nested deeper than kMaxDepth are dropped with
// everything in them (they still take their number).
class CardReader {
public:
    static constexpr std::size_t kMaxLineBytes = std::size_t { 8 } << 20;
    static constexpr std::size_t kMaxCardBytes = std::size_t { 32 } << 20;
    static constexpr std::size_t kMaxDepth = 10000;
    static constexpr std::size_t kKeptCardBytes = std::size_t { 64 } << 10;
    static constexpr std::size_t kKeptCards = 16;

    explicit CardReader(CardSink& sink)
        : m_sink(sink)
    {
    }

    void feed(std::string_view bytes);
    // The input has ended: the last line ends, and open cards end innermost first.
    void finish();
    // Forgets everything, for the next file.
    void reset();
    // Keeps ADR and X-ABADR lines too (off: they cost only their search).
    void keepAddresses(bool keep) { m_keepAddresses = keep; }

    // For reading a file in pieces. Called where the input fed so far is
    // followed by a line that starts with neither a space nor a tab: ends the
    // line read last, as that line would, and tells whether the reading stands
    // between cards there (no card open, no quoted-printable value going on),
    // so that a fresh reader from there reads what this one would.
    bool endAtCardBoundary();
    // Cards begun since the last reset or finish.
    std::uint64_t cardsBegun() const { return m_cardCount; }
    // A card is open (its END not yet read).
    bool insideCard() const { return m_depth > 0 || m_overflow > 0; }
    // Where the logical line being read (or read last, while the next one has
    // not begun) begins in the bytes fed; the bytes fed so far when none is.
    std::uint64_t lineStart() const { return m_haveLine ? m_lineBegin : m_fed; }
    // That line may yet open a card: its name is not read yet, or is BEGIN
    // (and it is not too long to keep), or a line after it may still turn out
    // to be a line of its own.
    bool lineMayOpenCard() const
    {
        return m_haveLine
            && (m_pendingLine || (!m_tooLong && (m_kind == LineKind::Unknown || m_kind == LineKind::Begin)));
    }

private:
    enum class LineKind : std::uint8_t { Unknown, Skip, Begin, End, Fn, N, Org, Tel, Label, Adr, AbAdr };

    void startLogicalLine(std::uint64_t begin);
    const char* skipLine(const char* p, const char* end);
    void appendContent(const char* p, std::size_t n);
    void appendHeader(const char*& p, const char* end);
    void nameComplete();
    void headerComplete();
    void endLogicalLine();
    void openCard();
    void closeCard(std::uint64_t end);
    void appendPending(const char* p, std::size_t n);
    void resolvePending();

    CardSink& m_sink;
    bool m_keepAddresses = false;

    // Where the reader stands in the bytes.
    bool m_atLineStart = true;
    bool m_skipLf = false; // a CR ended the last piece: a leading LF belongs to it
    bool m_haveLine = false; // a logical line is being read

    // The logical line being read.
    LineKind m_kind = LineKind::Unknown;
    bool m_nameDone = false;
    bool m_headerDone = false;
    bool m_quoted = false;
    bool m_quotedPrintable = false;
    bool m_tooLong = false;
    std::size_t m_trailingEquals = 0; // '=' ending the value so far
    bool m_valueEmpty = false; // nothing after the header's ':' yet
    bool m_pendingLine = false; // reading the line after an empty quoted-printable value
    bool m_pendingUsed = false; // this logical line has had that line
    std::string m_pending; // that line, up to kMaxLineBytes
    std::string m_line; // a kept line whole; any other line's header only

    std::vector<RawCard> m_open; // the open cards, innermost at m_depth - 1; those past it are kept for reuse
    std::size_t m_depth = 0;
    std::size_t m_overflow = 0; // open cards past kMaxDepth
    std::uint64_t m_cardCount = 0;
    std::uint64_t m_order = 0; // kept lines so far
    std::size_t m_openBytes = 0; // the kept lines of the open cards, together
    // Byte positions in what was fed since the last reset.
    std::uint64_t m_fed = 0;
    std::uint64_t m_lineBegin = 0; // of the logical line being read
    std::uint64_t m_lineEnd = 0;
    std::uint64_t m_pendingBegin = 0; // of the line after an empty quoted-printable value
    std::uint64_t m_pendingEnd = 0;
};

} // namespace qv::contacts
