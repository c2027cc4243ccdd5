/*
 * Reads contact files into a tagged record stream and decides every stored row again from that
 * stream without rereading the files. ReviewWorker writes each row as a 'R' record and, through
 * EvidenceRows, each card's evidence as an 'E' record just before the card's first row.
 * decodeReviewRecords turns the stream back into a ContactStore and a CardEvidenceTable.
 * reviewRows then runs decideValue over the rows, in parallel ranges joined in order, giving one
 * RowReview a row. RowDecider repeats the same decision for single rows, for the view's cells and
 * for the change log, with ReviewSource supplying the store, the file names, the evidence and the
 * chosen regions.
 */
#include "rewrite/CardReview.h"

#include "contacts/ContactFileReader.h"
#include "contacts/ContactOutput.h"
#include "contacts/ContactView.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/RowRecords.h"
#include "contacts/SharedFileDecision.h"
#include "foundation/ParallelParts.h"
#include "rewrite/CardRegionRows.h"
#include "rewrite/ChangeLog.h"
#include "rewrite/NumberFacts.h"
#include "rewrite/ValuePatch.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qv::rewrite {

namespace {

using contacts::ContactRow;
using contacts::ContactStore;

// The records of reviewWorkers: a tag, then a card's evidence (its number and
// two regions of 3 bytes) or a row as contacts::appendRowRecord writes it.
constexpr char kEvidence = 'E';
constexpr char kRow = 'R';

// Always writes exactly 3 bytes: a longer region is cut and a shorter one is NUL-padded, so "DE"
// goes out as 'D','E','\0'; this fixed width lets decodeReviewRecords check an evidence record's
// size before reading it.
void putRegion(std::string& out, std::string_view region)
{
    char bytes[3] = {};
    std::memcpy(bytes, region.data(), std::min(region.size(), sizeof bytes));
    out.append(bytes, sizeof bytes);
}

// Inverse of putRegion: consumes up to 3 bytes from the front of `in` and returns them cut at the
// first NUL, so 'D','E','\0' gives "DE" and three NULs give "". The result points into `in`'s
// buffer.
std::string_view takeRegion(std::string_view& in)
{
    std::string_view region = in.substr(0, std::min<std::size_t>(3, in.size()));
    in.remove_prefix(region.size());
    const std::size_t end = region.find('\0');
    return end == std::string_view::npos ? region : region.substr(0, end);
}

// Reads rows as the store's workers do, gathering each card's evidence on the
// way; the evidence of a card goes out before its first row.
class EvidenceRows final : public contacts::CardRegions {
public:
    explicit EvidenceRows(const std::string& region)
        : m_phones(region, true)
    {
    }

    // Resets the builder and the ready flag, so evidence gathered afterwards starts empty and the
    // next decide emits it again.
    void clear() override
    {
        m_builder.clear();
        m_ready = false;
    }
    void addressCountry(std::string_view country) override { m_builder.addAddressCountry(country); }
    void addressCountryCode(std::string_view code) override { m_builder.addAddressCountryCode(code); }
    void number(std::string_view number) override { m_builder.addNumber(number); }
    void decide(std::string_view, ContactRow& row) override
    {
        // Only the first decide after a clear emits evidence; the card's later rows only read
        // their number.
        if (!m_ready) {
            m_ready = true;
            const CardEvidence evidence = m_builder.evidence();
            // A card with neither an address region nor a card-number region writes no record, as
            // CardEvidenceTable::add keeps no entry for such a card. With no output set, nothing
            // is written, but the flag is still set.
            if ((!evidence.address.empty() || !evidence.cardNumbers.empty()) && m_out != nullptr) {
                std::string& text = m_out->text();
                text.push_back(kEvidence);
                // The card number's raw bytes, in this machine's byte order, which
                // decodeReviewRecords reads back with memcpy into a std::uint64_t.
                text.append(reinterpret_cast<const char*>(&row.card), sizeof row.card);
                putRegion(text, evidence.address);
                putRegion(text, evidence.cardNumbers);
                m_out->recordDone();
            }
        }
        // The same reading as without evidence (the extension of a URI is
        // set aside by the builder while it decides).
        contacts::readNumber(row, m_phones, m_scratch);
        // The stored row keeps no region; reviewRange decides the region again and keeps it in the
        // RowReview.
        row.region.clear();
    }

