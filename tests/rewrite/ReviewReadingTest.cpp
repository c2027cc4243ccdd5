// The window's reading (reviewWorkers through readInOrder): a big file read
// in pieces gives the rows, the cards' evidence and the typed warnings of
// reading it whole, card numbers counted from the file's start.

#include "TempDir.h"
#include "contacts/ContactStore.h"
#include "extract/OrderedExtraction.h"
#include "rewrite/CardReview.h"

#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace qv::rewrite {
namespace {

using contacts::ContactStore;

// Every third card has an address in Germany: its evidence must stay with it.
std::string card(int n)
{
    return "BEGIN:VCARD\r\nFN:Person " + std::to_string(n) + "\r\nTEL:(415) 555-" + std::to_string(1000 + n) + "\r\n"
        + (n % 3 == 0 ? "ADR:;;1 Hauptstr.;Berlin;;10115;Germany\r\n" : "") + "END:VCARD\r\n";
}

std::string cards(int from, int to)
{
    std::string out;
    for (int n = from; n < to; ++n)
        out += card(n);
    return out;
}

// A card whose name is in a charset nobody knows.
std::string charsetCard(std::string_view charset)
{
    return "BEGIN:VCARD\r\nFN;CHARSET=" + std::string(charset) + ":Ren\xE9\r\nTEL:555 4444\r\nEND:VCARD\r\n";
}

struct Told {
    std::string path;
    ReadWarning warning;
    bool operator==(const Told&) const = default;
};

void PrintTo(const Told& told, std::ostream* out)
{
    *out << told.path << ": kind " << static_cast<int>(told.warning.kind) << ", " << told.warning.message();
}

// What the window keeps of a reading: rows (file, card, name, e164, the
// card's address country) and warnings.
struct Reading {
    std::vector<std::tuple<std::uint32_t, std::uint64_t, std::string, std::string, std::string>> rows;
    std::vector<Told> warnings;
    std::size_t filesDone = 0;
};

Reading readStores(const std::vector<std::string>& paths, unsigned jobs, SplitLimits split)
{
    ContactStore store;
    CardEvidenceTable evidence;
    Reading reading;
    OrderedCallbacks callbacks;
    callbacks.onRows = [&](std::string_view records, std::uint64_t cardsBefore) {
        decodeReviewRecords(records, static_cast<std::uint32_t>(reading.filesDone), store, evidence, cardsBefore);
    };
    callbacks.onError
        = [](const std::string& path, const std::string& description) { ADD_FAILURE() << path << ": " << description; };
    callbacks.onWarning = [&](const std::string& path, const ReadWarning& warning) {
        reading.warnings.push_back({ path, warning });
    };
    callbacks.onFileDone = [&] { ++reading.filesDone; };
    std::atomic<std::uint64_t> bytes { 0 };
    readInOrder(paths, reviewWorkers("US"), jobs, bytes, callbacks, {}, split);
    for (std::size_t i = 0; i < store.size(); ++i) {
        reading.rows.emplace_back(store.file(i), store.card(i), std::string(store.text(i, ContactStore::Name)),
            std::string(store.text(i, ContactStore::E164)), evidence.evidence(store.file(i), store.card(i)).address);
    }
    return reading;
}

TEST(ReviewReading, TypedWarningsAndEvidenceOfAFileReadInPieces)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<ReadWarning> warnings;
    };
    const std::string never = " never closed (no END:VCARD)";
    const std::string charset = "; its values are read without it";
    const std::string open = "BEGIN:VCARD\r\nFN:Open\r\nTEL:555 0000\r\n";
    const Case cases[] = {
        { "no card", "NOTE:no card here\r\nTEL:555 1234\r\n" + std::string(200, '\n'),
            { { WarningKind::NoCard, 0, "no card found (no BEGIN:VCARD line)" } } },
        // A piece may start at a line that only looks like a card start.
        { "card starts folded on only",
            [] {
                std::string out;
                for (int n = 0; n < 20; ++n)
                    out += "NOTE:x\r\n BEGIN:VCARD\r\n TEL:555 12" + std::to_string(n) + "\r\n";
                return out;
            }(),
            { { WarningKind::NoCard, 0, "no card found (no BEGIN:VCARD line)" } } },
        { "a card never closed at the end", cards(0, 20) + open, { { WarningKind::NeverClosed, 21, " is" + never } } },
        { "cards never closed, nested", cards(0, 20) + open + open,
            { { WarningKind::NeverClosed, 21, " and 1 more are" + never } } },
        { "cut off inside a TEL line", cards(0, 20) + "BEGIN:VCARD\r\nTEL:+1 415 555 26",
            { { WarningKind::CutOff, 21, " is cut off inside a TEL line at the end of the file" } } },
        // Told once per file, whichever piece meets it first.
        { "unknown charsets in several pieces",
            cards(0, 8) + charsetCard("X-ONE") + cards(9, 25) + charsetCard("X-TWO") + cards(26, 40),
            { { WarningKind::UnknownCharset, 9, ": unknown charset 'X-ONE'" + charset } } },
        { "an unknown charset in the last card, then a card never closed", cards(0, 30) + charsetCard("X-NOPE") + open,
            { { WarningKind::UnknownCharset, 31, ": unknown charset 'X-NOPE'" + charset },
                { WarningKind::NeverClosed, 32, " is" + never } } },
    };
    test::TempDir dir;
    const std::string other = dir.write("other.vcf", card(7));
    for (const Case& c : cases) {
        const std::string path = dir.write("f.vcf", c.bytes);
        const std::vector<std::string> paths = { other, path, other };
        std::vector<Told> expected;
        for (const ReadWarning& warning : c.warnings)
            expected.push_back({ path, warning });
        const Reading whole = readStores(paths, 1, {});
        EXPECT_EQ(whole.warnings, expected) << c.name;
        EXPECT_EQ(whole.filesDone, 3U) << c.name;
        for (const auto& [file, cardNumber, name, e164, address] : whole.rows) {
            if (name.starts_with("Person ")) {
                EXPECT_EQ(address, std::stoi(name.substr(7)) % 3 == 0 ? "DE" : "") << c.name << ", " << name;
            }
        }
        // A cut every byte puts a piece boundary at every card start.
        for (const unsigned jobs : { 2U, 3U }) {
            for (const std::uint64_t cut : { 1, 7, 100, 1000 }) {
                const Reading pieces = readStores(paths, jobs, { 1, cut });
                EXPECT_EQ(pieces.warnings, expected) << c.name << ", " << jobs << " jobs, cut every " << cut;
                EXPECT_EQ(pieces.rows, whole.rows) << c.name << ", " << jobs << " jobs, cut every " << cut;
                EXPECT_EQ(pieces.filesDone, 3U);
            }
        }
    }
}

} // namespace
} // namespace qv::rewrite
