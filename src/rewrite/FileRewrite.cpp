/*
 * Rewrites a contact file's phone numbers as the file streams through. rewrite() reads pieces
 * through a ReadAt callback and finds the text layout from the head. It decodes UTF-16 or UTF-32
 * to UTF-8 and feeds the text to the card reader, which calls back card(), entry() and notice().
 * Text stays in m_held, whose first unwritten byte is at text offset m_heldBegin, until the
 * outermost card around it ends. card() decides each TEL value and queues patches; finishGroup()
 * writes the group, hands changed groups to m_proof and reports entries. Output goes to the Output
 * callback in chunks of at least 1 MiB, apart from the last.
 */
#include "rewrite/FileRewrite.h"

#include "contacts/TextDecoding.h"
#include "foundation/UnitDecoder.h"
#include "rewrite/EvidenceReading.h"

#include <algorithm>

namespace qv::rewrite {

namespace {

// Output is handed on once it reaches this many bytes, and a held buffer grown past it is released
// after a run.
constexpr std::size_t kOutputChunk = std::size_t { 1 } << 20;

} // namespace

FileRewriter::FileRewriter(NumberDecider& decider, std::size_t bufferSize)
    : m_phones(std::string(), false)
    , m_rows(m_phones)
    , m_patcher(decider, m_rows)
    , m_proof(m_patcher)
    , m_reader(*this)
    , m_buffer(std::max<std::size_t>(bufferSize, 64))
{
    m_reader.keepAddresses(true);
}

RewriteResult FileRewriter::rewriteBytes(std::string_view bytes, const std::vector<std::size_t>& pieceSizes,
    const Output& out, const EntryHandler& onEntry, const ChosenRegion& chosen)
{
    std::size_t next = 0;
    const ReadAt read = [&](char* buffer, std::size_t size, std::uint64_t offset) -> std::size_t {
        if (offset >= bytes.size())
            return 0;
        // Each read is capped by the next entry of pieceSizes in turn, with 0 counting as 1:
        // pieceSizes {3, 0} gives reads of 3, 1, 3, 1 bytes, so text in memory can be read in
        // short pieces.
        std::size_t n = std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(offset));
        if (!pieceSizes.empty()) {
            n = std::min(n, std::max<std::size_t>(pieceSizes[next], 1));
            next = (next + 1) % pieceSizes.size();
        }
        std::copy_n(bytes.data() + offset, n, buffer);
        return n;
    };
    return rewrite(read, out, onEntry, chosen);
}

// Whether the code units from `from` on decode to UTF-8 and back unchanged.
bool FileRewriter::losslessUnits(const ReadAt& read, std::uint64_t from)
{
    UnitDecoder decoder(m_encoding.unitSize, m_encoding.bigEndian);
    // The loop runs over the whole rest of the file before anything is written and stops at the
    // first loss; m_buffer is reused, so the head bytes in it are overwritten.
    for (std::uint64_t at = from;;) {
        const std::size_t n = read(m_buffer.data(), m_buffer.size(), at);
        if (n == 0)
            break;
        at += n;
        decoder.check(std::string_view(m_buffer.data(), n));
        if (!decoder.lossless())
            return false;
    }
    m_text.clear();
    // finish() reports a unit cut off at the end; the text it yields is not kept.
    decoder.finish(m_text);
    return decoder.lossless();
}