    // Set by ReviewWorker only for the length of one read, so evidence goes to the output of the
    // read in progress.
    void outputTo(RecordOutput* out) { m_out = out; }

private:
    contacts::PhoneNormaliser m_phones;
    CardEvidenceBuilder m_builder;
    bool m_ready = false;
    RecordOutput* m_out = nullptr;
    std::string m_scratch;
};

class ReviewWorker final : public FileWorker {
public:
    // Members are built in declaration order (m_phones, m_evidence, m_reader), so the normaliser
    // and the evidence collector both exist before the reader is given them.
    ReviewWorker(const std::string& region, const std::atomic<bool>* stop)
        : m_phones(region, true)
        , m_evidence(region)
        , m_reader(m_phones)
    {
        // The reader calls back into m_evidence for each card's addresses, numbers and row
        // decisions, which is how evidence records end up interleaved with the row records that
        // record writes.
        m_reader.setCardRegions(&m_evidence);
        m_reader.stopWhen(stop);
    }
    void readFile(const std::string& path, RecordOutput& out) override
    {
        m_evidence.outputTo(&out);
        m_reader.read(
            path, [&](const ContactRow& row) { record(out, row); },
            [&](const ReadWarning& warning) { out.warn(warning); });
        m_evidence.outputTo(nullptr);
    }
    // A piece's cards are numbered from the piece's first: decodeReviewRecords
    // moves them on by the cards of the pieces before.
    PieceEnd readPiece(const std::string& path, const FilePiece& piece, PieceShare& share, RecordOutput& out) override
    {
        m_evidence.outputTo(&out);
        const auto result = m_reader.readPiece(
            path, piece, share.get<contacts::SharedFileDecision>(), [&](const ContactRow& row) { record(out, row); },
            [&](const ReadWarning& warning) { out.warn(warning); });
        m_evidence.outputTo(nullptr);
        // The piece's card count goes back to the caller, which uses it as cardsBefore for the
        // pieces after this one.
        return { result.next, result.cards };
    }
    std::uint64_t bytesRead() const override { return m_reader.bytesRead(); }
    void countInto(std::atomic<std::uint64_t>* total) override { m_reader.countInto(total); }

private:
    // A row record is the 'R' tag followed by appendRowRecord's encoding; decodeReviewRecords
    // reads it back with takeRowRecord.
    static void record(RecordOutput& out, const ContactRow& row)
    {
        std::string& text = out.text();
        text.push_back(kRow);
        contacts::appendRowRecord(text, row);
        out.recordDone();
    }

