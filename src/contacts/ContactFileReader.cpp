/*
 * Runs a CardReader over a contact file and turns the cards it ends into rows and warnings for
 * handlers. Raw bytes are checked for a byte order mark or for the zero bytes of UTF-16 or UTF-32,
 * which feedRaw turns into UTF-8. Until settle() fixes UTF-8 or windows-1252, 8-bit bytes go
 * through a UTF-8 validator. Non-ASCII cards that end before then wait and are replayed in order,
 * and rows of nested cards are held and sorted. readPiece reads one piece of a file, reading on
 * past its end until it stands between cards.
 */
#include "contacts/ContactFileReader.h"

#include "contacts/PieceWarnings.h"
#include "extract/ByteOrderMark.h"
#include "foundation/Utf8.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::contacts {

namespace {

// Written for a unit that makes no character: a lone surrogate, a value past 0x10FFFF, or a
// cut-off unit.
constexpr char32_t kReplacement = 0xFFFD;
// How much room for rows waiting for an open card a piece's reading that may
// yet be dropped takes before it waits to know (cards waiting for the
// decision stay within their own limit).
constexpr std::size_t kMaxHeldUnknown = std::size_t { 256 } * 1024;

// A row as bytes: its card's number, its kind, then each text after its length.
void packRow(std::string& out, const ContactRow& row)
{
    // Fields go in the host's layout and byte order; only unpackRow, reading this reader's group
    // buffer, reads them back.
    const auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    put(&row.card, sizeof row.card);
    put(&row.kind, sizeof row.kind);
    // unpackRow must list the same seven texts in the same order.
    for (const std::string* text :
        { &row.name, &row.type, &row.label, &row.number, &row.e164, &row.extension, &row.valid }) {
        const auto size = static_cast<std::uint32_t>(text->size());
        put(&size, sizeof size);
        out.append(*text);
    }
}

// p must be the start of a row packRow wrote; each stored length moves p on.
void unpackRow(const char* p, ContactRow& row)
{
    std::memcpy(&row.card, p, sizeof row.card);
    p += sizeof row.card;
    std::memcpy(&row.kind, p, sizeof row.kind);
    p += sizeof row.kind;
    for (std::string* text : { &row.name, &row.type, &row.label, &row.number, &row.e164, &row.extension, &row.valid }) {
        std::uint32_t size = 0;
        std::memcpy(&size, p, sizeof size);
        p += sizeof size;
        text->assign(p, size);
        p += size;
    }
}

} // namespace

// The card reader reports back to this object as its CardSink; the buffer is at least 64 bytes.
ContactFileReader::ContactFileReader(PhoneNormaliser& phones, std::size_t bufferSize)
    : m_reader(*this)
    , m_buffer(std::max<std::size_t>(bufferSize, 64))
    , m_builder(phones)
{
}

// Resets every per-file field, so one reader reads file after file. Handlers are kept by address
// and must outlive the reading.
void ContactFileReader::begin(const RowHandler& onRow, const WarningHandler& onWarning)
{
    m_reader.reset();
    m_onRow = &onRow;
    m_share = nullptr;
    m_onWarning = &onWarning;
    m_markCards = false;
    m_groupRows.clear();
    m_groupIndex.clear();
    m_groupBytes = 0;
    m_unknownCharset.clear();
    m_neverClosed = 0;
    m_firstNeverClosed = 0;
    m_cutOff = 0;
    m_limitsWarned = 0;
    m_carry.clear();
    m_waiting.clear();
    m_waitingText.clear();
    m_waitingProperties.clear();
    m_waitingBytes = 0;
    if (m_waitingText.capacity() > 2 * kMaxWaitingBytes) {
        // A huge card waited in the last file: its room is not kept.
        std::string().swap(m_waitingText);
        std::string().swap(m_replay.text);
    }
    if (m_groupRows.capacity() > 2 * kMaxWaitingBytes)
        std::string().swap(m_groupRows);
    m_validator.reset();
    m_decided = false;
    m_decoding = FileDecoding::Utf8;
    m_unitSize = 1;
    m_bigEndian = false;
    m_highSurrogate = 0;
    m_offset = 0;
}