RewriteResult FileRewriter::rewrite(
    const ReadAt& read, const Output& out, const EntryHandler& onEntry, const ChosenRegion& chosen)
{
    m_out = &out;
    m_onEntry = &onEntry;
    m_chosen = &chosen;
    // All per-run state is reset, so one rewriter can take file after file.
    m_result = RewriteResult();
    m_reader.reset();
    m_proof.reset();
    m_held.clear();
    m_heldFrom = 0;
    m_heldBegin = 0;
    m_patches.clear();
    m_entries.clear();
    m_groupNote.clear();
    m_groupCards = 0;
    m_unclosed.clear();
    m_output.clear();
    m_copyOnly = false;
    m_groupChanged = false;
    m_readingBack = false;
    m_finishing = false;
    struct Forget {
        FileRewriter& r;
        // On any return, including by exception, the callback pointers are cleared and a held
        // buffer grown past 1 MiB is released.
        ~Forget()
        {
            r.m_out = nullptr;
            r.m_onEntry = nullptr;
            r.m_chosen = nullptr;
            if (r.m_held.capacity() > kOutputChunk)
                std::string().swap(r.m_held);
        }
    } forget { *this };

    std::size_t got = 0;
    // Reads may return fewer bytes than asked, so the head is read until kTextHeadBytes, or the
    // buffer's size, are in or the input ends.
    while (got < contacts::kTextHeadBytes) {
        const std::size_t n
            = read(m_buffer.data() + got, std::min(m_buffer.size(), contacts::kTextHeadBytes) - got, got);
        if (n == 0)
            break;
        got += n;
    }
    m_encoding = contacts::detectTextLayout(std::string_view(m_buffer.data(), got));
    // The mark is copied as it stands; the text after it is read.
    m_output.append(m_buffer.data(), m_encoding.markLength);
    if (m_diff != nullptr)
        m_diff->reset(m_encoding.unitSize > 1);
    // When the units cannot be decoded without loss, the file's bytes are copied as read, yet the
    // text is still fed to the reader, so each TEL still gets an entry carrying this note.
    if (m_encoding.unitSize > 1 && !losslessUnits(read, m_encoding.markLength)) {
        m_copyOnly = true;
        m_groupNote = "the file's text cannot be read without loss; left as written";
        m_result.note = m_groupNote;
    }
    UnitDecoder decoder(m_encoding.unitSize, m_encoding.bigEndian);
    std::uint64_t at = m_encoding.markLength;
    for (;;) {
        const std::size_t n = read(m_buffer.data(), m_buffer.size(), at);
        if (n == 0)
            break;
        at += n;
        const std::string_view bytes(m_buffer.data(), n);
        if (m_copyOnly) {
            m_output.append(bytes);
            flushOutput(false);
        }
        if (m_encoding.unitSize == 1) {
            feedText(bytes);
        } else {
            m_text.clear();
            decoder.decode(bytes, m_text);
            feedText(m_text);
        }
    }
    if (m_encoding.unitSize > 1) {
        m_text.clear();
        decoder.finish(m_text);
        feedText(m_text);
    }
    // With m_finishing set, a group that ends inside m_reader.finish() is read back to the end of
    // the input.
    m_finishing = true;
    m_reader.finish();
    // Whatever is still held goes out here, including a trailing line kept in case it opened a
    // card.
    emitHeld(m_heldBegin + held().size());
    if (!m_proof.finish()) {
        m_result.proven = false;
        m_result.failure = m_proof.failure();
    }
    flushOutput(true);
    // The count includes the byte-order mark and every byte read.
    m_result.bytesRead = at;
    return m_result;
}

void FileRewriter::feedText(std::string_view text)
{
    if (text.empty())
        return;
    // What was written goes once per piece read, not once per card.
    m_held.erase(0, m_heldFrom);
    m_heldFrom = 0;
    m_held.append(text);
    // The reader may call card(), entry() and notice() during feed(), and card() patches from
    // held().
    m_reader.feed(text);
    // Outside a card, or once the group has a note (given up, or the file is copy-only), the held
    // text goes out at once.
    if (!m_reader.insideCard() || !m_groupNote.empty()) {
        // A line that may yet open a card stays held: should that card
        // change, its group is read back from its BEGIN line on.
        std::uint64_t end = m_heldBegin + held().size();
        // When a piece ends inside a line that may be a BEGIN line, text up to lineStart() goes
        // out and that line stays held.
        if (m_groupNote.empty() && m_reader.lineMayOpenCard())
            end = std::min(end, m_reader.lineStart());
        emitHeld(end);
    } else if (held().size() > kMaxHeldBytes) {
        // Once this note is set, the rest of the group streams out through the branch above.
        giveUpGroup("the card is too large to rewrite; left as written");
        emitHeld(m_heldBegin + held().size());
    }
}

