#pragma once

#include "contacts/CardReader.h"
#include "contacts/ContactRows.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/SharedFileDecision.h"
#include "contacts/TextDecoding.h"
#include "extract/FilePieces.h"
#include "extract/ReadWarning.h"
#include "foundation/RawFile.h"
#include "foundation/UnitDecoder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::contacts {

// Thrown out of a reading whose stop flag turned true (see
// ContactFileReader::stopWhen). No failure: not a std::exception.
struct ReadingStopped { };

// Reads the cards of files and builds their rows. A file with a byte-order mark
// is decoded by it (UTF-16 and UTF-32 become UTF-8 first), as is one whose
// first characters show UTF-16 or UTF-32 by their zero bytes; any other file
// is UTF-8 when it is valid UTF-8 throughout (its folded lines joined),
// windows-1252 otherwise.
//
// Rows come in the order of their TEL lines in the file: the rows of a card
// that holds another (an AGENT, or a missing END before the next BEGIN) wait
// until the outermost card ends, then all go in file order. Should the rows
// waiting so exceed kMaxCardBytes, they go at once and the cards around them
// follow when they end.
//
// That last decision needs the whole file, yet rows stream out as cards end:
// a card whose kept bytes are all ASCII reads the same either way; other cards
// (and every card after them) wait until the decision is known: a broken
// sequence settles it at once, the end of the file too, and once waiting cards
// hold kMaxWaitingBytes the rest of the file is checked ahead of the reading.
//
// One reader serves one thread and reuses its buffers from file to file.
class ContactFileReader final : private CardSink {
public:
    using RowHandler = std::function<void(const ContactRow&)>;
    // A warning about the file being read: no card in it, a card never
    // closed or cut off inside a TEL line, a charset iconv does not know, a
    // limit that left something out (a line, a card's lines past a size,
    // cards nested too deep).
    // At most one of each kind per file, naming the card.
    using WarningHandler = std::function<void(const ReadWarning&)>;
    static constexpr std::size_t kMaxWaitingBytes = std::size_t { 1 } << 20;

    explicit ContactFileReader(PhoneNormaliser& phones, std::size_t bufferSize = std::size_t { 256 } * 1024);

    // Reads the file at path, handing each row to onRow in order. Throws
    // Failure when the file cannot be opened or read; rows handed over before
    // a read error stay handed over.
    void read(const std::string& path, const RowHandler& onRow, const WarningHandler& onWarning = {});

    // Rows decided by the card's own evidence (nullptr: by the normaliser's
    // region); addresses are kept for it.
    void setCardRegions(CardRegions* regions)
    {
        m_reader.keepAddresses(regions != nullptr);
        m_builder.setCardRegions(regions);
    }

    // Bytes of files read so far.
    std::uint64_t bytesRead() const noexcept { return m_bytes; }
    // Also adds the bytes, as they are read, to a total other threads may
    // read (a progress display); nullptr stops that.
    void countInto(std::atomic<std::uint64_t>* total) noexcept { m_total = total; }
    // Once stop turns true, the reading throws ReadingStopped at its next
    // buffer (every 256 kB read or checked ahead), however few rows it finds.
    void stopWhen(const std::atomic<bool>* stop) noexcept { m_stop = stop; }

    // The same reading over bytes in memory, fed in pieces of the given sizes
    // (cycled; for tests and fuzzing). Without a mark, the decision is taken
    // as the bytes arrive, never ahead.
    void readBytes(std::string_view bytes, const std::vector<std::size_t>& pieceSizes, const RowHandler& onRow,
        const WarningHandler& onWarning = {});

    struct PieceResult {
        std::size_t next = 0; // the next piece whose reading counts
        std::uint64_t cards = 0; // cards begun in what was read (not told for the last piece)
    };