// How many bytes at the start of a file show whether it is UTF-16 or UTF-32
// without a mark: room for some blank lines before the first characters.
constexpr std::size_t kHeadBytes = 1024;

// Takes the mark from the first four bytes, or without one guesses UTF-16 or UTF-32 from the
// head's zero bytes. Any mark, or units wider than a byte, fixes the decoding at once, since wide
// units become UTF-8. Returns the mark's length for the caller to skip.
std::size_t ContactFileReader::startDecoding(std::string_view head)
{
    const ByteOrderMark mark = CheckByteOrderMark(head.substr(0, 4));
    m_unitSize = static_cast<int>(codeUnitSize(mark.encoding));
    m_bigEndian = mark.encoding == TextEncoding::Utf16BE || mark.encoding == TextEncoding::Utf32BE;
    if (mark.encoding == TextEncoding::Plain) {
        const UnmarkedUnicode unmarked = detectUnmarkedUnicode(head.substr(0, kHeadBytes));
        m_unitSize = unmarked.unitSize;
        m_bigEndian = unmarked.bigEndian;
    }
    if (mark.encoding != TextEncoding::Plain || m_unitSize != 1)
        settle(FileDecoding::Utf8);
    return mark.length;
}

void ContactFileReader::read(const std::string& path, const RowHandler& onRow, const WarningHandler& onWarning)
{
    begin(onRow, onWarning);
    RawFile file(path);
    m_file = &file;
    // Clears m_file on every way out, exceptions included, since file is local.
    struct Forget {
        RawFile*& file;
        ~Forget() { file = nullptr; }
    } forget { m_file };
    if (file.size() > m_buffer.size())
        file.adviseSequential();
    // A read may return less than asked, so the head is read until it holds kHeadBytes, the whole
    // buffer, or the whole file.
    std::size_t got = 0;
    for (;;) {
        const std::size_t n = file.read(m_buffer.data() + got, m_buffer.size() - got);
        got += n;
        if (n == 0 || got >= std::min(kHeadBytes, m_buffer.size()))
            break;
    }
    const std::size_t markLength = startDecoding(std::string_view(m_buffer.data(), got));
    // m_offset is then the file offset past the bytes fed, as feedRaw adds each size; card() looks
    // ahead from there.
    m_offset = markLength;
    count(got);
    feedRaw(std::string_view(m_buffer.data() + markLength, got - markLength), false);
    for (;;) {
        const std::size_t n = file.read(m_buffer.data(), m_buffer.size());
        count(n);
        if (n == 0)
            break;
        feedRaw(std::string_view(m_buffer.data(), n), false);
    }
    feedRaw({}, true);
    end();
}

// Reads bytes held in memory, in pieces of the sizes given, taken in turn and repeated. A size of
// 0 counts as 1, so sizes {3, 0} over 7 bytes feed 3, 1 and 3. With no file, card() never looks
// ahead.
void ContactFileReader::readBytes(std::string_view bytes, const std::vector<std::size_t>& pieceSizes,
    const RowHandler& onRow, const WarningHandler& onWarning)
{
    begin(onRow, onWarning);
    m_file = nullptr;
    bytes.remove_prefix(startDecoding(bytes));
    std::size_t next = 0;
    while (!bytes.empty()) {
        std::size_t size = pieceSizes.empty() ? bytes.size() : std::max<std::size_t>(pieceSizes[next], 1);
        next = pieceSizes.empty() ? 0 : (next + 1) % pieceSizes.size();
        size = std::min(size, bytes.size());
        feedRaw(bytes.substr(0, size), false);
        bytes.remove_prefix(size);
    }
    feedRaw({}, true);
    end();
}