    contacts::PhoneNormaliser m_phones;
    EvidenceRows m_evidence;
    contacts::ContactFileReader m_reader;
};

// A row counts as read from a tel: URI when it kept a phone-context or its extension came from the
// URI.
bool isUri(const ContactStore& store, std::size_t row)
{
    return !store.context(row).empty() || store.uriExtension(row);
}

// The TEL value the row was read from, as far as the row tells it: its
// number, or for a tel: URI the number with its extension and phone-context.
std::string valueOf(const ContactStore& store, std::size_t row)
{
    // Example: number "301234", URI extension "12" and context "+49" give
    // "tel:301234;ext=12;phone-context=+49"; a row without a context or URI extension gives just
    // "301234".
    const std::string_view number = store.text(row, ContactStore::Number);
    if (!isUri(store, row))
        return std::string(number);
    std::string value = "tel:";
    value.append(number);
    if (store.uriExtension(row)) {
        value.append(";ext=");
        value.append(store.text(row, ContactStore::Extension));
    }
    if (!store.context(row).empty()) {
        value.append(";phone-context=");
        value.append(store.context(row));
    }
    return value;
}

// The decision of a row's value and, when it changes, its new text, as the
// value patcher works them out.
struct Decided {
    Decision decision;
    std::string old;
    std::string now;
};

// Rebuilds the written value, splits it as a URI or as plain text, and decides its number under
// the card's evidence. Only a Changed decision gets new text: the span [from, to) that textChange
// names is replaced inside the old value.
Decided decideValue(NumberDecider& decider, const ReviewSource& source, std::size_t row)
{
    Decided out;
    out.old = valueOf(source.store, row);
    const TelText tel = splitTelText(out.old, isUri(source.store, row));
    out.decision = decider.decide(tel.number, source.evidence(row), tel.context);
    Decision& d = out.decision;
    if (d.status != Status::Changed)
        return out;
    const TextChange change = textChange(out.old, tel, d);
    out.now = out.old.substr(0, change.from) + change.replacement + out.old.substr(change.to);
    // When the replacement reproduces the old text exactly, the row is reported as International
    // with no replacement and no new text, so the view and the change log show no change that
    // changes nothing.
    if (out.now == out.old) {
        d.status = Status::International;
        d.replacement.clear();
        out.now.clear();
    }
    return out;
}

std::array<char, 3> packRegion(std::string_view region)
{
    std::array<char, 3> packed {};
    std::memcpy(packed.data(), region.data(), std::min(region.size(), packed.size()));
    return packed;
}

// Decides the rows [from, to) of the source into `to`.
bool reviewRange(const ReviewSource& source, const ReviewOptions& options, std::size_t from, std::size_t end,
    ContactStore& to, std::vector<RowReview>& reviews, const std::atomic<bool>* stop,
    std::span<const RowReview> decided)
{
    // Each range builds its own decider, normaliser and scratch, so ranges running on different
    // threads share only the read-only source.
    NumberDecider decider(options.region, options.format, options.reformat);
    contacts::PhoneNormaliser phones(options.region, true);
    std::string scratch;
    reviews.reserve(end - from);
    to.reserve(end - from);
    for (std::size_t i = from; i < end; ++i) {
        // Checks the stop flag on the range's first row and then every 4096 rows (when the
        // offset's low 12 bits are zero). Returning false leaves `to` and reviews holding only the
        // rows done so far.
        if (((i - from) & 0xFFF) == 0 && stop != nullptr && stop->load(std::memory_order_relaxed))
            return false;
        // Rows already decided under the same options are copied along with their review. Indexes
        // here are positions in the whole store, and reviewRows has already trimmed decided to the
        // store's size.
        if (i < decided.size()) {
            to.append(source.store.file(i), source.store.row(i), changeOf(decided[i].status));
            reviews.push_back(decided[i]);
            continue;
        }
        const Decision d = decideValue(decider, source, i).decision;
        ContactRow row = source.store.row(i);
        RowReview review;
        review.status = d.status;
        if (options.perCard) {
            // Keeps the extension read from a tel: URI, because applyDecision sets the row's
            // extension from the decision.
            const std::string extension = row.extension;
            applyDecision(d, row);
            if (row.uriExtension)
                row.extension = extension;
            review.source = d.source;
            review.region = packRegion(d.region);
        } else {
            // Without perCard, the row is read in the default region only. The Country column
            // shows the number's own region when it was written with one, the default region when
            // the number still read to an e164 value, and nothing otherwise.
            contacts::readNumber(row, phones, scratch);
            if (d.source == RegionSource::Written) {
                review.source = d.source;
                review.region = packRegion(d.region);
            } else if (!row.e164.empty()) {
                review.source = RegionSource::Default;
                review.region = packRegion(options.region);
            }
        }
        row.region.clear();
        to.append(source.store.file(i), row, changeOf(d.status));
        reviews.push_back(review);
    }
    return true;
}

} // namespace

CardEvidenceTable::Region CardEvidenceTable::pack(std::string_view region)
{
    return packRegion(region);
}

std::string CardEvidenceTable::unpack(const Region& region)
{
    std::size_t n = 0;
    while (n < region.size() && region[n] != '\0')
        ++n;
    return std::string(region.data(), n);
}

// A card with no evidence takes no entry; evidence() for such a card returns empty address and
// numbers.
void CardEvidenceTable::add(
    std::uint32_t file, std::uint64_t card, std::string_view address, std::string_view cardNumbers)
{
    if (address.empty() && cardNumbers.empty())
        return;
    const Entry entry { card, file, pack(address), pack(cardNumbers) };
    // Entries stay sorted by file, then card. A card that comes after the last entry, which is the
    // usual case, is appended without a search.
    if (m_entries.empty() || before(m_entries.back(), file, card)) {
        m_entries.push_back(entry);
        return;
    }
    // An out-of-order card is found by binary search. The same key is overwritten, so a card added
    // twice keeps its last evidence; otherwise the card is inserted at its place to keep the
    // order.
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry,
        [](const Entry& a, const Entry& b) { return before(a, b.file, b.card); });
    if (at != m_entries.end() && at->file == file && at->card == card)
        *at = entry;
    else
        m_entries.insert(at, entry);
}

