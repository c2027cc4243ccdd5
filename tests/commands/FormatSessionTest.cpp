#include "commands/FormatSession.h"

#include "AsNobody.h"
#include "ReadFile.h"
#include "RunCompanion.h"
#include "TempDir.h"
#include "contacts/ContactOutput.h"
#include "contacts/ContactView.h"
#include "contacts/ViewText.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv {
namespace {

using contacts::SaveFormat;
using contacts::ViewFilter;

constexpr const char* kCards
    = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\n"
      "TEL;TYPE=CELL:+1 (415) 555-2671\r\nTEL;TYPE=WORK:(800) 555-0199\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:M\xC3\xBCller, J\xC3\xBCrgen\r\n"
      "TEL:+49 30 1234567\r\nTEL:+49 151 23456789\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:=Formula\r\nTEL:1\r\nTEL:415-555-2671\r\nEND:VCARD\r\n";
constexpr const char* kNoTelephone = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody\r\nEND:VCARD\r\n";
// Numbers read differently in each region: national forms, an extension, a
// tel: URI with its own context.
constexpr const char* kRegional
    = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nTEL:(415) 555-2671 ext. 12\r\nTEL:030 1234567\r\n"
      "TEL:tel:30-1234567;phone-context=+49\r\nTEL:020 7946 0958\r\nTEL:+1 800 555 0199\r\nEND:VCARD\r\n";

// Polls the session until its work is done, as the window's timer does.
void settle(FormatSession& s)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (s.poll() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(s.busy()) << "the session did not settle";
}

std::string repeated(const char* text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

class FormatSessionTest : public ::testing::Test {
protected:
    test::TempDir files;
    std::vector<std::string> inputs;
    std::string cards = files.write("cards.vcf", kCards);

    std::unique_ptr<FormatSession> readIn(const std::string& region, std::vector<std::string> paths)
    {
        inputs = std::move(paths);
        auto s = std::make_unique<FormatSession>([this] { return inputs; });
        s->setRegion(region);
        s->readAgain();
        settle(*s);
        return s;
    }
    std::string companion(std::vector<std::string> args, const std::vector<std::string>& paths)
    {
        args.insert(args.begin(), { "--contacts", "--region", "US" });
        args.insert(args.end(), paths.begin(), paths.end());
        return test::runCompanion(args).out;
    }
    std::string save(FormatSession& s, SaveFormat format, const std::string& name)
    {
        const std::string path = (files.path() / name).string();
        EXPECT_TRUE(s.save(path, format));
        settle(s);
        for (const FormatSession::Outcome& o : s.takeOutcomes())
            EXPECT_EQ(o.error, "") << name;
        return test::readFile(path);
    }
    // The cards of the rows shown, in the order shown.
    static std::vector<std::uint64_t> shownCards(const FormatSession& s)
    {
        std::vector<std::uint64_t> out;
        for (const std::uint32_t row : s.shown())
            out.push_back(s.store().card(row));
        return out;
    }
    static void setSearch(FormatSession& s, const std::string& text)
    {
        ViewFilter f = s.filter();
        f.search = text;
        s.setFilter(f);
        settle(s);
    }
};

TEST_F(FormatSessionTest, SavesAndCopiesTheRowsShownAsTheCompanionWritesThem)
{
    const std::string empty = files.write("empty.vcf", kNoTelephone);
    auto s = readIn("US", { cards, empty });
    EXPECT_EQ(s->shown().size(), 6u);
    EXPECT_EQ(s->cards(), 3u);
    EXPECT_EQ(s->filesRead(), 2u);
    ASSERT_EQ(s->notes().size(), 1u);
    EXPECT_EQ(s->notes()[0].path, empty);
    EXPECT_EQ(s->notes()[0].what, FormatSession::kNoTelephoneEntry);
    const struct {
        SaveFormat format;
        std::vector<std::string> args;
    } saves[] = {
        { SaveFormat::Csv, { "--format", "csv" } },
        { SaveFormat::ExcelCsv, { "--format", "csv", "--excel" } },
        { SaveFormat::Jsonl, { "--format", "jsonl" } },
    };
    for (const auto& c : saves)
        EXPECT_EQ(save(*s, c.format, "out"), companion(c.args, { cards, empty })) << c.args.back();

    // A copy is the rows given, in the columns given, once the job is done.
    ASSERT_TRUE(s->copy({ 4, 0 }, { static_cast<int>(contacts::ViewColumn::Card), 0 }));
    EXPECT_FALSE(s->copy({ 0 }, { 0 })) << "one copy at a time";
    settle(*s);
    const std::vector<FormatSession::Outcome> copied = s->takeOutcomes();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].kind, FormatSession::Outcome::Kind::Copied);
    EXPECT_EQ(copied[0].text, "Card\tName\n3\t'=Formula\n1\tJane Doe\n");
}