// Reads one piece of a file whose pieces are read apart, sharing the decision on its decoding.
// Returns the piece where reading goes on and the cards begun; at the file's end, or when dropped,
// that piece is piece.count.
ContactFileReader::PieceResult ContactFileReader::readPiece(const std::string& path, const FilePiece& piece,
    SharedFileDecision& decision, const RowHandler& onRow, const WarningHandler& onWarning)
{
    RawFile file(path);
    const PieceFileStart start = inspectPieceFile(file);
    const std::optional<PieceLayout> layout = pieceLayout(file, start);
    // No layout: 8-bit text that is read whole, by piece 0 alone; every other piece reads nothing.
    if (!layout) {
        if (piece.index == 0) {
            file.close();
            read(path, onRow, onWarning);
        }
        return { piece.count, 0 };
    }
    std::uint64_t at = pieceStart(file, piece, piece.index, *layout);
    if (at == FilePiece::kToEnd)
        return { piece.index + 1, 0 }; // an empty piece: the one before reads on past it
    begin(onRow, onWarning);
    m_markCards = true;
    if (piece.index == 0)
        warn(pieceStartMark());
    m_file = &file;
    m_share = &decision;
    struct Forget {
        ContactFileReader& reader;
        ~Forget()
        {
            reader.m_file = nullptr;
            reader.m_share = nullptr;
            reader.m_onRow = nullptr;
            reader.m_onWarning = nullptr;
        }
    } forget { *this };
    if (start.utf8Mark)
        settle(FileDecoding::Utf8);
    // Wide units fix the decoding at once; in 8-bit text, piece 0 starts after the mark.
    if (layout->unitSize > 1) {
        m_unitSize = static_cast<int>(layout->unitSize);
        m_bigEndian = layout->bigEndian;
        settle(FileDecoding::Utf8);
    } else if (piece.index == 0) {
        at = start.markLength;
    }
    std::uint64_t end = pieceEnd(file, piece, piece.index, *layout);
    for (;;) {
        bool endOfFile = false;
        while (at < end) {
            // While it is not known whether this reading is needed, it waits to know once its
            // group rows take more than kMaxHeldUnknown.
            if (!piece.known() && heldBytes() > kMaxHeldUnknown)
                piece.awaitKnown();
            if (piece.dropped()) {
                letGo();
                return { piece.count, 0 }; // a reading before went on past this one: no need to go on
            }
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), end - at));
            const std::size_t n = file.readAt(m_buffer.data(), want, at);
            if (n == 0) {
                endOfFile = true;
                break;
            }
            count(n);
            at += n;
            feedRaw(std::string_view(m_buffer.data(), n), false);
        }
        // The last piece, or the file ended early: this reading finishes the file and settles
        // whatever still waits.
        if (endOfFile || end == FilePiece::kToEnd) {
            if (m_unitSize != 1)
                feedRaw({}, true); // a unit cut off at the end
            m_reader.finish();
            // A false finish() is told to the shared decision, and this reading settles on
            // windows-1252.
            if (!m_decided && !m_validator.finish()) {
                decision.brokenSequenceSeen();
                settle(FileDecoding::Windows1252);
            }
            if (!m_waiting.empty())
                settle(decision.decide(file));
            if (!m_groupIndex.empty())
                flushGroup();
            warnLeftOpen();
            return { piece.count, 0 };
        }
        const std::size_t next = piece.pieceAt(end);
        // Between cards at the piece's end, the next reading starts there. Waiting cards settle
        // and held rows go out before the reset, and the cards begun go out in a mark.
        if (m_reader.endAtCardBoundary()) {
            const PieceResult result { next, m_reader.cardsBegun() };
            if (!m_waiting.empty())
                settle(decision.decide(file));
            if (!m_groupIndex.empty())
                flushGroup();
            m_reader.reset();
            warn(pieceCardsMark(result.cards));
            return result;
        }
        // Not between cards after all: this reading goes on through the next
        // piece, unless the pieces handed over already show it is not needed.
        if (piece.dropped()) {
            letGo();
            return { piece.count, 0 };
        }
        // Says this reading goes on into piece next, and reads on to that piece's end.
        piece.passed(next);
        end = pieceEnd(file, piece, next, *layout);
    }
}