// A binary search on (file, card). A card that is not found yields evidence holding only `chosen`.
CardEvidence CardEvidenceTable::evidence(std::uint32_t file, std::uint64_t card, std::string chosen) const
{
    CardEvidence evidence;
    evidence.chosen = std::move(chosen);
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), std::pair { file, card },
        [](const Entry& a, const std::pair<std::uint32_t, std::uint64_t>& key) {
            return before(a, key.first, key.second);
        });
    if (at != m_entries.end() && at->file == file && at->card == card) {
        evidence.address = unpack(at->address);
        evidence.cardNumbers = unpack(at->numbers);
    }
    return evidence;
}

// Each entry goes through add, so the file offset is applied and the order kept; for example, with
// fileBase 3 the other table's file 0 becomes file 3.
void CardEvidenceTable::append(const CardEvidenceTable& other, std::uint32_t fileBase)
{
    for (const Entry& e : other.m_entries)
        add(e.file + fileBase, e.card, unpack(e.address), unpack(e.numbers));
}

// Each call of the factory makes a fresh worker holding a copy of region and the stop pointer, so
// the flag must outlive every worker.
WorkerFactory reviewWorkers(const std::string& region, const std::atomic<bool>* stop)
{
    return [region, stop] { return std::make_unique<ReviewWorker>(region, stop); };
}

// Row records and evidence records both have their card numbers moved on by cardsBefore, so a
// piece's rows and its evidence keep matching keys in the table.
void decodeReviewRecords(std::string_view records, std::uint32_t file, contacts::ContactStore& store,
    CardEvidenceTable& cards, std::uint64_t cardsBefore)
{
    ContactRow row;
    while (!records.empty()) {
        const char tag = records.front();
        records.remove_prefix(1);
        if (tag == kRow) {
            contacts::takeRowRecord(records, row);
            row.card += cardsBefore;
            store.append(file, row);
        } else if (tag == kEvidence && records.size() >= sizeof(std::uint64_t) + 6) {
            std::uint64_t card = 0;
            std::memcpy(&card, records.data(), sizeof card);
            records.remove_prefix(sizeof card);
            card += cardsBefore;
            const std::string_view address = takeRegion(records);
            const std::string_view numbers = takeRegion(records);
            cards.add(file, card, address, numbers);
        } else {
            return; // records always arrive whole
        }
    }
}

// Invalid, Ambiguous and Special all leave the value as written, and Empty has no change at all.
contacts::ContactStore::Change changeOf(Status status)
{
    using C = contacts::ContactStore::Change;
    switch (status) {
    case Status::Changed:
        return C::WillChange;
    case Status::International:
        return C::AlreadyInternational;
    case Status::Invalid:
    case Status::Ambiguous:
    case Status::Special:
        return C::LeftAsWritten;
    case Status::Empty:
        return C::None;
    }
    return C::None;
}

// Example: a review with source Address and region "DE" gives "DE (address)". No source, or an
// empty region, gives "".
std::string countryText(const RowReview& review)
{
    if (review.source == RegionSource::None || review.regionText().empty())
        return {};
    std::string text(review.regionText());
    switch (review.source) {
    case RegionSource::Address:
        return text + " (address)";
    case RegionSource::CardNumbers:
        return text + " (card's numbers)";
    case RegionSource::Default:
        return text + " (default)";
    case RegionSource::Chosen:
        return text + " (chosen)";
    case RegionSource::Written:
        return text + " (written)";
    case RegionSource::None:
        break;
    }
    return text;
}

// Rows past the end of reviews are not decided yet and show blank cells. The New column is decided
// again on each call, because a RowReview keeps no text.
std::string reviewCellText(RowDecider& decider, const ReviewSource& source, const std::vector<RowReview>& reviews,
    std::uint32_t row, int column)
{
    if (row >= reviews.size())
        return {};
    switch (static_cast<contacts::ViewColumn>(column)) {
    case contacts::ViewColumn::New:
        return decider.newText(source, row);
    case contacts::ViewColumn::Status:
        return std::string(statusName(reviews[row].status));
    case contacts::ViewColumn::Country:
        return countryText(reviews[row]);
    default:
        return {};
    }
}

// The chosen region is looked up by the file's name, since ChosenRegions keys on names. A file
// number outside `files` gets no chosen region, leaving the card's own evidence to decide.
CardEvidence ReviewSource::evidence(std::size_t row) const
{
    const std::uint32_t file = store.file(row);
    const std::uint64_t card = store.card(row);
    std::string region;
    if (chosen != nullptr && !chosen->empty() && file < files.size())
        region = chosen->region(files[file], card);
    return cards.evidence(file, card, std::move(region));
}

