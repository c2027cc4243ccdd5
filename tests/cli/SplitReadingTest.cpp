// A big file read in pieces by several threads gives what reading it whole
// gives, byte for byte, whatever the number of jobs and wherever the cuts fall.

#include "AsNobody.h"
#include "PieceReading.h"
#include "TempDir.h"
#include "cli/ContactsMode.h"
#include "cli/RowWriters.h"
#include "extract/OrderedExtraction.h"
#include "foundation/Failure.h"
#include "foundation/RawFile.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace qv::cli {
namespace {

// What a run hands over: the output, the errors and the files done, in order.
struct RunOutput {
    std::string text;
    std::size_t filesDone = 0;

    bool operator==(const RunOutput&) const = default;
};

OrderedCallbacks callbacksInto(RunOutput& run, const std::function<void(std::string_view, std::uint64_t)>& onRows)
{
    OrderedCallbacks callbacks;
    callbacks.onRows = onRows;
    callbacks.onError = [&run](const std::string& path, const std::string& description) {
        run.text += "error " + path + ": " + description + "\n";
    };
    callbacks.onFileDone = [&run] { run.text += "done " + std::to_string(++run.filesDone) + "\n"; };
    return callbacks;
}

// The rows, then the warnings and errors as the companion shows them.
RunOutput readContacts(const std::vector<std::string>& paths, OutputFormat format, bool dedup, unsigned jobs,
    SplitLimits split, bool quiet = false, bool cardRegion = false, bool shared = false)
{
    CliOptions options;
    options.contacts = true;
    options.cardRegion = cardRegion;
    options.format = format;
    options.dedup = dedup;
    options.shared = shared;
    options.quiet = quiet;
    std::ostringstream out;
    StreamSink sink(out);
    const auto writer = makeContactsWriter(options, sink);
    RunOutput run;
    std::atomic<std::uint64_t> bytes { 0 };
    OrderedCallbacks callbacks = callbacksInto(
        run, [&](std::string_view rows, std::uint64_t cardsBefore) { writer->rows(rows, cardsBefore); });
    if (!quiet) {
        callbacks.onWarning = [&run](const std::string& path, const ReadWarning& warning) {
            run.text += "warning " + path + ": " + warning.message() + "\n";
        };
    }
    readInOrder(paths, contactsWorkers(options, "US"), jobs, bytes, callbacks, {}, split);
    writer->finish();
    run.text = out.str() + run.text;
    return run;
}

RunOutput readNumbers(const std::vector<std::string>& paths, unsigned jobs, SplitLimits split)
{
    RunOutput run;
    std::string rows;
    std::atomic<std::uint64_t> bytes { 0 };
    extractInOrder(paths, lengthMaskOf({ 5, 6, 7, 8, 9, 10, 11, 12 }), jobs, bytes,
        callbacksInto(run, [&](std::string_view lines, std::uint64_t) { rows.append(lines); }), {}, split);
    run.text = rows + run.text;
    return run;
}

std::string card(int n, std::string_view extra = "")
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(n) + "\r\nTEL;TYPE=CELL:(415) 555-"
        + std::to_string(1000 + n % 9000) + "\r\n" + std::string(extra) + "END:VCARD\r\n";
}

std::string cards(int from, int to, std::string_view extra = "")
{
    std::string out;
    for (int n = from; n < to; ++n)
        out += card(n, extra);
    return out;
}

// UTF-8 text in UTF-16 or UTF-32 code units.
std::string widen(std::string_view utf8, int unit, bool bigEndian)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        std::vector<std::uint32_t> units;
        if (unit == 2 && cp >= 0x10000)
            units = { 0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + ((cp - 0x10000) & 0x3FF) };
        else
            units = { cp };
        for (const std::uint32_t u : units) {
            for (int k = 0; k < unit; ++k) {
                const int shift = 8 * (bigEndian ? unit - 1 - k : k);
                out.push_back(static_cast<char>(u >> shift & 0xFF));
            }
        }
    }
    return out;
}

// A card whose name is in a charset nobody knows.
std::string charsetCard(std::string_view charset)
{
    return "BEGIN:VCARD\r\nFN;CHARSET=" + std::string(charset) + ":Ren\xE9\r\nTEL:555 4444\r\nEND:VCARD\r\n";
}