// Counts the room taken, not the rows held, in the group buffer and index; waiting cards are not
// counted.
std::size_t ContactFileReader::heldBytes() const
{
    return m_groupRows.capacity() + m_groupIndex.capacity() * sizeof(m_groupIndex[0]);
}

// For a reading that is not needed: held rows and waiting cards are freed, and none is emitted.
void ContactFileReader::letGo()
{
    m_reader.reset();
    std::string().swap(m_groupRows);
    decltype(m_groupIndex)().swap(m_groupIndex);
    m_groupBytes = 0;
    m_waiting.clear();
    std::string().swap(m_waitingText);
    std::string().swap(m_replay.text);
    m_waitingProperties.clear();
    m_waitingBytes = 0;
}

// The pieces' layout, or nothing when the file must be read whole. A splittable file gets the
// default, and any other file is split only as UTF-16 or UTF-32.
std::optional<PieceLayout> ContactFileReader::pieceLayout(RawFile& file, const PieceFileStart& start)
{
    if (start.splittable)
        return PieceLayout {};
    // UTF-16 or UTF-32, by its mark or its zero bytes, as read() tells them.
    std::vector<char> head(kHeadBytes);
    head.resize(file.readAt(head.data(), head.size(), 0));
    const std::string_view bytes(head.data(), head.size());
    const ByteOrderMark mark = CheckByteOrderMark(bytes.substr(0, 4));
    PieceLayout layout { mark.length, static_cast<unsigned>(codeUnitSize(mark.encoding)),
        mark.encoding == TextEncoding::Utf16BE || mark.encoding == TextEncoding::Utf32BE };
    if (mark.encoding == TextEncoding::Plain) {
        const UnmarkedUnicode unmarked = detectUnmarkedUnicode(bytes);
        layout.unitSize = static_cast<unsigned>(unmarked.unitSize);
        layout.bigEndian = unmarked.bigEndian;
    }
    if (layout.unitSize <= 1)
        return std::nullopt; // 8-bit text with a NUL early on: read whole
    return layout;
}