// The cards read and not yet written are written as they are.
void FileRewriter::giveUpGroup(const std::string& note)
{
    m_groupNote = note;
    m_groupChanged = false;
    m_patches.clear();
    for (auto& [at, entry] : m_entries) {
        if (entry.decision.status == Status::Changed) {
            // A change already decided but not yet written is undone. Every Invalid entry of the
            // group, the undone ones among them, gets the note.
            entry.decision = Decision();
            entry.decision.status = Status::Invalid;
            entry.now.clear();
        }
        if (entry.decision.status == Status::Invalid)
            entry.decision.note = note;
    }
    std::deque<ExpectedCard>& waiting = m_proof.waiting();
    // The group's expected cards are the last m_groupCards in the proof's queue, and each is
    // reverted; min guards a count above the queue's size.
    for (std::size_t i = waiting.size() - std::min(waiting.size(), m_groupCards); i < waiting.size(); ++i)
        waiting[i].revert();
}

void FileRewriter::notice(Notice notice, std::uint64_t card)
{
    // card() gives such a card the cut-off note, so none of its TEL values is patched.
    if (notice == Notice::NeverClosed || notice == Notice::CutOffInTel)
        m_unclosed.insert(card);
}

void FileRewriter::entry(std::uint64_t at, TelEntry entry)
{
    m_entries.emplace_back(at, std::move(entry));
}

