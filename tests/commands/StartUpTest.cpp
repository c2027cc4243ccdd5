/*
 * Runs Form_Load on a FakeWindow, LoggingSettings, a scripted desktop and a temporary program
 * folder. It checks the order of the steps, the start counter under "Loads", the sample list under
 * "Snapshot" and the restored option boxes. A start whose counter becomes 1, or whose counter
 * cannot be read as a number, gets the first-start defaults: boxes 5 and 6 ticked. A later start
 * reads every "Phone Length" key back into its box. Failures in the checked steps do not escape;
 * each becomes an error report on the desktop carrying a statement number, which
 * reportedStatements pulls out. RandomHomePageVisit is tested alone and across repeated loads.
 */
#include "commands/StartUp.h"

#include "MemoryReportList.h"
#include "MemorySettings.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "foundation/Addresses.h"
#include "foundation/Failure.h"
#include "input/SampleFiles.h"

#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <set>

namespace qv {
namespace {

// Settings that log every read and write, so the order of the steps shows.
class LoggingSettings : public test::MemorySettings {
public:
    // Set by the fixture's constructor; every read and write goes through it, so it must be set
    // before the first load.
    std::vector<std::string>* log = nullptr;
    std::set<std::string> failingReads; // keys whose read fails

    // The key is logged before a listed read fails, so a failed read still shows in the order of
    // steps.
    std::string read(const std::string& key, const std::string& defaultValue = {}) const override
    {
        log->push_back("read " + key);
        if (failingReads.count(key))
            throw Failure::fromErrno(EIO);
        return MemorySettings::read(key, defaultValue);
    }
    void write(const std::string& key, const std::string& value) override
    {
        log->push_back("write " + key);
        MemorySettings::write(key, value);
    }
};

// Option boxes as the window keeps them: a change is stored at once.
class StoredBoxes : public OptionBoxes {
public:
    explicit StoredBoxes(Settings& settings)
        : m_settings(settings)
    {
    }
    std::array<int, kCount> states {};

    bool ticked(int index) const override { return states.at(static_cast<std::size_t>(index)) == Ticked; }
    int state(int index) const override { return states.at(static_cast<std::size_t>(index)); }
    std::string caption(int index) const override { return std::to_string(index + 5); }
    // Rejects a state outside Unticked to Greyed before storing anything, and returns early on an
    // unchanged state, so only real changes are written. Ticking box 5, for example, writes "Phone
    // Length5" with the state's number, which is why a first start logs just two box writes.
    void setState(int index, int state) override
    {
        if (state < Unticked || state > Greyed)
            throw Failure(Errc::InvalidPropertyValue);
        int& current = states.at(static_cast<std::size_t>(index));
        if (current == state)
            return;
        current = state;
        m_settings.write("Phone Length" + std::to_string(index), std::to_string(state));
    }

private:
    Settings& m_settings;
};

class FakeWindow : public StartUpWindow {
public:
    explicit FakeWindow(Settings& settings, std::vector<std::string>& log)
        : boxes(settings)
        , m_log(log)
    {
    }
    MemoryReportList list1;
    MemoryReportList list2;
    StoredBoxes boxes;
    std::set<std::string> failing; // steps that throw
    std::string handPointer;

    void ApplySkin() override { step("skin"); }
    void loadHandPointerImage(const std::string& path) override
    {
        step("hand");
        handPointer = path;
    }
    void SetApplicationTitle() override { step("title"); }
    void setFirstColumnWidthTwips(ReportList& list, int widthTwips) override
    {
        // Tells the two lists apart by address and keeps each width for the tests.
        step(&list == &list1 ? "width1" : "width2");
        (&list == &list1 ? width1 : width2) = widthTwips;
    }
    ReportList& listView1() override { return list1; }
    ReportList& listView2() override { return list2; }
    OptionBoxes& optionBoxes() override { return boxes; }

    int width1 = 0;
    int width2 = 0;

private:
    // Logs before throwing, so the log shows that the failing step was reached and that the steps
    // after it still run.
    void step(const std::string& name)
    {
        m_log.push_back(name);
        if (failing.count(name))
            throw Failure(std::make_error_code(std::errc::not_enough_memory), name + " failed");
    }
    std::vector<std::string>& m_log;
};

class StartUp : public ::testing::Test {
protected:
    std::vector<std::string> log;
    LoggingSettings settings;
    test::ScriptedDesktop desktop;
    test::TempDir programFolder;
    // Declared after log and settings because it keeps references to both, and members are built
    // in declaration order.
    FakeWindow window { settings, log };

