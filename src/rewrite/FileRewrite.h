#pragma once

#include "contacts/CardReader.h"
#include "contacts/ContactRows.h"
#include "contacts/PhoneNormaliser.h"
#include "rewrite/FileDiff.h"
#include "rewrite/FileEncoding.h"
#include "rewrite/NumberDecision.h"
#include "rewrite/RewriteProof.h"
#include "rewrite/ValuePatch.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::rewrite {

// One TEL entry of the file and what became of it.
struct TelEntry {
    std::uint64_t card = 0;
    std::string name;
    std::string type;
    std::string old; // the value as written, decoded
    std::string now; // the value as rewritten; "" unless changed
    Decision decision;
};

struct RewriteResult {
    bool changed = false; // some number was rewritten
    bool proven = true; // the written bytes read back as intended
    std::string failure; // why not
    std::string note; // why the file was copied as it is, if it was
    std::array<std::uint64_t, 6> statuses {}; // entries by Status
    std::uint64_t bytesRead = 0;
};

// Rewrites one file at a time: its bytes are copied through and only the TEL
// values that change are replaced, each card once its END shows its evidence
// complete (a card holds at most kMaxHeldBytes in memory: a larger one is
// copied as it is, its numbers `invalid`). What is written is proven as it
// goes (see RewriteProof: the groups of cards holding a change are read back,
// every other byte is the input's own); the caller keeps the output only when
// the result is proven. A UTF-16 or UTF-32 file that UTF-8 cannot carry without
// loss is copied as it is, its numbers `invalid`.
class FileRewriter final : private contacts::CardSink {
public:
    using ReadAt = std::function<std::size_t(char* buffer, std::size_t size, std::uint64_t offset)>;
    using Output = std::function<void(std::string_view bytes)>;
    using EntryHandler = std::function<void(const TelEntry& entry)>;
    // The region the user chose for a card ("" none).
    using ChosenRegion = std::function<std::string(std::uint64_t card)>;

    static constexpr std::size_t kMaxHeldBytes = std::size_t { 16 } << 20;

    explicit FileRewriter(NumberDecider& decider, std::size_t bufferSize = std::size_t { 256 } * 1024);

    // Reads the bytes through read (from offset 0 on, until it gives 0),
    // hands the rewritten bytes to out and each TEL entry, in file order, to
    // onEntry. Throws what read and out throw.
    RewriteResult rewrite(
        const ReadAt& read, const Output& out, const EntryHandler& onEntry = {}, const ChosenRegion& chosen = {});

    // Also passes the text through `diff` (nullptr: none), reset at each file.
    void setDiff(FileDiff* diff) { m_diff = diff; }

    // The same over bytes in memory, read in pieces of the given sizes (cycled).
    RewriteResult rewriteBytes(std::string_view bytes, const std::vector<std::size_t>& pieceSizes, const Output& out,
        const EntryHandler& onEntry = {}, const ChosenRegion& chosen = {});

private:
    struct Patch {
        std::uint64_t begin;
        std::uint64_t end;
        std::string bytes;
    };

    void card(contacts::RawCard& card) override;
    void notice(Notice notice, std::uint64_t card) override;
    void feedText(std::string_view text);
    void finishGroup(const contacts::RawCard& outer);
    void emit(std::string_view text);
    void emitHeld(std::uint64_t end);
    void giveUpGroup(const std::string& note);
    void flushOutput(bool all);
    void entry(std::uint64_t at, TelEntry entry);
    bool losslessUnits(const ReadAt& read, std::uint64_t from);

    contacts::PhoneNormaliser m_phones;
    contacts::RowBuilder m_rows;
    ValuePatcher m_patcher;
    RewriteProof m_proof;
    contacts::CardReader m_reader;
    CardEvidenceBuilder m_evidence;
    contacts::PropertyLine m_property;
    std::vector<char> m_buffer;

    FileDiff* m_diff = nullptr;
    // For the file being rewritten.
    const Output* m_out = nullptr;
    const EntryHandler* m_onEntry = nullptr;
    const ChosenRegion* m_chosen = nullptr;
    RewriteResult m_result;
    FileEncoding m_encoding;
    bool m_copyOnly = false; // the bytes go out as they are read
    // Text read, of which the first m_heldFrom bytes are written; the rest
    // stands at m_heldBegin in the text.
    std::string m_held;
    std::size_t m_heldFrom = 0;
    std::uint64_t m_heldBegin = 0;
    std::string_view held() const { return std::string_view(m_held).substr(m_heldFrom); }
    std::vector<Patch> m_patches; // of the cards read and not yet written
    std::vector<std::pair<std::uint64_t, TelEntry>> m_entries; // likewise, by position
    std::size_t m_groupCards = 0; // cards of the open group expected by the proof
    bool m_groupChanged = false; // a card of the open group has a change
    bool m_readingBack = false; // the bytes written go to the proof
    bool m_finishing = false; // the input has ended
    std::string m_groupNote; // the open cards' numbers are left as written, for this reason
    std::set<std::uint64_t> m_unclosed; // cards the input left open
    std::string m_text; // decoded code units
    std::string m_output; // written bytes waiting to go out
    std::string m_scratch;
    std::vector<TelPatch> m_decided; // of the card's lines, by index
};

} // namespace qv::rewrite