struct Fixture {
    const char* name;
    std::string bytes;
};

// Files whose cuts need care; each is read with cuts every few bytes, so
// every kind of place gets a cut.
std::vector<Fixture> fixtures()
{
    const std::string folded = "NOTE:a note fold\r\n ed over\r\n  lines 555 1234\r\nTEL:+49 30\r\n 1234567\r\n";
    const std::string softBreak = "NOTE;ENCODING=QUOTED-PRINTABLE:soft=\r\nBEGIN:VCARD\r\n";
    const std::string wideCards = cards(0, 30, "N:M\xC3\xBCller;\xF0\x9F\x98\x80\r\n") + softBreak + "END:VCARD\r\n"
        + cards(30, 40, "NOTE:fold\r\n BEGIN:VCARD\r\n");
    return {
        { "plain cards", cards(0, 40) },
        { "folded lines", cards(0, 30, folded) },
        { "lines folded right before a card start", cards(0, 10) + "NOTE:x\r\n BEGIN:VCARD\r\n" + cards(10, 30) },
        // A BEGIN line folded on is no card start, though a cut may fall
        // there: the file has cards all the same, or none at all.
        { "a card start folded on, after cards", cards(0, 20) + "BEGIN:VCARD\r\n TEL:555 0000\r\nEND:VCARD\r\n" },
        { "only card starts folded on",
            [] {
                std::string out;
                for (int n = 0; n < 20; ++n)
                    out += "BEGIN:VCARD\r\n\tTEL:555 12" + std::to_string(n) + "\r\nEND:VCARD\r\n";
                return out;
            }() },
        // The BEGIN line after a soft break is part of the value, not a card.
        { "quoted-printable soft break before BEGIN", cards(0, 10, softBreak) + cards(10, 20) },
        { "a card never closed", "BEGIN:VCARD\r\nFN:Open\r\nTEL:555 0000\r\n" + cards(0, 30) },
        { "a card never closed at the end", cards(0, 20) + "BEGIN:VCARD\r\nFN:Open\r\nTEL:555 0000\r\n" },
        { "cards never closed, nested at the end",
            cards(0, 20) + "BEGIN:VCARD\r\nTEL:555 0000\r\nBEGIN:VCARD\r\nTEL:555 0001\r\n" },
        { "cut off inside a TEL line at the end", cards(0, 20) + "BEGIN:VCARD\r\nTEL:+1 415 555 26" },
        // Only the first unknown charset is told, whichever piece it is in.
        { "unknown charsets here and there",
            cards(0, 8) + charsetCard("X-ONE") + cards(9, 25) + charsetCard("X-TWO") + charsetCard("X-THREE")
                + cards(27, 40) + charsetCard("X-FOUR") },
        { "an unknown charset in the last card", cards(0, 30) + charsetCard("X-NOPE") },
        { "nested cards",
            cards(0, 5) + "BEGIN:VCARD\r\nFN:Outer\r\nTEL:555 1111\r\nAGENT:\r\n" + cards(5, 15)
                + "TEL:555 2222\r\nEND:VCARD\r\n" + cards(15, 25) },
        { "END without BEGIN", "END:VCARD\r\n" + cards(0, 10) + "END:VCARD\r\n" + cards(10, 20) },
        { "UTF-8 names throughout", cards(0, 30, "N:Müller;Jürgen\r\nFN:Jürgen Müller\r\n") },
        { "a broken sequence near the end (windows-1252)",
            cards(0, 30, "FN:Jürgen Müller\r\n") + "BEGIN:VCARD\r\nFN:Ren\xE9\r\nTEL:555 3333\r\nEND:VCARD\r\n" },
        { "UTF-8 mark", "\xEF\xBB\xBF" + cards(0, 20, "FN:Zoë\r\n") },
        // Cut at card starts in their code units; the names hold letters
        // outside the BMP (surrogate pairs in UTF-16).
        { "UTF-16LE mark", "\xFF\xFE" + widen(wideCards, 2, false) },
        { "UTF-16BE mark", "\xFE\xFF" + widen(wideCards, 2, true) },
        { "UTF-32LE mark", std::string("\xFF\xFE\0\0", 4) + widen(wideCards, 4, false) },
        { "UTF-32BE mark", std::string("\0\0\xFE\xFF", 4) + widen(wideCards, 4, true) },
        { "UTF-16LE without a mark", widen("\r\n" + wideCards, 2, false) },
        { "UTF-16LE cut off in a code unit", "\xFF\xFE" + widen(wideCards, 2, false) + "B" },
        { "LF line ends",
            [] {
                std::string out = cards(0, 20, "FN:Åsa\n");
                std::erase(out, '\r');
                return out;
            }() },
        { "lone CR line ends",
            [] {
                std::string out = cards(0, 20);
                std::erase(out, '\n');
                return out;
            }() },
        { "lower-case card starts",
            [] {
                std::string out;
                for (int n = 0; n < 20; ++n)
                    out += "begin:vcard\r\nfn:P\r\ntel:555 12" + std::to_string(n) + "\r\nend:vcard\r\n";
                return out;
            }() },
    };
}