bool reviewRows(const ReviewSource& source, const ReviewOptions& options, contacts::ContactStore& to,
    std::vector<RowReview>& reviews, const std::atomic<bool>* stop, unsigned threads,
    std::span<const RowReview> decided)
{
    const std::size_t rows = source.store.size();
    decided = decided.first(std::min(decided.size(), rows));
    // Below some thousands of rows a thread costs more than it saves.
    constexpr std::size_t kRowsPerThread = 4096;
    // Example: 10000 rows on 8 threads gives min(8, ceil(10000 / 4096)) = 3 parts. With 0 rows,
    // max keeps it at 1, so the single-range path runs.
    const std::size_t parts
        = std::max<std::size_t>(1, std::min<std::size_t>(threads, (rows + kRowsPerThread - 1) / kRowsPerThread));
    if (parts == 1)
        return reviewRange(source, options, 0, rows, to, reviews, stop, decided);
    std::vector<ContactStore> stores(parts);
    std::vector<std::vector<RowReview>> parted(parts);
    std::vector<char> done(parts, 0);
    runParts(parts, [&](std::size_t p) {
        // With 10000 rows in 3 parts, the ranges are [0,3333), [3333,6666) and [6666,10000); the
        // rounding leaves no gaps and no overlaps.
        const std::size_t from = rows * p / parts;
        const std::size_t end = rows * (p + 1) / parts;
        done[p] = reviewRange(source, options, from, end, stores[p], parted[p], stop, decided) ? 1 : 0;
    });
    // If any part stopped, nothing is moved into `to` or reviews.
    if (std::find(done.begin(), done.end(), 0) != done.end())
        return false;
    reviews.reserve(reviews.size() + rows);
    // Parts are joined in part order, so `to` and reviews follow the store's row order, as in the
    // single-part path.
    for (std::size_t p = 0; p < parts; ++p) {
        to.absorb(std::move(stores[p]));
        reviews.insert(reviews.end(), parted[p].begin(), parted[p].end());
    }
    return true;
}

RowDecider::RowDecider(const ReviewOptions& options)
    : m_decider(options.region, options.format, options.reformat)
{
}

Decision RowDecider::decide(const ReviewSource& source, std::size_t row)
{
    return decideValue(m_decider, source, row).decision;
}

// Decides the row afresh on every call, with nothing cached; `now` is empty unless the decision is
// Changed and alters the text.
TelEntry RowDecider::entry(const ReviewSource& source, std::size_t row)
{
    Decided decided = decideValue(m_decider, source, row);
    TelEntry entry;
    entry.card = source.store.card(row);
    entry.name = source.store.text(row, ContactStore::Name);
    entry.type = source.store.text(row, ContactStore::Type);
    entry.old = std::move(decided.old);
    entry.now = std::move(decided.now);
    entry.decision = std::move(decided.decision);
    return entry;
}

std::string RowDecider::newText(const ReviewSource& source, std::size_t row)
{
    return decideValue(m_decider, source, row).now;
}

void appendChangeHead(std::string& out, bool excel)
{
    if (excel)
        out.append(contacts::kUtf8Mark);
    out.append(kChangeLogHeader);
}

void appendChangeRows(
    std::string& out, RowDecider& decider, const ReviewSource& source, std::span<const std::uint32_t> rows, bool excel)
{
    // A row whose file number is past source.files gets an empty file name.
    static const std::string kNoFile;
    for (const std::uint32_t row : rows) {
        const std::uint32_t file = source.store.file(row);
        appendChange(out, contacts::ContactFormat::Csv, excel,
            file < source.files.size() ? source.files[file] : kNoFile, decider.entry(source, row));
    }
}

// One decider serves the whole log. The stop flag is checked before each part of 4096 rows; after
// a stop, out keeps the header and the parts already appended.
bool appendChangeLog(std::string& out, const ReviewSource& source, const std::vector<std::uint32_t>& rows,
    const ReviewOptions& options, bool excel, const std::atomic<bool>* stop)
{
    appendChangeHead(out, excel);
    RowDecider decider(options);
    constexpr std::size_t kPart = 4096;
    const std::span<const std::uint32_t> all(rows);
    for (std::size_t i = 0; i < all.size(); i += kPart) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return false;
        appendChangeRows(out, decider, source, all.subspan(i, std::min(kPart, all.size() - i)), excel);
    }
    return true;
}

} // namespace qv::rewrite
