#include "cli/ContactsMode.h"

#include "cli/SharedRows.h"
#include "contacts/ContactFileReader.h"
#include "contacts/ContactOutput.h"
#include "contacts/PieceWarnings.h"
#include "rewrite/CardRegionRows.h"

#include <charconv>
#include <unordered_set>

namespace qv::cli {

namespace {

using contacts::ContactFormat;

// With --dedup a record is the row's dedup key, 0xFF, the formatted row and
// 0xFE: neither byte occurs in UTF-8, so neither occurs in a key or a row.
// With --shared it is the row's e164, 0xFF, its name, 0xFF, the formatted row
// and 0xFE (rows without e164 are left out).
constexpr char kKeyEnd = '\xFF';
constexpr char kRecordEnd = '\xFE';

// The pieces of a file read in pieces number their cards from their own
// start (csv and jsonl show the number; see contacts::appendRow). The writer
// puts the numbers right with the marks of contacts/PieceWarnings.h, as the
// warnings' reader does: the first piece's records start with
// pieceStartMark(), and each piece's records end with pieceCardsMark(), which
// the numbers of the pieces after it are moved on by.

ContactFormat contactFormat(OutputFormat format)
{
    return format == OutputFormat::Csv  ? ContactFormat::Csv
        : format == OutputFormat::Jsonl ? ContactFormat::Jsonl
                                        : ContactFormat::Lines;
}

class ContactsWorker final : public FileWorker {
public:
    ContactsWorker(const CliOptions& options, const std::string& region)
        : m_phones(region, options.format != OutputFormat::Lines || options.validOnly || options.kinds != 0)
        , m_reader(m_phones)
        , m_format(contactFormat(options.format))
        , m_excel(options.excel)
        , m_dedup(options.dedup)
        , m_shared(options.shared)
        , m_quiet(options.quiet)
        , m_numberFormat(options.numberFormat)
        , m_validOnly(options.validOnly)
        , m_kinds(options.kinds)
        , m_regionColumn(options.cardRegion)
    {
        if (options.cardRegion) {
            m_cardRegions = std::make_unique<rewrite::CardRegionRows>(region);
            m_reader.setCardRegions(m_cardRegions.get());
        }
    }
    void readFile(const std::string& path, RecordOutput& out) override
    {
        m_reader.read(
            path, [&](const contacts::ContactRow& row) { record(out, path, row, false); },
            [&](const std::string& warning) { out.warn(warning); });
    }
    // The warnings of a piece carry the marks contactsWarnings() reads.
    std::size_t readPiece(
        const std::string& path, const FilePiece& piece, PieceShare& share, RecordOutput& out) override
    {
        const bool numbered = m_format != ContactFormat::Lines;
        if (numbered && piece.index == 0) {
            out.text().append(contacts::pieceStartMark());
            out.recordDone();
        }
        contacts::ContactFileReader::WarningHandler warn;
        if (!m_quiet)
            warn = [&](const std::string& warning) { out.warn(warning); };
        const auto result = m_reader.readPiece(
            path, piece, share.get<contacts::SharedFileDecision>(),
            [&](const contacts::ContactRow& row) { record(out, path, row, numbered); }, warn);
        if (numbered) {
            out.text().append(contacts::pieceCardsMark(result.cards));
            out.recordDone();
        }
        return result.next;
    }
    std::uint64_t bytesRead() const override { return m_reader.bytesRead(); }
    void countInto(std::atomic<std::uint64_t>* total) override { m_reader.countInto(total); }

private:
    void record(RecordOutput& out, const std::string& path, const contacts::ContactRow& row, bool markCard)
    {
        if (m_validOnly && row.valid != "yes")
            return;
        if (m_kinds != 0 && (m_kinds >> static_cast<unsigned>(row.kind) & 1U) == 0)
            return;
        if (m_shared && row.e164.empty())
            return;
        std::string& text = out.text();
        if (m_dedup) {
            text.append(contacts::dedupKey(row));
            text.push_back(kKeyEnd);
        } else if (m_shared) {
            text.append(row.e164);
            text.push_back(kKeyEnd);
            text.append(row.name);
            text.push_back(kKeyEnd);
        }
        contacts::appendRow(text, m_format, m_excel, path, row, m_numberFormat, markCard, m_regionColumn);
        if (m_dedup || m_shared)
            text.push_back(kRecordEnd);
        out.recordDone();
    }