void ContactFileReader::feedRaw(std::string_view bytes, bool last)
{
    // m_offset counts raw bytes, not decoded ones, so it stays a file offset.
    m_offset += bytes.size();
    if (m_unitSize == 1) {
        // Until the decoding is settled, bytes go through the validator; a broken sequence settles
        // windows-1252 and is told to any shared decision.
        if (!m_decided && !m_validator.feed(bytes)) {
            if (m_share != nullptr)
                m_share->brokenSequenceSeen();
            settle(FileDecoding::Windows1252);
        }
        feedText(bytes);
        return;
    }
    // UTF-16 or UTF-32: whole code units become UTF-8; a unit split between
    // reads waits for the rest of its bytes.
    std::string_view units = bytes;
    // Bytes of a unit cut off by the last read come first.
    if (!m_carry.empty()) {
        m_carry.append(bytes);
        units = m_carry;
    }
    const std::size_t unit = static_cast<std::size_t>(m_unitSize);
    const std::size_t whole = units.size() / unit * unit;
    // Each whole unit writes at most 4 bytes; the 16 spare cover replacements owed to a high
    // surrogate from the last read and those written for last.
    m_utf8.resize(whole / unit * 4 + 16);
    char* out = m_utf8.data();
    const auto* p = reinterpret_cast<const unsigned char*>(units.data());
    const auto* end = p + whole;
    if (unit == 2) {
        // Which byte of a unit is high: 'A' as UTF-16LE is 41 00, so hi is 1.
        const int hi = m_bigEndian ? 0 : 1;
        const int lo = 1 - hi;
        for (; p < end; p += 2) {
#if defined(__SSE2__)
            // Eight ASCII units at a time become eight bytes.
            while (m_highSurrogate == 0 && end - p >= 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                if (m_bigEndian)
                    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
                // A unit is ASCII when none of its bits above the lowest seven is set; all eight
                // units must be ASCII.
                const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
                    break;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
                out += 8;
                p += 16;
            }
            // The fast loop may reach the end, and the unit read below would then pass it.
            if (p == end)
                break;
#endif
            const char32_t u = char32_t(p[hi]) << 8 | p[lo];
            if (u < 0x80 && m_highSurrogate == 0) {
                *out++ = static_cast<char>(u);
                continue;
            }
            // After a high surrogate, a low one makes one character (D83D DE00 makes 1F600); any
            // other unit gives a replacement and is then read on its own.
            if (m_highSurrogate != 0) {
                const char32_t high = m_highSurrogate;
                m_highSurrogate = 0;
                if (u >= 0xDC00 && u <= 0xDFFF) {
                    out = putUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                    continue;
                }
                out = putUtf8(out, kReplacement);
            }
            // A high surrogate waits, across reads too, for the next unit; a lone low surrogate is
            // replaced.
            if (u >= 0xD800 && u <= 0xDBFF)
                m_highSurrogate = u;
            else if (u >= 0xDC00 && u <= 0xDFFF)
                out = putUtf8(out, kReplacement);
            else
                out = putUtf8(out, u);
        }
    } else {
        for (; p < end; p += 4) {
#if defined(__SSE2__)
            // Eight ASCII units at a time become eight bytes.
            const __m128i notAscii = m_bigEndian ? _mm_set1_epi32(static_cast<int>(0x80FFFFFFU))
                                                 : _mm_set1_epi32(static_cast<int>(0xFFFFFF80U));
            while (end - p >= 32) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
                const __m128i high = _mm_and_si128(_mm_or_si128(a, b), notAscii);
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF)
                    break;
                if (m_bigEndian) {
                    a = _mm_srli_epi32(a, 24);
                    b = _mm_srli_epi32(b, 24);
                }
                // Values under 0x80 pass both saturating packs, 32 to 16 to 8 bits.
                const __m128i words = _mm_packs_epi32(a, b);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
                out += 8;
                p += 32;
            }
            if (p == end)
                break;
#endif
            const char32_t u = m_bigEndian ? (char32_t(p[0]) << 24 | char32_t(p[1]) << 16 | char32_t(p[2]) << 8 | p[3])
                                           : (char32_t(p[3]) << 24 | char32_t(p[2]) << 16 | char32_t(p[1]) << 8 | p[0]);
            const bool valid = u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
            out = putUtf8(out, valid ? u : kReplacement);
        }
    }
    // Bytes after the last whole unit, copied before the swap because units may point into
    // m_carry.
    std::string rest(units.substr(whole));
    // At the end, a waiting high surrogate and a cut-off unit each give one replacement, so a
    // UTF-16 text of odd size ends in a replacement.
    if (last) {
        if (m_highSurrogate != 0)
            out = putUtf8(out, kReplacement);
        m_highSurrogate = 0;
        if (!rest.empty())
            out = putUtf8(out, kReplacement);
        rest.clear();
    }
    m_carry.swap(rest);
    feedText(std::string_view(m_utf8.data(), static_cast<std::size_t>(out - m_utf8.data())));
}

void ContactFileReader::feedText(std::string_view bytes)
{
    if (!bytes.empty())
        m_reader.feed(bytes);
}

void ContactFileReader::end()
{
    // The reader finishes first, so cards it closes at the end are among those settle() replays;
    // held rows and the open-card warnings follow.
    m_reader.finish();
    if (!m_decided)
        settle(m_validator.finish() ? FileDecoding::Utf8 : FileDecoding::Windows1252);
    if (!m_groupIndex.empty())
        flushGroup();
    warnLeftOpen();
    m_onRow = nullptr;
    m_onWarning = nullptr;
}