// The rows shown never depend on how the search was typed: letter by letter
// (each view narrowed from the one before), letters taken back one by one
// (built afresh) or at once; sorted, they keep their order.
TEST_F(FormatSessionTest, TypingNarrowsToTheRowsASearchAtOnceShows)
{
    auto s = readIn("US", { cards });
    s->setSort({ static_cast<int>(contacts::ViewColumn::Card), true });
    settle(*s);
    for (const std::string text : { "(4", "+4", "+1 (415", " 5", "Jane D", "j\xC3\xBC", "4155" }) {
        std::vector<std::vector<std::uint64_t>> atOnce;
        for (std::size_t n = 0; n <= text.size(); ++n) {
            setSearch(*s, "");
            setSearch(*s, text.substr(0, n));
            atOnce.push_back(shownCards(*s));
        }
        for (std::size_t n = 1; n <= text.size(); ++n) {
            setSearch(*s, text.substr(0, n));
            EXPECT_EQ(shownCards(*s), atOnce[n]) << "typed " << text.substr(0, n);
        }
        for (std::size_t n = text.size(); n-- > 0;) {
            setSearch(*s, text.substr(0, n));
            EXPECT_EQ(shownCards(*s), atOnce[n]) << "taken back to " << text.substr(0, n);
        }
    }
    setSearch(*s, "4");
    EXPECT_EQ(shownCards(*s), (std::vector<std::uint64_t> { 3, 2, 2, 1 }));
    setSearch(*s, "41");
    EXPECT_EQ(shownCards(*s), (std::vector<std::uint64_t> { 3, 1 }));
}

// A region chosen after the reading gives the rows a reading in that region
// gives, whichever region came before.
TEST_F(FormatSessionTest, ARegionChangeGivesTheRowsOfAFreshReading)
{
    const std::vector<std::string> paths = { cards, files.write("regional.vcf", kRegional) };
    const auto rows = [](const FormatSession& s) {
        std::string out;
        contacts::appendSaveRows(out, s.store(), s.files(), s.shown(), SaveFormat::Csv, contacts::NumberFormat::E164);
        return out;
    };
    const std::pair<const char*, const char*> changes[]
        = { { "US", "" }, { "", "US" }, { "US", "DE" }, { "DE", "GB" }, { "GB", "US" } };
    for (const auto& [from, to] : changes) {
        auto changed = readIn(from, paths);
        changed->setRegion(to);
        EXPECT_TRUE(changed->busy());
        settle(*changed);
        const auto fresh = readIn(to, paths);
        EXPECT_EQ(rows(*changed), rows(*fresh)) << from << " to " << to;
        EXPECT_EQ(changed->shown().size(), 11u);
    }
}