class SplitReading : public ::testing::Test {
protected:
    test::TempDir dir;
};

// Cuts every pieceBytes bytes (at the next card start).
SplitLimits cutsEvery(std::uint64_t pieceBytes)
{
    return { 1, pieceBytes };
}

// Under ThreadSanitizer, which makes this test far slower, each
// fixture is read in one of the outputs (in turn) with two of the cuts: the
// pieces still pass between the threads in every way the fixtures give.
#if defined(__SANITIZE_THREAD__)
constexpr bool kEveryCombination = false;
#else
constexpr bool kEveryCombination = true;
#endif

TEST_F(SplitReading, RowsEqualForEveryJobsAndCut)
{
    const std::vector<std::uint64_t> kCuts = kEveryCombination ? std::vector<std::uint64_t> { 7, 33, 100, 350, 1000 }
                                                               : std::vector<std::uint64_t> { 7, 350 };
    std::size_t fixture = 0;
    for (const Fixture& f : fixtures()) {
        const std::string path = dir.write("f.vcf", f.bytes);
        const std::string other = dir.write("other.vcf", card(7));
        const std::vector<std::string> paths = { other, path, other };
        const std::pair<OutputFormat, bool> kOutputs[] = { { OutputFormat::Csv, false }, { OutputFormat::Csv, true },
            { OutputFormat::Jsonl, false }, { OutputFormat::Lines, true } };
        std::size_t output = 0;
        for (const auto& [format, dedup] : kOutputs) {
            if (!kEveryCombination && output++ != fixture % std::size(kOutputs))
                continue;
            const RunOutput whole = readContacts(paths, format, dedup, 1, {});
            ASSERT_EQ(whole.filesDone, 3U);
            for (const unsigned jobs : { 2U, 3U }) {
                for (const std::uint64_t cut : kCuts) {
                    EXPECT_EQ(readContacts(paths, format, dedup, jobs, cutsEvery(cut)), whole)
                        << f.name << ", format " << static_cast<int>(format) << ", dedup " << dedup << ", " << jobs
                        << " jobs, cut every " << cut;
                }
            }
        }
        // Quiet, the rows are the same and nothing else is told.
        const RunOutput quiet = readContacts(paths, OutputFormat::Csv, false, 1, {}, true);
        EXPECT_EQ(quiet.text.find("warning "), std::string::npos) << f.name;
        EXPECT_EQ(readContacts(paths, OutputFormat::Csv, false, 2, cutsEvery(33), true), quiet) << f.name;
        const RunOutput whole = readNumbers(paths, 1, {});
        for (const unsigned jobs : { 2U, 3U }) {
            for (const std::uint64_t cut : kCuts)
                EXPECT_EQ(readNumbers(paths, jobs, cutsEvery(cut)), whole) << f.name << ", numbers, cut " << cut;
        }
        ++fixture;
    }
}

