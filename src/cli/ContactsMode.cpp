#include "cli/ContactsMode.h"

#include "cli/SharedRows.h"
#include "contacts/ContactFileReader.h"
#include "contacts/ContactOutput.h"
#include "rewrite/CardRegionRows.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace qv::cli {

namespace {

using contacts::ContactFormat;

// Rows that are only text (lines, without --dedup or --shared: no card
// number, no key) travel as that text. Any other record is a RecordHead, then the key (with --dedup the row's dedup
// key, with --shared its e164; rows without e164 are left out), the name (with
// --shared) and the formatted row without its card number. The pieces of a
// file read in pieces number their cards from their own start: the writer
// puts the number in where the head says, moved on by the cards of the
// pieces before (OrderedCallbacks::onRows).
bool plainRecords(const CliOptions& options)
{
    return options.format == OutputFormat::Lines && !options.dedup && !options.shared;
}

struct RecordHead {
    std::uint32_t keySize = 0;
    std::uint32_t nameSize = 0;
    std::uint32_t rowSize = 0;
    std::uint32_t cardAt = kNoCard; // in the row
    std::uint64_t card = 0;

    static constexpr std::uint32_t kNoCard = std::numeric_limits<std::uint32_t>::max();
};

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
        , m_plain(plainRecords(options))
    {
        if (options.cardRegion) {
            m_cardRegions = std::make_unique<rewrite::CardRegionRows>(region);
            m_reader.setCardRegions(m_cardRegions.get());
        }
    }
    void readFile(const std::string& path, RecordOutput& out) override
    {
        m_reader.read(
            path, [&](const contacts::ContactRow& row) { record(out, path, row); }, warnings(out));
    }
    PieceEnd readPiece(const std::string& path, const FilePiece& piece, PieceShare& share, RecordOutput& out) override
    {
        const auto result = m_reader.readPiece(
            path, piece, share.get<contacts::SharedFileDecision>(),
            [&](const contacts::ContactRow& row) { record(out, path, row); }, warnings(out));
        return { result.next, result.cards };
    }
    std::uint64_t bytesRead() const override { return m_reader.bytesRead(); }
    void countInto(std::atomic<std::uint64_t>* total) override { m_reader.countInto(total); }

private:
    contacts::ContactFileReader::WarningHandler warnings(RecordOutput& out) const
    {
        if (m_quiet)
            return {};
        return [&out](const ReadWarning& warning) { out.warn(warning); };
    }

    void record(RecordOutput& out, const std::string& path, const contacts::ContactRow& row)
    {
        if (m_validOnly && row.valid != "yes")
            return;
        if (m_kinds != 0 && (m_kinds >> static_cast<unsigned>(row.kind) & 1U) == 0)
            return;
        if (m_shared && row.e164.empty())
            return;
        std::string& text = out.text();
        if (m_plain) {
            contacts::appendRow(text, m_format, m_excel, path, row, m_numberFormat);
            out.recordDone();
            return;
        }
        const std::size_t headAt = text.size();
        RecordHead head;
        text.append(sizeof head, '\0');
        if (m_dedup) {
            const std::string key = contacts::dedupKey(row);
            text.append(key);
            head.keySize = static_cast<std::uint32_t>(key.size());
        } else if (m_shared) {
            text.append(row.e164);
            text.append(row.name);
            head.keySize = static_cast<std::uint32_t>(row.e164.size());
            head.nameSize = static_cast<std::uint32_t>(row.name.size());
        }
        const std::size_t rowAt = text.size();
        std::size_t cardAt = std::string::npos;
        contacts::appendRow(text, m_format, m_excel, path, row, m_numberFormat, &cardAt, m_regionColumn);
        head.rowSize = static_cast<std::uint32_t>(text.size() - rowAt);
        if (cardAt != std::string::npos) {
            head.cardAt = static_cast<std::uint32_t>(cardAt - rowAt);
            head.card = row.card;
        }
        std::memcpy(text.data() + headAt, &head, sizeof head);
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
    bool m_plain;
};

class ContactsWriter final : public RowWriter {
public:
    ContactsWriter(const CliOptions& options, ByteSink& sink)
        : m_out(sink)
        , m_dedup(options.dedup)
        , m_plain(plainRecords(options))
    {
        if (options.shared)
            m_shared = std::make_unique<SharedRows>();
        std::string head;
        contacts::appendHead(head, contactFormat(options.format), options.excel, options.cardRegion);
        m_out.append(head);
    }
    void rows(std::string_view records, std::uint64_t cardsBefore) override
    {
        if (m_plain) {
            m_out.append(records);
            return;
        }
        RecordHead head;
        while (records.size() >= sizeof head) {
            std::memcpy(&head, records.data(), sizeof head);
            records.remove_prefix(sizeof head);
            const std::string_view key = records.substr(0, head.keySize);
            const std::string_view name = records.substr(key.size(), head.nameSize);
            const std::string_view row = records.substr(key.size() + name.size(), head.rowSize);
            records.remove_prefix(key.size() + name.size() + row.size());
            if (m_shared) {
                // Written later, grouped by number: the card number goes in now.
                m_row.clear();
                put(row, head, cardsBefore, m_row);
                m_shared->add(key, name, m_row);
            } else if (!m_dedup || m_seen.emplace(key).second) {
                put(row, head, cardsBefore, m_out);
            }
        }
    }
    void finish() override
    {
        if (m_shared)
            m_shared->writeTo([this](std::string_view row) { m_out.append(row); });
        m_out.finish();
    }

private:
    // Writes a record's row to out (m_out or a string) with its card number.
    template <typename Out>
    static void put(std::string_view row, const RecordHead& head, std::uint64_t cardsBefore, Out& out)
    {
        if (head.cardAt == RecordHead::kNoCard || head.cardAt > row.size()) {
            out.append(row);
            return;
        }
        out.append(row.substr(0, head.cardAt));
        char number[24];
        const auto printed = std::to_chars(number, number + sizeof number, cardsBefore + head.card);
        out.append(std::string_view(number, static_cast<std::size_t>(printed.ptr - number)));
        out.append(row.substr(head.cardAt));
    }

    SinkBuffer m_out;
    bool m_dedup;
    bool m_plain;
    std::unordered_set<std::string> m_seen;
    std::unique_ptr<SharedRows> m_shared; // with --shared
    std::string m_row;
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

WorkerFactory contactsWorkers(const CliOptions& options, const std::string& region)
{
    return [options, region] { return std::make_unique<ContactsWorker>(options, region); };
}

std::unique_ptr<RowWriter> makeContactsWriter(const CliOptions& options, ByteSink& sink)
{
    return std::make_unique<ContactsWriter>(options, sink);
}

} // namespace qv::cli