// A save writes the rows shown when it was asked for and runs to its end
// whatever comes meanwhile; the rows stay until it is done.
TEST_F(FormatSessionTest, ASaveRunsToItsEndWhateverComesMeanwhile)
{
    const std::string big = files.write("many.vcf", repeated(kCards, 3000));
    auto s = readIn("US", { cards, big });
    const std::string expected = companion({ "--format", "csv" }, { cards, big });
    const std::pair<const char*, std::function<void()>> meanwhile[] = {
        { "read again", [&] { s->readAgain(); } },
        { "region", [&] { s->setRegion("DE"); } },
        { "close", [&] { s->close(); } },
    };
    for (const auto& [name, action] : meanwhile) {
        const std::string path = (files.path() / (std::string(name) + ".csv")).string();
        ASSERT_TRUE(s->save(path, SaveFormat::Csv));
        EXPECT_FALSE(s->save(path, SaveFormat::Csv)) << "one save at a time";
        action();
        settle(*s);
        for (const FormatSession::Outcome& o : s->takeOutcomes())
            EXPECT_EQ(o.error, "") << name;
        EXPECT_EQ(test::readFile(path), expected) << name;
        if (std::string(name) == "close") {
            // Closed and the save done, the rows are gone.
            EXPECT_EQ(s->store().size(), 0u);
            EXPECT_EQ(s->store().textBytes() + s->store().overheadBytes(), 0u);
            EXPECT_EQ(s->shown().capacity(), 0u);
            s->readAgain();
            settle(*s);
        }
        EXPECT_EQ(s->shown().size(), 6u + 3000u * 6u) << name;
        s->setRegion("US");
        settle(*s);
    }
    // Saved while reading: the rows shown then, whole, in reading order.
    s->readAgain();
    while (s->reading() && s->shown().empty())
        s->poll();
    const std::string path = (files.path() / "reading.csv").string();
    ASSERT_TRUE(s->save(path, SaveFormat::Csv));
    settle(*s);
    const std::string partial = test::readFile(path);
    EXPECT_EQ(partial, expected.substr(0, partial.size()));
    EXPECT_EQ(partial.substr(partial.size() - 2), "\r\n");
    EXPECT_EQ(s->shown().size(), 6u + 3000u * 6u);
}