// --shared holds the rows back and writes them grouped by number: the card
// numbers of rows from later pieces are still right, and the groups the same.
TEST_F(SplitReading, SharedRowsEqualForEveryJobsAndCut)
{
    const std::vector<std::uint64_t> kCuts
        = kEveryCombination ? std::vector<std::uint64_t> { 7, 100, 1000 } : std::vector<std::uint64_t> { 100 };
    // Another name for the numbers of cards 3, 17 and 29 of cards().
    const std::string sharer = dir.write("sharer.vcf",
        "BEGIN:VCARD\r\nFN:Sharer\r\nTEL:(415) 555-1003\r\nTEL:(415) 555-1029\r\nTEL:(415) "
        "555-1017\r\nEND:VCARD\r\n");
    for (const Fixture& f : fixtures()) {
        const std::string path = dir.write("f.vcf", f.bytes);
        const std::vector<std::string> paths = { path, sharer, path };
        for (const OutputFormat format : { OutputFormat::Csv, OutputFormat::Lines }) {
            const RunOutput whole = readContacts(paths, format, false, 1, {}, false, false, true);
            if (format == OutputFormat::Csv && f.bytes.find("(415) 555-1017") != std::string::npos) {
                EXPECT_NE(whole.text.find(",Sharer,"), std::string::npos) << f.name;
            }
            for (const unsigned jobs : { 2U, 3U }) {
                for (const std::uint64_t cut : kCuts) {
                    EXPECT_EQ(readContacts(paths, format, false, jobs, cutsEvery(cut), false, false, true), whole)
                        << f.name << ", format " << static_cast<int>(format) << ", " << jobs << " jobs, cut every "
                        << cut;
                }
            }
        }
    }
}

// The same on one reader, piece after piece: card numbers count on over the
// cuts, and the decision is the file's.
TEST_F(SplitReading, PiecesReadOneAfterAnotherGiveTheWholeRows)
{
    contacts::PhoneNormaliser phones("US");
    contacts::ContactFileReader reader(phones);
    for (const Fixture& f : fixtures()) {
        const std::string path = dir.write("f.vcf", f.bytes);
        std::vector<contacts::ContactRow> whole;
        std::vector<ReadWarning> wholeWarnings;
        reader.read(
            path, [&](const contacts::ContactRow& row) { whole.push_back(row); },
            [&](const ReadWarning& warning) { wholeWarnings.push_back(warning); });
        ASSERT_FALSE(whole.empty() && wholeWarnings.empty()) << f.name;
        for (const std::uint64_t cut : { 1, 5, 64, 200, 1 << 20 }) {
            std::vector<contacts::ContactRow> pieces;
            std::vector<ReadWarning> warnings;
            test::readFileInPieces(
                reader, path, cut, [&](const contacts::ContactRow& row) { pieces.push_back(row); },
                [&](const ReadWarning& warning) { warnings.push_back(warning); });
            EXPECT_EQ(pieces, whole) << f.name << ", cut every " << cut;
            EXPECT_EQ(warnings, wholeWarnings) << f.name << ", cut every " << cut;
        }
    }
}

// --card-region: each card's address and numbers decide its rows, wherever
// the cuts fall (a cut never parts an address from its card).
TEST_F(SplitReading, CardRegionRowsEqualForEveryJobsAndCut)
{
    std::string text;
    const char* countries[] = { "Deutschland", "France", "Schweiz", "", "USA" };
    const char* numbers[] = { "030 1234567", "06 12 34 56 78", "044 668 18 00", "+33 1 42 68 53 00", "(202) 555-0143" };
    for (int i = 0; i < 300; ++i) {
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P" + std::to_string(i) + "\r\nADR:;;;;;;" + countries[i % 5] + "\r\n "
            + "\r\nTEL:" + numbers[(i / 5) % 5] + "\r\nTEL:+33 1 42 68 53 00\r\nEND:VCARD\r\n";
    }
    const std::string path = dir.write("regions.vcf", text);
    const RunOutput whole = readContacts({ path }, OutputFormat::Csv, false, 1, {}, false, true);
    EXPECT_NE(whole.text.find(",+49301234567,,yes,fixed-line,DE\r\n"), std::string::npos) << whole.text.substr(0, 600);
    for (const unsigned jobs : { 2U, 3U }) {
        for (const std::uint64_t cut : { 33, 350, 1000 }) {
            EXPECT_EQ(readContacts({ path }, OutputFormat::Csv, false, jobs, cutsEvery(cut), false, true), whole)
                << jobs << " jobs, cut every " << cut;
        }
    }
}