// Said after every card's own warnings. Three never-closed cards, the first of them card 2, give
// one warning naming card 2 and 2 more.
void ContactFileReader::warnLeftOpen()
{
    if (m_cutOff != 0)
        warn(cardReference(m_cutOff, m_markCards) + " is cut off inside a TEL line at the end of the file");
    if (m_neverClosed == 0)
        return;
    std::string text = cardReference(m_firstNeverClosed, m_markCards);
    if (m_neverClosed > 1)
        text += " and " + std::to_string(m_neverClosed - 1) + " more are";
    else
        text += " is";
    warn(text + " never closed (no END:VCARD)");
}

void ContactFileReader::warn(const std::string& text)
{
    if (m_onWarning != nullptr && *m_onWarning)
        (*m_onWarning)(text);
}

void ContactFileReader::notice(Notice notice, std::uint64_t card)
{
    switch (notice) {
    case Notice::NoCard:
        warn((m_markCards ? noCardBeforeMark() : std::string()) + "no card found (no BEGIN:VCARD line)");
        break;
    case Notice::CutOffInTel:
        m_cutOff = card; // told after the cards' own warnings, in warnLeftOpen()
        break;
    case Notice::NeverClosed:
        // Innermost first: the last said is the first in the file.
        ++m_neverClosed;
        // Overwritten each time, so the outermost card, said last, is the one named.
        m_firstNeverClosed = card;
        break;
    case Notice::LineTooLong:
        warnLimit(notice, "line-too-long", card,
            ": a line over " + std::to_string(CardReader::kMaxLineBytes >> 20) + " MB is left out");
        break;
    case Notice::CardTooBig:
        warnLimit(notice, "card-too-big", card,
            ": its lines past " + std::to_string(CardReader::kMaxCardBytes >> 20) + " MB are left out");
        break;
    case Notice::TooDeep:
        warnLimit(notice, "too-deep", card,
            " is nested deeper than " + std::to_string(CardReader::kMaxDepth)
                + " cards: it is left out, with the cards in it");
        break;
    }
}

// One bit per notice, so each limit is warned once: TooDeep, sixth in its list, is bit 0x20.
void ContactFileReader::warnLimit(Notice notice, std::string_view kind, std::uint64_t card, const std::string& what)
{
    const unsigned bit = 1U << static_cast<unsigned>(notice);
    if ((m_limitsWarned & bit) != 0)
        return;
    m_limitsWarned |= bit;
    // Once per file, also when its pieces are read apart.
    warn((m_markCards ? oncePerFileMark(kind) : std::string()) + cardReference(card, m_markCards) + what);
}

// Cards become rows at once when the decoding is known, or when nothing waits and the card is
// ASCII. Any other card waits, which keeps the file's order.
void ContactFileReader::card(RawCard& card)
{
    // Another piece reading may have settled the decoding meanwhile.
    if (!m_decided && m_share != nullptr) {
        if (const std::optional<FileDecoding> known = m_share->known())
            settle(*known);
    }
    if (m_decided) {
        emit(card, m_decoding);
        return;
    }
    if (m_waiting.empty() && card.ascii) {
        emit(card, FileDecoding::Utf8); // the same in either decoding
        return;
    }
    // Waiting cards share one text and one property list; each keeps where its part ends, and
    // offsets stay relative to its own text.
    m_waitingText.append(card.text);
    m_waitingProperties.insert(m_waitingProperties.end(), card.properties.begin(), card.properties.end());
    m_waiting.push_back({ card.number, m_waitingText.size(), m_waitingProperties.size(), card.enclosed });
    m_waitingBytes += card.text.size() + card.properties.size() * sizeof(RawCard::Property) + sizeof(WaitingCard);
    // Under kMaxWaitingBytes, or with no file to look ahead in, cards keep waiting.
    if (m_waitingBytes < kMaxWaitingBytes || m_file == nullptr)
        return;
    if (m_share != nullptr) {
        settle(m_share->decide(*m_file));
        return;
    }
    // Check the rest of the file now, so the waiting cards can go.
    m_ahead.resize(m_buffer.size());
    // A copy of the validator checks the rest of the file from m_offset, leaving the reader's own
    // state as it was; a failing read stops it.
    Utf8Validator validator = m_validator;
    std::uint64_t offset = m_offset;
    for (;;) {
        checkStop();
        const std::size_t n = m_file->readAt(m_ahead.data(), m_ahead.size(), offset);
        if (n == 0 || !validator.feed(std::string_view(m_ahead.data(), n)))
            break;
        offset += n;
    }
    settle(validator.finish() ? FileDecoding::Utf8 : FileDecoding::Windows1252);
}

