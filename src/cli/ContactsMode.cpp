#include "cli/ContactsMode.h"

#include "contacts/ContactFileReader.h"
#include "contacts/ContactOutput.h"

#include <unordered_set>

namespace qv::cli {

namespace {

using contacts::ContactFormat;

// With --dedup a record is the row's dedup key, 0xFF, the formatted row and
// 0xFE: neither byte occurs in UTF-8, so neither occurs in a key or a row.
constexpr char kKeyEnd = '\xFF';
constexpr char kRecordEnd = '\xFE';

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
        , m_numberFormat(options.numberFormat)
        , m_validOnly(options.validOnly)
        , m_kinds(options.kinds)
    {
    }
    void readFile(const std::string& path, RecordOutput& out) override
    {
        m_reader.read(
            path,
            [&](const contacts::ContactRow& row) {
                if (m_validOnly && row.valid != "yes")
                    return;
                if (m_kinds != 0 && (m_kinds >> static_cast<unsigned>(row.kind) & 1U) == 0)
                    return;
                std::string& text = out.text();
                if (m_dedup) {
                    text.append(contacts::dedupKey(row));
                    text.push_back(kKeyEnd);
                }
                contacts::appendRow(text, m_format, m_excel, path, row, m_numberFormat);
                if (m_dedup)
                    text.push_back(kRecordEnd);
                out.recordDone();
            },
            [&](const std::string& warning) { out.warn(warning); });
    }
    std::uint64_t bytesRead() const override { return m_reader.bytesRead(); }
    void countInto(std::atomic<std::uint64_t>* total) override { m_reader.countInto(total); }

private:
    contacts::PhoneNormaliser m_phones;
    contacts::ContactFileReader m_reader;
    ContactFormat m_format;
    bool m_excel;
    bool m_dedup;
    contacts::NumberFormat m_numberFormat;
    bool m_validOnly;
    std::uint32_t m_kinds;
};

class ContactsWriter final : public RowWriter {
public:
    ContactsWriter(const CliOptions& options, ByteSink& sink)
        : m_out(sink)
        , m_dedup(options.dedup)
    {
        if (options.excel)
            m_out.append(contacts::kUtf8Mark);
        if (options.format == OutputFormat::Csv)
            m_out.append(contacts::kCsvHeader);
    }
    void rows(std::string_view records) override
    {
        if (!m_dedup) {
            m_out.append(records);
            return;
        }
        while (!records.empty()) {
            const std::size_t keyEnd = records.find(kKeyEnd);
            const std::size_t end = records.find(kRecordEnd, keyEnd);
            if (keyEnd == std::string_view::npos || end == std::string_view::npos)
                break; // records always arrive whole
            if (m_seen.emplace(records.substr(0, keyEnd)).second)
                m_out.append(records.substr(keyEnd + 1, end - keyEnd - 1));
            records.remove_prefix(end + 1);
        }
    }
    void finish() override { m_out.finish(); }

private:
    SinkBuffer m_out;
    bool m_dedup;
    std::unordered_set<std::string> m_seen;
};

} // namespace

std::optional<std::string> contactsRegion(const std::optional<std::string>& option, std::string_view locale)
{
    if (option) {
        if (*option == "none")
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