// UTF-16 and UTF-32 files are cut in their code units, not read whole: the
// second half of one gives rows of its own, and the first ends where it starts.
TEST_F(SplitReading, WideTextIsCutInItsCodeUnits)
{
    contacts::PhoneNormaliser phones("US");
    contacts::ContactFileReader reader(phones);
    for (const Fixture& f : fixtures()) {
        if (!std::string_view(f.name).starts_with("UTF-1") && !std::string_view(f.name).starts_with("UTF-3"))
            continue;
        const std::string path = dir.write("f.vcf", f.bytes);
        FilePiece plan;
        plan.count = 2;
        plan.pieceBytes = f.bytes.size() / 2 + 1;
        contacts::SharedFileDecision decision;
        std::size_t rows[2] = { 0, 0 };
        std::size_t next[2] = { 0, 0 };
        for (std::size_t i = 0; i < 2; ++i) {
            plan.index = i;
            next[i] = reader.readPiece(path, plan, decision, [&](const contacts::ContactRow&) { ++rows[i]; }).next;
        }
        EXPECT_EQ(next[0], 1U) << f.name;
        EXPECT_GT(rows[0], 0U) << f.name;
        EXPECT_GT(rows[1], 0U) << f.name;
    }
}

// Cards piling up while the decision is open make the pieces check the file
// between them; a broken sequence far on still turns every card to
// windows-1252, and a file valid throughout stays UTF-8.
TEST_F(SplitReading, DecisionOverManyWaitingCards)
{
    const std::string names = cards(0, 30000, "N:Müller;Jürgen\r\nFN:Jürgen Müller\r\n");
    ASSERT_GT(names.size(), 2 * contacts::ContactFileReader::kMaxWaitingBytes);
    for (const std::string& bytes : { names, names + "BEGIN:VCARD\r\nFN:Ren\xE9\r\nTEL:555 3333\r\nEND:VCARD\r\n" }) {
        const std::vector<std::string> paths = { dir.write("big.vcf", bytes) };
        const RunOutput whole = readContacts(paths, OutputFormat::Csv, false, 1, {});
        EXPECT_EQ(readContacts(paths, OutputFormat::Csv, false, 2, cutsEvery(256 * 1024)), whole);
        EXPECT_EQ(readContacts(paths, OutputFormat::Csv, false, 3, cutsEvery(700 * 1024)), whole);
    }
}

// Cards left open, so every card after one nests inside it: no cut falls
// between cards, the first piece's reading goes on to the end, and the
// readings of the pieces after it, holding more rows waiting for the open
// cards than they may, wait or are dropped as it passes them.
TEST_F(SplitReading, CardsLeftOpenAcrossPieces)
{
    std::string bytes;
    for (int n = 0; bytes.size() < (std::size_t { 5 } << 20); ++n) {
        bytes += cards(n * 100, n * 100 + 100);
        bytes += "BEGIN:VCARD\r\nFN:Open " + std::to_string(n) + "\r\nTEL:555 " + std::to_string(1000 + n) + "\r\n";
    }
    const std::vector<std::string> paths = { dir.write("open.vcf", bytes), dir.write("after.vcf", card(7)) };
    const RunOutput whole = readContacts(paths, OutputFormat::Csv, false, 1, {});
    EXPECT_EQ(readContacts(paths, OutputFormat::Csv, false, 2, cutsEvery(1500 * 1024)), whole);
    EXPECT_EQ(readContacts(paths, OutputFormat::Csv, false, 3, cutsEvery(1200 * 1024)), whole);
}

