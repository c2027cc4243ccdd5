#pragma once

#include "contacts/ContactStore.h"
#include "extract/OrderedExtraction.h"
#include "rewrite/ChosenRegions.h"
#include "rewrite/FileRewrite.h"
#include "rewrite/NumberDecision.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The review of the rewrite over rows already read: what the rewrite does
// with each row's number, decided again (after a change of region or of the
// regions chosen for cards) from the rows and a few bytes a card, without
// reading the files again.
namespace qv::rewrite {

// What each card read says of its country (its address and its international
// numbers; see CardEvidenceBuilder), by the store's file number and card
// number. Cards that say nothing take no room; the others 24 bytes.
class CardEvidenceTable {
public:
    // Cards come mostly in order; one out of order is put in its place.
    void add(std::uint32_t file, std::uint64_t card, std::string_view address, std::string_view cardNumbers);
    // The card's evidence, with `chosen` as the user's choice.
    CardEvidence evidence(std::uint32_t file, std::uint64_t card, std::string chosen = {}) const;
    void clear() { std::vector<Entry>().swap(m_entries); }
    std::size_t size() const { return m_entries.size(); }
    // Takes the entries of another table, their file numbers raised by fileBase.
    void append(const CardEvidenceTable& other, std::uint32_t fileBase = 0);

private:
    using Region = std::array<char, 3>; // NUL-padded
    struct Entry {
        std::uint64_t card;
        std::uint32_t file;
        Region address;
        Region numbers;
    };
    static bool before(const Entry& a, std::uint32_t file, std::uint64_t card)
    {
        return a.file < file || (a.file == file && a.card < card);
    }
    static Region pack(std::string_view region);
    static std::string unpack(const Region& region);
    std::vector<Entry> m_entries; // by file, then card
};

// Workers for readInOrder that read cards as contacts mode does
// (the same rows: numbers read in `region`) and also carry each card's
// evidence, for decodeReviewRecords. With several jobs a big file is read in
// pieces, as the companion reads it; the warnings (no card, cards never
// closed, an unknown charset, a limit that left something out) are those of
// reading each file whole. Once stop (when given) turns true, the workers
// throw ReadingStopped within a buffer's reading.
WorkerFactory reviewWorkers(const std::string& region, const std::atomic<bool>* stop = nullptr);

// Appends the rows of reviewWorkers' records to store as rows of file number
// `file`, and the cards' evidence to cards, their card numbers moved on by
// cardsBefore (as OrderedCallbacks::onRows tells it).
void decodeReviewRecords(std::string_view records, std::uint32_t file, contacts::ContactStore& store,
    CardEvidenceTable& cards, std::uint64_t cardsBefore = 0);

// How the rows are decided: the rewrite's options, and whether a row's
// number, kind, validity and country are those of the card's decision
// (perCard) or of the number read in the region alone.
struct ReviewOptions {
    std::string region; // the default region
    RewriteFormat format = RewriteFormat::International;
    bool reformat = false;
    bool perCard = true;

    bool operator==(const ReviewOptions&) const = default;
};

// What the rewrite does with one row (status), and the region its number is
// shown to belong to with where that came from: the decision's with
// ReviewOptions::perCard, else the region it was read in (Default) or its own
// (Written). Five bytes a row.
struct RowReview {
    Status status = Status::Empty;
    RegionSource source = RegionSource::None;
    std::array<char, 3> region {}; // NUL-padded

    std::string_view regionText() const
    {
        std::size_t n = 0;
        while (n < region.size() && region[n] != '\0')
            ++n;
        return { region.data(), n };
    }
};

// The store's row's change as the view filters it.
contacts::ContactStore::Change changeOf(Status status);

// The Country column: the region with where it came from, "DE (address)",
// "FR (card's numbers)", "US (default)", "CH (chosen)", "DE (written)"; ""
// for none.
std::string countryText(const RowReview& review);

// The rows' context for deciding them: the files' names (the store's file
// numbers index it; the chosen regions name files so), the cards' evidence
// and the regions chosen for cards (nullptr: none).
struct ReviewSource {
    const contacts::ContactStore& store;
    const std::vector<std::string>& files;
    const CardEvidenceTable& cards;
    const ChosenRegions* chosen = nullptr;

    CardEvidence evidence(std::size_t row) const;
};

// Decides every row of source.store as the rewrite decides its number
// (NumberDecider, the card's evidence, the region chosen for it first):
// `to` gets the rows in the same order, each with its change (and, with
// perCard, its e164, validity, kind and extension from the decision; without,
// read in options.region), and reviews one RowReview a row. Runs on up to
// `threads` threads. Returns false, with to and reviews incomplete, when stop
// turns true. decided: the reviews of the store's first rows, already decided
// under these options and choices (rows read since were added): those rows
// are taken as they stand, only the others are decided.
bool reviewRows(const ReviewSource& source, const ReviewOptions& options, contacts::ContactStore& to,
    std::vector<RowReview>& reviews, const std::atomic<bool>* stop = nullptr, unsigned threads = 1,
    std::span<const RowReview> decided = {});

// Decides single rows again, for what the table shows of them and for the
// change log. One decider serves one thread.
class RowDecider {
public:
    explicit RowDecider(const ReviewOptions& options);

    // The rewrite's decision of the row's number.
    Decision decide(const ReviewSource& source, std::size_t row);
    // The row as a TEL entry of the change log (its value as written and as
    // rewritten: "" when left as written).
    TelEntry entry(const ReviewSource& source, std::size_t row);
    // The value as the rewrite writes it; "" when it is left as written.
    std::string newText(const ReviewSource& source, std::size_t row);

private:
    NumberDecider m_decider;
};

// The text of a review column (New, Status, Country of contacts::ViewColumn)
// of a row: "" for a row not decided yet (reviews holds fewer rows) and for
// other columns.
std::string reviewCellText(RowDecider& decider, const ReviewSource& source, const std::vector<RowReview>& reviews,
    std::uint32_t row, int column);

// Appends the change log of the rows (indexes into source.store), in their
// order, as the companion's --changes writes it: its header, then a row each
// (csv, RFC 4180, or with excel guarded for spreadsheets and after a UTF-8
// mark). Stops early, with false, when stop turns true.
bool appendChangeLog(std::string& out, const ReviewSource& source, const std::vector<std::uint32_t>& rows,
    const ReviewOptions& options, bool excel, const std::atomic<bool>* stop = nullptr);
// The change log's start (mark and header), and then its rows, a part at a time.
void appendChangeHead(std::string& out, bool excel);
void appendChangeRows(
    std::string& out, RowDecider& decider, const ReviewSource& source, std::span<const std::uint32_t> rows, bool excel);

} // namespace qv::rewrite