void FileRewriter::card(contacts::RawCard& card)
{
    using contacts::FileDecoding;
    using contacts::RawCard;
    // Decoded units are already UTF-8; an 8-bit card is read as UTF-8 when it is ASCII or valid
    // UTF-8, and as windows-1252 otherwise, card by card.
    const FileDecoding decoding = m_encoding.unitSize > 1 || card.ascii || contacts::isValidUtf8(card.text)
        ? FileDecoding::Utf8
        : FileDecoding::Windows1252;
    const std::string chosen = *m_chosen ? (*m_chosen)(card.number) : std::string();
    // Only numbers written without '+' are decided by the card's evidence:
    // a card with none of them needs none.
    bool hasTel = false;
    bool national = false;
    for (const RawCard::Property& p : card.properties) {
        if (p.kind != RawCard::Kind::Tel)
            continue;
        hasTel = true;
        // Lines are parsed only until one national number turns up; hasTel is still set by every
        // TEL.
        if (!national && contacts::parsePropertyLine(card.line(p), m_property)) {
            m_patcher.valueText(m_property, decoding, m_scratch);
            const std::string_view number
                = contacts::trimUnicode(splitTelText(m_scratch, m_property.uriValue()).number);
            national = !number.empty() && number.front() != '+';
        }
    }
    m_evidence.clear();
    if (national) {
        for (const RawCard::Property& p : card.properties)
            readEvidence(card, p, decoding, m_patcher, m_evidence, m_property, m_scratch);
    }
    std::string note = m_groupNote;
    if (note.empty() && m_unclosed.count(card.number) != 0)
        note = "the card is cut off at the end of the file; left as written";
    auto writable = [&](const RawCard::Property& p) {
        // A property is patched only when no note applies and all its bytes are still held; bytes
        // already written cannot change.
        return p.kind == RawCard::Kind::Tel && note.empty() && p.begin >= m_heldBegin
            && p.end <= m_heldBegin + held().size();
    };
    auto decide = [&](std::size_t i, const CardEvidence& evidence) {
        const RawCard::Property& p = card.properties[i];
        const std::string_view raw
            = held().substr(static_cast<std::size_t>(p.begin - m_heldBegin), static_cast<std::size_t>(p.end - p.begin));
        m_decided[i] = m_patcher.patch(card.line(p), raw, decoding, evidence);
    };
    CardEvidence evidence = m_evidence.evidence(chosen);
    m_decided.assign(card.properties.size(), TelPatch());
    std::vector<bool> counted(card.properties.size(), false);
    for (std::size_t i = 0; i < card.properties.size(); ++i) {
        if (writable(card.properties[i]))
            decide(i, evidence);
    }
    // A number rewritten with its country code is one of the card's
    // international numbers the next time the card is read: it counts now,
    // and the numbers it may decide are decided again, so that a second run
    // finds nothing more to change.
    while (national) {
        bool grew = false;
        for (std::size_t i = 0; i < m_decided.size(); ++i) {
            if (m_decided[i].decision.status == Status::Changed && !counted[i]) {
                counted[i] = true;
                grew = true;
                // The proof holds the file to the new value reading as this number.
                m_evidence.addValidNumber(m_decided[i].decision.e164);
            }
        }
        const CardEvidence next = m_evidence.evidence(chosen);
        if (!grew || (next.address == evidence.address && next.cardNumbers == evidence.cardNumbers))
            break;
        evidence = next;
        for (std::size_t i = 0; i < m_decided.size(); ++i) {
            // Values already Changed are kept; only the others are decided again with the grown
            // evidence.
            if (writable(card.properties[i]) && m_decided[i].decision.status != Status::Changed)
                decide(i, evidence);
        }
    }

    // The proof reads a card back only in a group that holds a change: this
    // card's, or that of a card around it or in it.
    bool changes = false;
    for (std::size_t i = 0; i < card.properties.size(); ++i)
        changes = changes || (writable(card.properties[i]) && m_decided[i].decision.status == Status::Changed);
    // Enclosed cards are always expected, since their outer card may still change; an outer card
    // is expected when it or a card inside it changed.
    const bool readBack = changes || card.enclosed || m_groupChanged;
    ExpectedCard expected;
    if (readBack) {
        expected.number = card.number;
        expected.enclosed = card.enclosed;
        expected.decoding = decoding;
        expected.evidence = evidence;
        for (const RawCard::Property& p : card.properties) {
            expected.kinds.push_back(p.kind);
            expected.lines.emplace_back(card.line(p));
        }
    }
    // The name and type columns are read only for a change log.
    const bool logged = static_cast<bool>(*m_onEntry);
    std::string name;
    if (hasTel && logged)
        name = m_rows.nameOf(card, decoding);
    for (std::size_t i = 0; i < card.properties.size(); ++i) {
        const RawCard::Property& p = card.properties[i];
        if (p.kind != RawCard::Kind::Tel)
            continue;
        TelEntry tel;
        tel.card = card.number;
        tel.name = name;
        const std::string_view line = card.line(p);
        if (logged && contacts::parsePropertyLine(line, m_property))
            m_rows.typeOf(m_property, decoding, tel.type);
        // A TEL that cannot be patched is logged as Invalid, with the card's note or, when none
        // applies, the too-large note.
        if (!writable(p)) {
            if (logged && contacts::parsePropertyLine(line, m_property))
                m_patcher.valueText(m_property, decoding, tel.old);
            tel.decision.status = Status::Invalid;
            tel.decision.note = note.empty() ? "the card is too large to rewrite; left as written" : note;
            entry(p.begin, std::move(tel));
            continue;
        }
        TelPatch& patch = m_decided[i];
        tel.old = std::move(patch.written);
        tel.decision = std::move(patch.decision);
        if (tel.decision.status == Status::Changed) {
            tel.now = patch.newValue;
            // The change keeps the line as read, and the expected line becomes the patched one, so
            // the read-back is held to the new text.
            expected.changes.push_back({ i, expected.lines[i], std::move(patch.newValue), patch.numberAt,
                patch.numberLength, tel.decision.e164 });
            expected.lines[i] = std::move(patch.newLogical);
            m_patches.push_back({ p.begin, p.end, std::move(patch.newRaw) });
        }
        entry(p.begin, std::move(tel));
    }
    m_groupChanged = m_groupChanged || changes;
    if (readBack) {
        m_proof.expect(std::move(expected));
        // giveUpGroup() uses this count to find the group's expected cards.
        ++m_groupCards;
    }
    // Only the outermost card ends a group; the cards inside it wait for it.
    if (!card.enclosed)
        finishGroup(card);
}