// A file whose only broken UTF-8 is a character split by a fold is UTF-8, read
// whole or in pieces, with the fold where a block of the shared check ends.
TEST_F(SplitReading, FoldInsideACharacterAtABlockEnd)
{
    const std::string folded = "BEGIN:VCARD\r\nFN:Zo\xC3\r\n \xAB\r\nTEL:555 0102\r\nEND:VCARD\r\n";
    std::string bytes = cards(0, 1000, "FN:Jürgen\r\n");
    const std::string head = bytes + "BEGIN:VCARD\r\nNOTE:";
    const std::size_t at = folded.find('\xC3');
    const std::string endCard = "\r\nEND:VCARD\r\n";
    const std::size_t filler = contacts::SharedFileDecision::kBlockBytes - 1 - head.size() - endCard.size() - at;
    bytes = head + std::string(filler, 'n') + endCard + folded + cards(1000, 2000, "FN:Jürgen\r\n");
    ASSERT_EQ(bytes.substr(contacts::SharedFileDecision::kBlockBytes - 1, 3), "\xC3\r\n");
    const std::vector<std::string> paths = { dir.write("folded.vcf", bytes) };
    RawFile file(paths[0]);
    contacts::SharedFileDecision decision;
    EXPECT_EQ(decision.decide(file), contacts::FileDecoding::Utf8);
    const RunOutput whole = readContacts(paths, OutputFormat::Csv, false, 1, {});
    EXPECT_NE(whole.text.find(",Zo\xC3\xAB,"), std::string::npos);
    for (const std::uint64_t cut : { 4096, 256 * 1024 })
        EXPECT_EQ(readContacts(paths, OutputFormat::Csv, false, 2, cutsEvery(cut)), whole) << "cut every " << cut;
}

// Small files are read whole; with the default limits a file of a few
// megabytes is cut, and still gives the same output.
TEST_F(SplitReading, DefaultLimits)
{
    const std::string bytes = cards(0, 200000);
    ASSERT_GT(bytes.size(), 2 * SplitLimits {}.minPieceBytes);
    const std::vector<std::string> paths = { dir.write("big.vcf", bytes) };
    const RunOutput whole = readContacts(paths, OutputFormat::Csv, false, 1, {});
    EXPECT_EQ(readContacts(paths, OutputFormat::Csv, false, 2, {}), whole);
    EXPECT_EQ(readNumbers(paths, 2, {}), readNumbers(paths, 1, {}));

    // The progress count takes in every piece's bytes.
    OrderedCallbacks callbacks;
    callbacks.onRows = [](std::string_view, std::uint64_t) {};
    callbacks.onError = [](const std::string&, const std::string&) {};
    callbacks.onFileDone = [] {};
    CliOptions options;
    options.contacts = true;
    std::atomic<std::uint64_t> contactBytes { 0 };
    readInOrder(paths, contactsWorkers(options, "US"), 2, contactBytes, callbacks);
    EXPECT_GE(contactBytes.load(), bytes.size());
    std::atomic<std::uint64_t> numberBytes { 0 };
    extractInOrder(paths, lengthMaskOf({ 7, 10 }), 2, numberBytes, callbacks);
    EXPECT_GE(numberBytes.load(), bytes.size());
}

// The limits that leave something out are told once per file and kind, with
// the card's number in the file, also when the file is read in pieces and
// each piece meets them.
TEST_F(SplitReading, LimitWarningsOncePerFileWhateverTheCuts)
{
    std::string deep;
    for (std::size_t i = 0; i <= contacts::CardReader::kMaxDepth; ++i)
        deep += "BEGIN:VCARD\r\n";
    deep += "TEL:555 0101\r\n";
    for (std::size_t i = 0; i <= contacts::CardReader::kMaxDepth; ++i)
        deep += "END:VCARD\r\n";
    const std::string longTel
        = "BEGIN:VCARD\r\nTEL:" + std::string(contacts::CardReader::kMaxLineBytes, '5') + "\r\nEND:VCARD\r\n";
    const std::string bytes
        = cards(0, 100) + deep + cards(100, 200) + longTel + cards(200, 300) + deep + longTel + cards(300, 400);
    const std::vector<std::string> paths = { dir.write("limits.vcf", bytes) };
    const RunOutput whole = readContacts(paths, OutputFormat::Csv, false, 1, {});
    EXPECT_NE(
        whole.text.find("warning " + paths[0] + ": card 10101 is nested deeper than 10000 cards"), std::string::npos)
        << whole.text.substr(whole.text.size() - 1000);
    EXPECT_NE(
        whole.text.find("warning " + paths[0] + ": card 10202: a line over 8 MB is left out\n"), std::string::npos);
    for (const std::uint64_t cut : { 4096, 1 << 20 })
        EXPECT_EQ(readContacts(paths, OutputFormat::Csv, false, 2, cutsEvery(cut)), whole) << "cut every " << cut;
}