// A save asked for as the reading ends writes the rows shown then (none), and
// the rows read come in after it, none lost.
TEST_F(FormatSessionTest, ASaveAsTheReadingEndsLosesNoRow)
{
    inputs = { cards };
    FormatSession s([this] { return inputs; });
    s.setRegion("US");
    s.readAgain();
    // Not polled: the rows wait in the reading until it has ended.
    while (s.readingProgress()->files < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string path = (files.path() / "ending.csv").string();
    ASSERT_TRUE(s.save(path, SaveFormat::Csv));
    settle(s);
    EXPECT_EQ(test::readFile(path), contacts::kCsvHeader);
    EXPECT_EQ(s.shown().size(), 6u);
    EXPECT_EQ(s.cards(), 3u);
}

// Stopped, the reading says how far it came; closed while reading, nothing
// waits for it and no work remains.
TEST_F(FormatSessionTest, AStopSaysHowFarTheReadingCame)
{
    std::vector<std::string> paths;
    const std::string many = repeated(kCards, 3000);
    for (int i = 0; i < 40; ++i)
        paths.push_back(files.write("big" + std::to_string(i) + ".vcf", many));
    inputs = paths;
    FormatSession s([this] { return inputs; });
    s.setRegion("US");
    s.readAgain();
    while (s.reading() && s.readingProgress()->bytes == 0)
        s.poll();
    s.stopReading();
    settle(s);
    ASSERT_TRUE(s.stopped().has_value());
    EXPECT_EQ(s.stopped()->filesTotal, 40u);
    EXPECT_LE(s.stopped()->files, 40u);
    EXPECT_EQ(s.stopped()->bytesTotal, 40 * many.size());
    // Read again to the end: the note goes.
    s.readAgain();
    EXPECT_FALSE(s.stopped().has_value());
    s.close();
    EXPECT_FALSE(s.reading());
    EXPECT_FALSE(s.busy());
    EXPECT_EQ(s.store().size(), 0u);
}

TEST_F(FormatSessionTest, AnEmptyListOrUnreadableFilesAreTold)
{
    auto s = readIn("US", {});
    EXPECT_TRUE(s->inputsEmpty());
    EXPECT_EQ(s->store().size(), 0u);
    const std::string missing = (files.path() / "missing.vcf").string();
    s->addPaths({ missing, cards });
    EXPECT_FALSE(s->inputsEmpty());
    settle(*s);
    EXPECT_EQ(s->shown().size(), 6u);
    ASSERT_EQ(s->notes().size(), 1u);
    EXPECT_EQ(s->notes()[0].path, missing);
}

// A machine that refuses new threads (a limit on the user's processes; root
// is exempt, so as nobody): the failure is told and the session stays usable.
TEST_F(FormatSessionTest, AThreadThatCannotStartIsToldAndLeavesItUsable)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts no thread after a fork of a process with threads";
#endif
    std::filesystem::permissions(files.path(), std::filesystem::perms(0755));
    auto s = readIn("US", { cards });
    const std::string outcome = test::runAsNobody([&] {
        if (const std::string trouble = test::refuseNewThreads(); !trouble.empty())
            return trouble;
        const auto wait = [&] {
            for (int i = 0; i < 10000 && s->poll(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        s->readAgain();
        wait();
        std::string seen = s->busy() ? "busy|" : "idle|";
        seen += s->problem() + "|";
        ViewFilter jane = s->filter();
        jane.search = "Jane";
        s->setFilter(jane);
        wait();
        seen += s->busy() ? "busy" : "idle";
        return seen;
    });
    EXPECT_EQ(outcome.substr(0, 5), "idle|") << outcome;
    EXPECT_NE(outcome.find("no thread could be started"), std::string::npos) << outcome;
    EXPECT_EQ(outcome.substr(outcome.size() - 4), "idle") << outcome;
}

// A book to review: a national number with an address, one the card cannot
// settle (its address and its other numbers name two countries), one of the
// default region, and a number two people share.
constexpr const char* kBook = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nADR:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\n"
                              "TEL:030 1234567\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora\r\nADR:;;Hauptstr. 2;Berlin;;10115;Deutschland\r\n"
                              "TEL:+1 202 555 0143\r\nTEL:(202) 555-0188\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carl\r\nTEL:(415) 555-2671\r\nTEL:*31#\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Emil\r\nTEL;TYPE=HOME:+49 30 1234567\r\nEND:VCARD\r\n";

// Each row is decided as the fixed cards are written; a country chosen for a
// card decides it first, until the next reading.
TEST_F(FormatSessionTest, RowsAreReviewedAsTheFixedCardsAreWritten)
{
    const std::string book = files.write("book.vcf", kBook);
    auto s = readIn("US", { book });
    ASSERT_EQ(s->store().size(), 6u);
    using C = contacts::ViewColumn;
    const auto cells = [&](C column) {
        std::vector<std::string> out;
        for (std::uint32_t row = 0; row < s->store().size(); ++row)
            out.push_back(s->cellText(row, static_cast<int>(column), contacts::NumberFormat::International));
        return out;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(
        cells(C::Status), (Texts { "changed", "international", "ambiguous", "changed", "special", "international" }));
    EXPECT_EQ(cells(C::Country),
        (Texts { "DE (address)", "US (written)", "DE (address)", "US (default)", "", "DE (written)" }));
    EXPECT_EQ(cells(C::New), (Texts { "+49 30 1234567", "", "", "+1 415-555-2671", "", "" }));
    EXPECT_EQ(cells(C::Number)[0], "+49 30 1234567");
    EXPECT_EQ(s->filesToChange(), 1u);

    // Without each card's country the numbers are read in the region alone;
    // what the writing does stays the rewrite's.
    s->setPerCard(false);
    settle(*s);
    EXPECT_EQ(cells(C::Country)[0], "US (default)");
    EXPECT_EQ(cells(C::Number)[0], "+1 0301234567"); // not valid so
    EXPECT_EQ(cells(C::Status)[0], "changed");
    s->setPerCard(true);
    settle(*s);

    // The filters: what changes, and the number Anna and Emil share.
    const struct {
        contacts::ChangesFilter changes;
        bool shared;
        std::vector<std::uint64_t> cards;
    } filters[] = {
        { contacts::ChangesFilter::WillChange, false, { 1, 3 } },
        { contacts::ChangesFilter::LeftAsWritten, false, { 2, 3 } },
        { contacts::ChangesFilter::AlreadyInternational, false, { 2, 4 } },
        { contacts::ChangesFilter::All, true, { 1, 4 } },
    };
    for (const auto& f : filters) {
        ViewFilter filter;
        filter.changes = f.changes;
        filter.shared = f.shared;
        s->setFilter(filter);
        settle(*s);
        EXPECT_EQ(shownCards(*s), f.cards) << static_cast<int>(f.changes) << f.shared;
    }
    s->setFilter({});
    settle(*s);

    // Dora's card settled; the change log is the companion's with that choice.
    EXPECT_FALSE(s->chooseRegion({ 2 }, "XX"));
    ASSERT_TRUE(s->chooseRegion({ 2 }, "US"));
    settle(*s);
    EXPECT_EQ(cells(C::Status)[2], "changed");
    EXPECT_EQ(cells(C::Country)[2], "US (chosen)");
    EXPECT_EQ(cells(C::New)[2], "+1 202-555-0188");
    EXPECT_EQ(s->chosenRegion(1), "US");
    const std::string regions = files.write("regions.csv", "file,card,region\r\n" + book + ",2,US\r\n");
    EXPECT_EQ(save(*s, SaveFormat::Changes, "changes.csv"),
        test::runCompanion({ "--rewrite", "--region", "US", "--quiet", "--dry-run", "--regions-from", regions,
                               "--changes", "-", book })
            .out);
    // The change log read back chooses the same.
    EXPECT_EQ(test::runCompanion({ "--rewrite", "--region", "US", "--quiet", "--regions-from",
                                     (files.path() / "changes.csv").string(), book })
                  .out,
        test::runCompanion({ "--rewrite", "--region", "US", "--quiet", "--regions-from", regions, book }).out);

    // Written into a folder: the companion's bytes with the same choice.
    const std::string folder = (files.path() / "fixed").string();
    ASSERT_TRUE(s->writeFixedCards({ rewrite::RewriteFormat::International, false, true, folder }));
    EXPECT_TRUE(s->writingCards());
    settle(*s);
    const std::vector<FormatSession::Outcome> written = s->takeOutcomes();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].kind, FormatSession::Outcome::Kind::Written);
    EXPECT_EQ(written[0].error, "");
    EXPECT_EQ(written[0].written.filesWritten, 1u);
    EXPECT_EQ(written[0].written.numbersChanged, 3u);
    EXPECT_EQ(written[0].written.leftAsWritten, 1u);
    EXPECT_EQ(test::readFile(folder + "/book.vcf"),
        test::runCompanion({ "--rewrite", "--region", "US", "--quiet", "--regions-from", regions, book }).out);

    // A new reading forgets the choices.
    s->readAgain();
    settle(*s);
    EXPECT_TRUE(s->chosenRegions().empty());
    EXPECT_EQ(cells(C::Status)[2], "ambiguous");
}

// Replacing the originals keeps each as FILE.orig; a second writing finds
// nothing to change.
TEST_F(FormatSessionTest, WritingOverTheOriginalsKeepsThem)
{
    const std::string book = files.write("in/book.vcf", kBook);
    auto s = readIn("US", { (files.path() / "in").string() });
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(s->writeFixedCards({ rewrite::RewriteFormat::E164, false, false, "" }));
        settle(*s);
        const std::vector<FormatSession::Outcome> written = s->takeOutcomes();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].written.filesWritten, run == 0 ? 1u : 0u);
        EXPECT_TRUE(written[0].written.refused.empty());
    }
    EXPECT_EQ(test::readFile(book + ".orig"), kBook);
    EXPECT_NE(test::readFile(book).find("TEL:+493012345"
                                        "67\r\n"),
        std::string::npos);
}

} // namespace
} // namespace qv