// The outermost open card has ended: its bytes and those before go out, and
// the group's bytes are read back when it holds a change (see RewriteProof).
void FileRewriter::finishGroup(const contacts::RawCard& outer)
{
    if (m_groupChanged) {
        // Text before the outer card goes out first, outside the read-back, so the proof is fed
        // exactly the group's patched bytes.
        emitHeld(outer.begin);
        m_proof.startGroup(outer.number);
        m_readingBack = true;
        emitHeld(outer.end);
        // At the end of the input the group is read back to its end, as the
        // input was; otherwise it ends with its END line's line end.
        if (!m_finishing) {
            m_readingBack = false;
            const std::string_view after = held();
            std::size_t lineEnd = 0;
            // The END line's CRLF, CR or LF goes to the proof when it is already held; otherwise
            // an empty line end is passed.
            if (!after.empty() && (after[0] == '\r' || after[0] == '\n'))
                lineEnd = after.starts_with("\r\n") ? 2 : 1;
            m_proof.endGroup(after.substr(0, lineEnd));
        }
    } else {
        emitHeld(outer.end);
        m_proof.dropGroup();
    }
    // Entries arrive as cards end, inner cards first; a stable sort by offset gives file order.
    std::stable_sort(
        m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, tel] : m_entries) {
        ++m_result.statuses[static_cast<std::size_t>(tel.decision.status)];
        if (*m_onEntry)
            (*m_onEntry)(tel);
    }
    m_entries.clear();
    m_groupCards = 0;
    m_groupChanged = false;
    // A copy-only file keeps its note on every group.
    m_groupNote = m_copyOnly ? m_result.note : std::string();
}

// Writes the text held up to `end`, with the patches that lie in it.
void FileRewriter::emitHeld(std::uint64_t end)
{
    end = std::min<std::uint64_t>(end, m_heldBegin + held().size());
    if (end <= m_heldBegin)
        return;
    std::sort(m_patches.begin(), m_patches.end(), [](const Patch& a, const Patch& b) { return a.begin < b.begin; });
    std::uint64_t at = m_heldBegin;
    std::size_t used = 0;
    for (const Patch& patch : m_patches) {
        // Patches go out in offset order, and one reaching past end waits. Example: with held text
        // from 100, patches [120,130) and [150,160) and end 140, the bytes 100 to 120, the first
        // patch and 130 to 140 go out, and the second patch waits.
        if (patch.end > end || patch.begin < at)
            break;
        const std::string_view before
            = held().substr(static_cast<std::size_t>(at - m_heldBegin), static_cast<std::size_t>(patch.begin - at));
        emit(before);
        emit(patch.bytes);
        if (m_diff != nullptr) {
            m_diff->same(before);
            m_diff->changed(held().substr(static_cast<std::size_t>(patch.begin - m_heldBegin),
                                static_cast<std::size_t>(patch.end - patch.begin)),
                patch.bytes);
        }
        m_result.changed = true;
        at = patch.end;
        ++used;
    }
    const std::string_view rest
        = held().substr(static_cast<std::size_t>(at - m_heldBegin), static_cast<std::size_t>(end - at));
    emit(rest);
    if (m_diff != nullptr)
        m_diff->same(rest);
    m_patches.erase(m_patches.begin(), m_patches.begin() + static_cast<std::ptrdiff_t>(used));
    // held() now starts at end.
    m_heldFrom += static_cast<std::size_t>(end - m_heldBegin);
    m_heldBegin = end;
}

void FileRewriter::emit(std::string_view text)
{
    if (text.empty())
        return;
    // The proof sees the decoded text, not the re-encoded units.
    if (m_readingBack)
        m_proof.feed(text);
    if (m_copyOnly)
        return; // the file's own bytes went out as they were read
    if (m_encoding.unitSize == 1)
        m_output.append(text);
    else
        encodeUnits(text, m_encoding, m_output);
    flushOutput(false);
}

void FileRewriter::flushOutput(bool all)
{
    // Below one chunk, nothing goes out unless all is asked.
    if (m_output.empty() || (!all && m_output.size() < kOutputChunk))
        return;
    (*m_out)(m_output);
    m_output.clear();
}

} // namespace qv::rewrite