// A worker whose pieces say how far they read, and fail where told.
class PieceWorker final : public FileWorker {
public:
    PieceWorker(std::size_t failAt, std::size_t readsOnTo)
        : m_failAt(failAt)
        , m_readsOnTo(readsOnTo)
    {
    }
    void readFile(const std::string& path, RecordOutput& out) override
    {
        out.text() += "whole " + path + "\n";
        out.recordDone();
    }
    PieceEnd readPiece(const std::string&, const FilePiece& piece, PieceShare&, RecordOutput& out) override
    {
        out.text() += "piece " + std::to_string(piece.index) + "\n";
        out.recordDone();
        if (piece.index == m_failAt)
            throw Failure(std::make_error_code(std::errc::io_error), "broken");
        return { piece.index == 1 ? m_readsOnTo : piece.index + 1, 0 };
    }
    std::uint64_t bytesRead() const override { return 0; }
    void countInto(std::atomic<std::uint64_t>*) override { }

private:
    std::size_t m_failAt;
    std::size_t m_readsOnTo;
};

// A big file the user may not read: one error, whatever the jobs and cuts, in
// both modes, and the files around it are read.
TEST_F(SplitReading, AFileTheUserMayNotReadIsOneError)
{
    const std::string refused = dir.write("refused.vcf", cards(0, 40));
    ASSERT_EQ(::chmod(refused.c_str(), 0), 0);
    const std::string other = dir.write("other.vcf", card(7));
    const std::vector<std::string> paths = { other, refused, other };
    const auto asNobody
        = [](const std::function<RunOutput()>& read) { return test::runAsNobody([&] { return read().text; }); };
    for (const bool contacts : { true, false }) {
        const auto read = [&](unsigned jobs, SplitLimits split) {
            return asNobody([&] {
                return contacts ? readContacts(paths, OutputFormat::Csv, false, jobs, split)
                                : readNumbers(paths, jobs, split);
            });
        };
        const std::string whole = read(1, {});
        EXPECT_EQ(whole.find("error " + refused), whole.rfind("error ")) << whole;
        EXPECT_NE(whole.find("error " + refused), std::string::npos) << whole;
        EXPECT_NE(whole.find("done 3"), std::string::npos) << whole;
        for (const unsigned jobs : { 2U, 3U })
            EXPECT_EQ(read(jobs, cutsEvery(100)), whole) << (contacts ? "contacts" : "numbers") << ", " << jobs;
    }
}

TEST_F(SplitReading, PiecesReadOnOrFailing)
{
    const std::string big = dir.write("big", std::string(1000, 'x'));
    const std::string small = dir.write("small", "x");
    struct Case {
        const char* name;
        std::size_t failAt;
        std::size_t readsOnTo; // what piece 1 returns
        std::string expected;
    };
    const std::string last = "whole " + small + "\ndone 2\n";
    const Case cases[] = {
        { "every piece", 99, 2, "piece 0\npiece 1\npiece 2\npiece 3\ndone 1\n" + last },
        { "piece 1 reads on past 2", 99, 3, "piece 0\npiece 1\npiece 3\ndone 1\n" + last },
        { "piece 1 reads to the end", 99, 4, "piece 0\npiece 1\ndone 1\n" + last },
        { "piece 1 fails", 1, 0, "piece 0\npiece 1\nerror " + big + ": broken\ndone 1\n" + last },
        { "a dropped piece fails", 2, 4, "piece 0\npiece 1\ndone 1\n" + last },
    };
    for (const Case& c : cases) {
        for (const unsigned jobs : { 2U, 3U, 5U }) {
            RunOutput run;
            std::atomic<std::uint64_t> bytes { 0 };
            const WorkerFactory make = [&] { return std::make_unique<PieceWorker>(c.failAt, c.readsOnTo); };
            readInOrder({ big, small }, make, jobs, bytes,
                callbacksInto(run, [&](std::string_view rows, std::uint64_t) { run.text.append(rows); }), {},
                { 250, 250 });
            EXPECT_EQ(run.text, c.expected) << c.name << ", " << jobs << " jobs";
        }
    }
}

} // namespace
} // namespace qv::cli