    contacts::PhoneNormaliser m_phones;
    std::unique_ptr<rewrite::CardRegionRows> m_cardRegions; // with --card-region
    contacts::ContactFileReader m_reader;
    ContactFormat m_format;
    bool m_excel;
    bool m_dedup;
    bool m_shared;
    bool m_quiet;
    contacts::NumberFormat m_numberFormat;
    bool m_validOnly;
    std::uint32_t m_kinds;
    bool m_regionColumn;
};

class ContactsWriter final : public RowWriter {
public:
    ContactsWriter(const CliOptions& options, ByteSink& sink)
        : m_out(sink)
        , m_dedup(options.dedup)
    {
        if (options.shared)
            m_shared = std::make_unique<SharedRows>();
        std::string head;
        contacts::appendHead(head, contactFormat(options.format), options.excel, options.cardRegion);
        m_out.append(head);
    }
    void rows(std::string_view records) override
    {
        if (!m_dedup && !m_shared) {
            put(records, m_out);
            return;
        }
        while (!records.empty()) {
            if (records[0] == contacts::kCardMark) { // a piece's start or end
                const std::size_t close = records.find(contacts::kCardMark, 1);
                if (close == std::string_view::npos)
                    break;
                put(records.substr(0, close + 1), m_out);
                records.remove_prefix(close + 1);
                continue;
            }
            const std::size_t keyEnd = records.find(kKeyEnd);
            const std::size_t nameEnd = m_shared ? records.find(kKeyEnd, keyEnd + 1) : keyEnd;
            const std::size_t end = records.find(kRecordEnd, nameEnd);
            if (nameEnd == std::string_view::npos || end == std::string_view::npos)
                break; // records always arrive whole
            const std::string_view key = records.substr(0, keyEnd);
            const std::string_view row = records.substr(nameEnd + 1, end - nameEnd - 1);
            if (m_shared) {
                // The card numbers are put right now: they depend on the pieces before.
                m_row.clear();
                put(row, m_row);
                m_shared->add(key, records.substr(keyEnd + 1, nameEnd - keyEnd - 1), m_row);
            } else if (m_seen.emplace(key).second)
                put(row, m_out);
            records.remove_prefix(end + 1);
        }
    }
    void finish() override
    {
        if (m_shared)
            m_shared->writeTo([this](std::string_view row) { m_out.append(row); });
        m_out.finish();
    }

private:
    // Writes text to out (m_out or a string), putting the card numbers of
    // pieces right.
    template <typename Out> void put(std::string_view text, Out& out)
    {
        for (;;) {
            const std::size_t mark = text.find(contacts::kCardMark);
            if (mark == std::string_view::npos) {
                out.append(text);
                return;
            }
            out.append(text.substr(0, mark));
            const std::size_t close = text.find(contacts::kCardMark, mark + 1);
            std::string_view inside = text.substr(mark + 1, close - mark - 1);
            text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
            if (inside == "=") {
                m_cardBase = 0;
                continue;
            }
            const bool count = !inside.empty() && inside[0] == '+';
            if (count)
                inside.remove_prefix(1);
            std::uint64_t value = 0;
            std::from_chars(inside.data(), inside.data() + inside.size(), value);
            if (count) {
                m_cardBase += value;
                continue;
            }
            char number[24];
            const auto printed = std::to_chars(number, number + sizeof number, m_cardBase + value);
            out.append(std::string_view(number, static_cast<std::size_t>(printed.ptr - number)));
        }
    }

    SinkBuffer m_out;
    bool m_dedup;
    std::unordered_set<std::string> m_seen;
    std::unique_ptr<SharedRows> m_shared; // with --shared
    std::string m_row;
    std::uint64_t m_cardBase = 0; // cards of the pieces before, in a file read in pieces
};

} // namespace

std::optional<std::string> contactsRegion(const std::optional<std::string>& option, std::string_view locale)
{
    if (option) {
        if (contacts::equalsAsciiNoCase(*option, "none"))
            return std::string();
        std::string known = option->size() == 2 ? contacts::PhoneNormaliser::knownRegion(*option) : std::string();
        if (known.empty())
            return std::nullopt;
        return known;
    }
    return contacts::PhoneNormaliser::localeRegion(locale);
}

std::function<void(const std::string&, const std::string&)> contactsWarnings(
    std::function<void(const std::string&, const std::string&)> show)
{
    auto pieces = std::make_shared<contacts::PieceWarnings>();
    return [pieces, show = std::move(show)](const std::string& path, const std::string& told) {
        if (std::optional<std::string> text = pieces->take(told))
            show(path, *text);
    };
}

WorkerFactory contactsWorkers(const CliOptions& options, const std::string& region)
{
    return [options, region] { return std::make_unique<ContactsWorker>(options, region); };
}

std::unique_ptr<RowWriter> makeContactsWriter(const CliOptions& options, ByteSink& sink)
{
    return std::make_unique<ContactsWriter>(options, sink);
}

} // namespace qv::cli