    StartUp() { settings.log = &log; }

    void load() { Form_Load(window, desktop, settings, programFolder.path().string()); }
    // Collects, in report order, the statement number that follows the fixed marker in each error
    // report; a report without the marker fails the test instead of adding a number.
    std::vector<int> reportedStatements() const
    {
        std::vector<int> numbers;
        for (const std::string& report : desktop.errorReports()) {
            const std::string marker = "in Tellimark2021/08/31.Form1.Form_Load at line ";
            const auto at = report.find(marker);
            EXPECT_NE(at, std::string::npos) << report;
            if (at != std::string::npos)
                numbers.push_back(std::stoi(report.substr(at + marker.size())));
        }
        return numbers;
    }
    std::vector<int> states() const { return { window.boxes.states.begin(), window.boxes.states.end() }; }
    void storeAllBoxes(const std::string& value)
    {
        for (int i = 0; i < OptionBoxes::kCount; ++i)
            settings.values["Phone Length" + std::to_string(i)] = value;
    }
};

// For example, onlyTicked({ 5, 6 }) gives every box 0 except boxes 5 and 6, which get state.
std::vector<int> onlyTicked(std::initializer_list<int> indexes, int state = 1)
{
    std::vector<int> states(OptionBoxes::kCount, 0);
    for (int i : indexes)
        states[static_cast<std::size_t>(i)] = state;
    return states;
}

TEST_F(StartUp, FirstStartCountsOneTicksTenAndElevenAndRestoresNothing)
{
    // Saved states from somewhere else are not read on a first start.
    settings.values["Phone Length3"] = "1";
    load();
    EXPECT_EQ(settings.values["Loads"], "1");
    EXPECT_EQ(states(), onlyTicked({ 5, 6 }));
    EXPECT_EQ(settings.values["Phone Length5"], "1");
    EXPECT_EQ(settings.values["Phone Length6"], "1");
    // First comes the skin. The sample list is read and, being missing, written. The counter is
    // read and written as 1, then the title and both widths follow, and Loads is read again to
    // tell a first start. No hand step runs without the cursor file, and no box key is read.
    const std::vector<std::string> expected = { "skin", "read Snapshot", "write Snapshot", "read Loads", "write Loads",
        "title", "width1", "width2", "read Loads", "write Phone Length5", "write Phone Length6" };
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(StartUp, SecondStartCountsTwoAndRestoresEveryBox)
{
    settings.values["Loads"] = "1";
    settings.values["Snapshot"] = "recorded";
    settings.values["Phone Length3"] = "1"; // the box 8
    settings.values["Phone Length5"] = "0";
    settings.values["Phone Length16"] = "1"; // the name option
    load();
    EXPECT_EQ(settings.values["Loads"], "2");
    // Boxes 3 and 16 hold 1 and are ticked, the stored 0 leaves box 5 unticked, and no first-start
    // default is applied.
    EXPECT_EQ(states(), onlyTicked({ 3, 16 }));
    for (int i = 0; i < OptionBoxes::kCount; ++i)
        EXPECT_NE(std::find(log.begin(), log.end(), "read Phone Length" + std::to_string(i)), log.end()) << i;
    EXPECT_EQ(settings.values["Snapshot"], "recorded");
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(StartUp, LaterStartWithNothingStoredLeavesEveryBoxUnticked)
{
    settings.values["Loads"] = "6";
    settings.values["Snapshot"] = "x";
    load();
    EXPECT_EQ(settings.values["Loads"], "7");
    // Missing keys leave the boxes at 0, and no defaults apply after the first start.
    EXPECT_EQ(states(), onlyTicked({}));
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(StartUp, ListsGetOneColumnEachSevenThousandTwipsWide)
{
    load();
    ASSERT_EQ(window.list1.columnCount(), 1u);
    ASSERT_EQ(window.list2.columnCount(), 1u);
    EXPECT_EQ(window.list1.columnHeader(1), " VCF File(s)");
    EXPECT_EQ(window.list2.columnHeader(1), "Results");
    EXPECT_EQ(window.width1, 7000);
    EXPECT_EQ(window.width2, 7000);
}

TEST_F(StartUp, HandPointerIsLoadedOnlyWhenItsFileExists)
{
    load();
    EXPECT_EQ(std::count(log.begin(), log.end(), "hand"), 0);

    // The cursor file is looked up in the program folder, and its full path is handed to the
    // window.
    const std::string path = programFolder.write("HAND-M.CUR", "any bytes");
    log.clear();
    load();
    EXPECT_EQ(std::count(log.begin(), log.end(), "hand"), 1);
    EXPECT_EQ(window.handPointer, path);
    EXPECT_EQ(log[1], "hand") << "between the skin and the sample list";
}

// A failing preparing step is reported with its own statement number and the
// load step goes on: the boxes still get their first-start defaults.
struct FailingStep {
    const char* step;
    int statement;
};

class StartUpFailingStep : public StartUp, public ::testing::WithParamInterface<FailingStep> { };

TEST_P(StartUpFailingStep, IsReportedAtItsStatementAndTheRestRuns)
{
    programFolder.write("HAND-M.CUR", "x");
    // The cursor file exists, so the hand step runs too. Only the failing step is reported, and
    // the counter, the second list and the defaults still come out as usual.
    window.failing.insert(GetParam().step);
    load();
    EXPECT_EQ(reportedStatements(), std::vector<int> { GetParam().statement });
    EXPECT_EQ(states(), onlyTicked({ 5, 6 }));
    EXPECT_EQ(settings.values["Loads"], "1");
    EXPECT_EQ(window.list2.columnCount(), 1u);
}

// Statement numbers rise with the order of steps: skin 100, hand 106, title 126, then the widths
// 130 and 134.
INSTANTIATE_TEST_SUITE_P(Steps, StartUpFailingStep,
    ::testing::Values(FailingStep { "skin", 100 }, FailingStep { "hand", 106 }, FailingStep { "title", 126 },
        FailingStep { "width1", 130 }, FailingStep { "width2", 134 }),
    [](const auto& row) { return std::string(row.param.step); });

// What a stored box state restores to. Numbers are read by their leading
// numeric value and rounded (halves to even); what is no box state is reported
// at 144 and the box stays unticked.
struct StoredState {
    const char* name;
    const char* stored; // nullptr: key missing
    int state;
    bool reported;
};

class StartUpRestore : public StartUp, public ::testing::WithParamInterface<StoredState> { };

TEST_P(StartUpRestore, SetsTheBoxOrReportsAt144)
{
    // A counter of 3 rules out the first-start defaults, and box 10 shows that a bad box 9 does
    // not stop the boxes after it.
    settings.values["Loads"] = "3";
    settings.values["Snapshot"] = "x";
    if (GetParam().stored)
        settings.values["Phone Length9"] = GetParam().stored;
    settings.values["Phone Length10"] = "1"; // the next box is still restored
    load();
    EXPECT_EQ(window.boxes.state(9), GetParam().state);
    EXPECT_EQ(window.boxes.state(10), 1);
    EXPECT_EQ(reportedStatements(), GetParam().reported ? std::vector<int> { 144 } : std::vector<int> {});
}

// "1abc" reads as 1 and "&H1" as hexadecimal 1. "1.5" rounds to 2 and "0.5" to 0. "2.51" rounds to
// 3 and "7" stays 7, both past Greyed at 2, so both are reported. "99999" cannot be rounded into a
// whole number and "1e999" does not fit a double, so they are reported too. "abc" and the empty
// text read as 0 without a report.
INSTANTIATE_TEST_SUITE_P(Values, StartUpRestore,
    ::testing::Values(StoredState { "One", "1", 1, false }, StoredState { "Zero", "0", 0, false },
        StoredState { "Empty", "", 0, false }, StoredState { "Missing", nullptr, 0, false },
        StoredState { "Letters", "abc", 0, false }, StoredState { "NumberThenLetters", "1abc", 1, false },
        StoredState { "Blanks", " 1 ", 1, false }, StoredState { "Greyed", "2", 2, false },
        StoredState { "HalfRoundsToEvenZero", "0.5", 0, false }, StoredState { "HalfRoundsToEvenTwo", "1.5", 2, false },
        StoredState { "NearlyOne", "0.51", 1, false }, StoredState { "Hexadecimal", "&H1", 1, false },
        StoredState { "NegativeZero", "-0.4", 0, false }, StoredState { "Seven", "7", 0, true },
        StoredState { "JustAboveGrey", "2.51", 0, true }, StoredState { "Negative", "-1", 0, true },
        StoredState { "TooLargeForAWholeNumber", "99999", 0, true },
        StoredState { "TooLargeForADouble", "1e999", 0, true }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(StartUp, EveryBadStoredStateIsReportedAndTheRestoreGoesOn)
{
    settings.values["Loads"] = "1.0e1";
    settings.values["Snapshot"] = "x";
    storeAllBoxes("7");
    settings.values["Phone Length16"] = "1";
    load();
    // "1.0e1" reads as 10 and is written back as 11, with no fraction or exponent. Each box
    // holding 7 gets its own report.
    EXPECT_EQ(settings.values["Loads"], "11");
    EXPECT_EQ(reportedStatements(), std::vector<int>(16, 144));
    EXPECT_EQ(states(), onlyTicked({ 16 }));
    // The first report carries the message of the Failure that setState threw for the out-of-range
    // state, followed by the marker with statement 144.
    const std::string first = desktop.errorReports().front();
    EXPECT_EQ(first.rfind("Invalid property value\r\nin Tellimark2021/08/31.Form1.Form_Load at line 144\r\r", 0), 0u)
        << first;
}

// The start counter: counted up by one when it reads as a number; any other
// text is reported at 114 (and not rewritten) and again at 136, after which
// the first-start defaults apply.
struct StoredLoads {
    const char* name;
    const char* stored;
    // The stored counter after the start; texts that are no number are left as they were.
    const char* after;
    std::vector<int> reports;
    bool firstStartDefaults;
};

class StartUpCounter : public StartUp, public ::testing::WithParamInterface<StoredLoads> { };

TEST_P(StartUpCounter, CountsOrReports)
{
    settings.values["Snapshot"] = "x";
    settings.values["Loads"] = GetParam().stored;
    // Box 0 is stored as ticked, so a restore shows as box 0 ticked and the first-start defaults
    // show as boxes 5 and 6.
    settings.values["Phone Length0"] = "1";
    load();
    EXPECT_EQ(settings.values["Loads"], GetParam().after);
    EXPECT_EQ(reportedStatements(), GetParam().reports);
    // A first start restores nothing: the stored box 5 stays unticked.
    EXPECT_EQ(states(), GetParam().firstStartDefaults ? onlyTicked({ 5, 6 }) : onlyTicked({ 0 }));
}

// "0" counts up to 1 and so is a first start. " 41 ", "-5", "0.5" and "2147483647" count up by
// one, the last without wrapping to a negative number. "abc", the empty text, "3x" and "1e999" are
// no numbers, so they are reported and the defaults apply.
INSTANTIATE_TEST_SUITE_P(Values, StartUpCounter,
    ::testing::Values(StoredLoads { "Zero", "0", "1", {}, true }, StoredLoads { "Blanks", " 41 ", "42", {}, false },
        StoredLoads { "Negative", "-5", "-4", {}, false }, StoredLoads { "Fraction", "0.5", "1.5", {}, false },
        StoredLoads { "Huge", "2147483647", "2147483648", {}, false },
        StoredLoads { "Letters", "abc", "abc", { 114, 136 }, true },
        StoredLoads { "Empty", "", "", { 114, 136 }, true },
        StoredLoads { "NumberThenLetters", "3x", "3x", { 114, 136 }, true },
        StoredLoads { "TooLarge", "1e999", "1e999", { 114, 136 }, true }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(StartUp, UnreadableStoreIsReportedAtEachReadingStatementAndTheDefaultsApply)
{
    settings.failReads = true;
    load();
    // With every read failing, 108 is the sample list, 114 the counter and 136 the first-start
    // check, and the failed check falls back to the defaults.
    EXPECT_EQ(reportedStatements(), (std::vector<int> { 108, 114, 136 }));
    EXPECT_EQ(states(), onlyTicked({ 5, 6 }));
    EXPECT_EQ(settings.values.count("Snapshot"), 0u) << "an unreadable list is not overwritten";
    EXPECT_EQ(window.list1.columnCount(), 1u);
}

TEST_F(StartUp, UnwritableStoreIsReportedAtEachWritingStatement)
{
    settings.failWrites = true;
    load();
    // 108 the sample list, 114 the counter. The counter then still reads 0,
    // which is no first start: the restore finds nothing to set.
    EXPECT_EQ(reportedStatements(), (std::vector<int> { 108, 114 }));
    EXPECT_EQ(states(), onlyTicked({}));
    EXPECT_EQ(window.list1.columnCount(), 1u);
}

// ---- sample list ----------------------------------------------------------------

TEST_F(StartUp, MissingOrEmptySnapshotRecordsTheSampleList)
{
    for (const char* b : { "a.vcf", "b.vcf", "c.vcf" })
        programFolder.write(std::string("Samples/") + b, "BEGIN:VCARD");
    const std::string folder = programFolder.path().string();
    // Each sample is recorded by its full path, and the paths are joined with '|' (here in name
    // order); the stored value unscrambles with sampleListKey into that text. The loop runs once
    // with the key missing and once with it empty, clearing the values between rounds.
    const std::string expected = folder + "/Samples/a.vcf|" + folder + "/Samples/b.vcf|" + folder + "/Samples/c.vcf";
    for (const char* before : { static_cast<const char*>(nullptr), "" }) {
        settings.values.clear();
        if (before)
            settings.values["Snapshot"] = before;
        load();
        EXPECT_EQ(UnscrambleText(settings.values["Snapshot"], sampleListKey()), expected);
    }
}

TEST_F(StartUp, RecordedSnapshotIsLeftAlone)
{
    programFolder.write("Samples/new.vcf", "BEGIN:VCARD");
    settings.values["Snapshot"] = "earlier";
    load();
    EXPECT_EQ(settings.values["Snapshot"], "earlier");
}

TEST_F(StartUp, MissingSamplesFolderRecordsTheEmptyListSilently)
{
    load();
    // Without a Samples folder, the empty list is stored as an empty value, with no message.
    EXPECT_EQ(settings.values.at("Snapshot"), "");
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(StartUp, ThousandsOfSamplesAreRecorded)
{
    for (int i = 0; i < 3000; ++i)
        programFolder.write("Samples/card" + std::to_string(10000 + i) + ".vcf", "");
    load();
    const std::string recorded = UnscrambleText(settings.values["Snapshot"], sampleListKey());
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '|'), 2999);
    EXPECT_TRUE(desktop.errorReports().empty());
    EXPECT_GT(desktop.yields, 0) << "the scramble lets the window breathe";
}

TEST_F(StartUp, SnapshotThatCannotBeReadIsNotRecordedOver)
{
    programFolder.write("Samples/a.vcf", "");
    settings.values["Snapshot"] = "earlier";
    settings.failingReads = { "Snapshot" };
    load();
    EXPECT_EQ(settings.values["Snapshot"], "earlier");
    // A failed read of the list is reported at 108 and not taken as a missing list, so the earlier
    // value stays.
    EXPECT_EQ(reportedStatements(), std::vector<int> { 108 });
}

// ---- home page -------------------------------------------------------------------

TEST(RandomHomePageVisit, OpensTheHomePageOnlyOnASeven)
{
    // Each visit takes exactly one draw from the scripted desktop, and only a draw of exactly 7
    // opens kHomePageUrl.
    for (int draw : { 1, 6, 7, 8, 70, 100 }) {
        test::ScriptedDesktop desktop;
        desktop.draws = { draw };
        RandomHomePageVisit(desktop);
        EXPECT_EQ(desktop.drawsTaken, 1);
        const std::vector<std::string> expected
            = draw == 7 ? std::vector<std::string> { std::string(kHomePageUrl) } : std::vector<std::string> {};
        EXPECT_EQ(desktop.texts("openUrl"), expected) << draw;
    }
}

TEST(RandomHomePageVisit, PageThatCannotBeOpenedIsNoFailure)
{
    test::ScriptedDesktop desktop;
    desktop.draws = { 7 };
    desktop.openUrlResult = false;
    // A false result from openUrl is neither thrown nor reported.
    EXPECT_NO_THROW(RandomHomePageVisit(desktop));
    EXPECT_TRUE(desktop.errorReports().empty());
}

TEST(RandomHomePageVisit, HomePageIsAPlainWebAddress)
{
    const std::string address(kHomePageUrl);
    EXPECT_EQ(address.rfind("https://", 0), 0u);
    EXPECT_EQ(address.find_first_of(" \"'`$;&|<>\\"), std::string::npos);
}

TEST_F(StartUp, OneStartInAHundredOpensTheHomePage)
{
    settings.values["Snapshot"] = "x";
    for (int draw = 1; draw <= 100; ++draw)
        desktop.draws.push_back(draw);
    // Each load takes the next of the draws 1 to 100, so exactly one of the hundred loads draws 7.
    // The stored Snapshot keeps the sample list from being recorded each time, and the counter
    // climbs from nothing to 100.
    for (int start = 0; start < 100; ++start)
        load();
    EXPECT_EQ(desktop.texts("openUrl").size(), 1u);
    EXPECT_EQ(settings.values["Loads"], "100");
}

} // namespace
} // namespace qv