void ContactFileReader::emit(const RawCard& card, FileDecoding decoding)
{
    // An inner card arrives before the card around it. From an enclosed card on, rows are packed
    // with the builder's rowOrder() at the time they are built, until the outer card's rows join
    // them.
    if (!card.enclosed && m_groupIndex.empty()) {
        m_builder.build(card, decoding, *m_onRow);
    } else {
        const RowHandler keep = [this](const ContactRow& row) {
            m_groupIndex.emplace_back(m_builder.rowOrder(), m_groupRows.size());
            packRow(m_groupRows, row);
            m_groupBytes = m_groupRows.size() + m_groupIndex.size() * sizeof m_groupIndex.front();
        };
        m_builder.build(card, decoding, keep);
        // The group goes out once a card not enclosed has come, or early past kMaxCardBytes,
        // sorted only within itself.
        if (!card.enclosed || m_groupBytes > CardReader::kMaxCardBytes)
            flushGroup();
    }
    if (m_unknownCharset.empty() && !m_builder.unknownCharset().empty()) {
        m_unknownCharset = m_builder.unknownCharset();
        // Once per file, also when its pieces are read apart.
        warn((m_markCards ? oncePerFileMark("charset") : std::string()) + cardReference(card.number, m_markCards)
            + ": unknown charset '" + m_unknownCharset + "'; its values are read without it");
    }
}

// Rows go out by order, with the packed offset breaking ties; m_groupRow is refilled for each.
void ContactFileReader::flushGroup()
{
    std::sort(m_groupIndex.begin(), m_groupIndex.end()); // the orders differ
    for (const auto& [order, at] : m_groupIndex) {
        unpackRow(m_groupRows.data() + at, m_groupRow);
        (*m_onRow)(m_groupRow);
    }
    m_groupRows.clear();
    m_groupIndex.clear();
    m_groupBytes = 0;
}

// Replays the waiting cards in order through m_replay. Each slice runs from the end of the card
// before to its own end, so ends 10 and 25 give text 0 to 10 and 10 to 25.
void ContactFileReader::settle(FileDecoding decoding)
{
    // Set before the replay, so cards that come after it go straight to emit().
    m_decided = true;
    m_decoding = decoding;
    std::size_t text = 0;
    std::size_t properties = 0;
    for (const WaitingCard& waiting : m_waiting) {
        m_replay.number = waiting.number;
        m_replay.enclosed = waiting.enclosed;
        m_replay.text.assign(m_waitingText, text, waiting.textEnd - text);
        m_replay.properties.assign(m_waitingProperties.begin() + static_cast<std::ptrdiff_t>(properties),
            m_waitingProperties.begin() + static_cast<std::ptrdiff_t>(waiting.propertiesEnd));
        text = waiting.textEnd;
        properties = waiting.propertiesEnd;
        emit(m_replay, decoding);
    }
    m_waiting.clear();
    m_waitingText.clear();
    m_waitingProperties.clear();
    m_waitingBytes = 0;
}

} // namespace qv::contacts