    // Reads one piece of the file at path while other readers read the others
    // (see FilePiece), sharing the file's decision, and hands each row to onRow
    // in order; card numbers, in rows and warnings, count from the piece's
    // start (PieceWarnings puts the pieces' warnings together as reading the
    // file whole gives them). UTF-16 and UTF-32 files are cut at
    // card starts in their code units; an 8-bit file with a NUL in its first
    // bytes is read whole as its first piece. Throws Failure as read() does.
    // A reading that holds rows waiting for an open card while it may yet be
    // dropped waits past a quarter of a megabyte until that is known
    // (FilePiece::awaitKnown); a dropped reading stops and gives its memory back.
    PieceResult readPiece(const std::string& path, const FilePiece& piece, SharedFileDecision& decision,
        const RowHandler& onRow, const WarningHandler& onWarning = {});

private:
    void card(RawCard& card) override;
    void notice(Notice notice, std::uint64_t card) override;
    void emit(const RawCard& card, FileDecoding decoding);
    void flushGroup();
    void warn(WarningKind kind, std::uint64_t card, std::string text);
    void warnLeftOpen(); // the cards the file's end left open
    void warnLimit(Notice notice, WarningKind kind, std::uint64_t card, std::string what);
    void settle(FileDecoding decoding);
    void begin(const RowHandler& onRow, const WarningHandler& onWarning);
    // Memory the reading holds for rows waiting for an open card.
    std::size_t heldBytes() const;
    // Forgets a reading that will not count, memory included.
    void letGo();
    std::size_t startDecoding(std::string_view head); // the mark's length
    void feedText(std::string_view bytes); // bytes in UTF-8 or windows-1252
    void feedRaw(std::string_view bytes, bool last); // bytes as they stand in the file, after the mark
    // How to find card starts in a file read in pieces, or nothing when it is
    // read whole.
    static std::optional<PieceLayout> pieceLayout(RawFile& file, const PieceFileStart& start);
    void end();
    void checkStop() const
    {
        if (m_stop != nullptr && m_stop->load(std::memory_order_relaxed))
            throw ReadingStopped {};
    }
    void count(std::size_t bytes)
    {
        checkStop();
        m_bytes += bytes;
        if (m_total != nullptr)
            m_total->fetch_add(bytes, std::memory_order_relaxed);
    }

    CardReader m_reader;
    std::vector<char> m_buffer;
    std::string m_utf8; // transcoded text of a UTF-16 or UTF-32 file
    UnitDecoder m_units; // of a UTF-16 or UTF-32 file
    RowBuilder m_builder;
    // Cards waiting for the decision, one after another in shared buffers: a
    // card's text and properties end where its entry says, the next begins there.
    struct WaitingCard {
        std::uint64_t number;
        std::size_t textEnd;
        std::size_t propertiesEnd;
        bool enclosed;
    };
    std::vector<WaitingCard> m_waiting;
    std::string m_waitingText;
    std::vector<RawCard::Property> m_waitingProperties;
    RawCard m_replay; // a waiting card, put back together to be built
    std::size_t m_waitingBytes = 0;
    Utf8Validator m_validator { true }; // on the bytes as unfolded
    bool m_decided = false;
    FileDecoding m_decoding = FileDecoding::Utf8;
    int m_unitSize = 1;
    bool m_bigEndian = false;
    const RowHandler* m_onRow = nullptr;
    const WarningHandler* m_onWarning = nullptr;
    // Rows of cards inside a card still open, packed one after another, and
    // their lines' order with where each starts: a few bytes beyond the
    // texts a row, so what waits stays near what is counted.
    std::string m_groupRows;
    std::vector<std::pair<std::uint64_t, std::size_t>> m_groupIndex;
    ContactRow m_groupRow; // a packed row, unpacked to be handed over
    std::size_t m_groupBytes = 0;
    std::string m_unknownCharset; // the first of the file, once warned
    std::uint64_t m_neverClosed = 0; // cards the file left open
    std::uint64_t m_firstNeverClosed = 0;
    std::uint64_t m_cutOff = 0; // the card cut off inside a TEL line, if any
    unsigned m_limitsWarned = 0; // the notices of limits warned of in this file, by bit
    RawFile* m_file = nullptr; // the file being read, for checking ahead
    SharedFileDecision* m_share = nullptr; // the decision, when reading a piece
    std::vector<char> m_ahead; // what is read ahead
    std::uint64_t m_offset = 0; // bytes of it fed so far
    std::uint64_t m_bytes = 0;
    std::atomic<std::uint64_t>* m_total = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
};

} // namespace qv::contacts
