// The window's load step against a real settings file: what the user meets on a
// first start, a second start, and with a settings file that is broken.
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "foundation/QSettingsStore.h"
#include "input/SampleFiles.h"
#include "window/Form1.h"
#include "window/QtDesktop.h"
#include "window/ReportListView.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Fixture for one user across starts: one folder stands beside the program and another holds
// Marlowen.ini. The ScriptedDesktop records the messages shown and the error reports. Each start()
// builds a new Form1 over the given store and runs its load step.
class Form1StartUp : public ::testing::Test {
protected:
    test::TempDir programFolder;
    test::TempDir configFolder;
    test::ScriptedDesktop desktop;

    QString iniPath() const { return QString::fromStdString((configFolder.path() / "Marlowen.ini").string()); }
    void writeIni(const std::string& bytes) const { configFolder.write("Marlowen.ini", bytes); }

    // One start of the program: a fresh window over the settings file.
    std::unique_ptr<Form1> start(QSettingsStore& store)
    {
        auto form = std::make_unique<Form1>(desktop, store, QString::fromStdString(programFolder.path().string()));
        form->Form_Load();
        return form;
    }
    std::vector<int> ticked(const Form1& form) const
    {
        // Gathers the indices from 0 to kCount - 1 whose box is ticked, in ascending order, so a
        // check against { 5, 6 } also checks the order.
        std::vector<int> boxes;
        for (int i = 0; i < OptionBoxes::kCount; ++i) {
            if (form.ticked(i))
                boxes.push_back(i);
        }
        return boxes;
    }
    static bool opensLikeAWindow(Form1& form)
    {
        const auto* list1 = form.findChild<ReportListView*>(QStringLiteral("ListView1"));
        // The window counts as opened when its title, the single column of each list, ListView1's
        // presence and the width of that list's first header section all match.
        return form.windowTitle() == QStringLiteral("Quorvane") && form.inputList().columnCount() == 1
            && form.resultsList().columnCount() == 1 && list1 != nullptr && list1->header()->sectionSize(0) == 467;
    }
};

TEST_F(Form1StartUp, FirstThenSecondStartKeepTheUsersBoxes)
{
    QSettingsStore store(iniPath());
    {
        // The window is destroyed at the end of this block, while `store` lives on. The second
        // start opens its own store over the same file, so it sees only what the file holds.
        auto form = start(store);
        EXPECT_TRUE(opensLikeAWindow(*form));
        EXPECT_EQ(ticked(*form), (std::vector<int> { 5, 6 }));
        EXPECT_EQ(store.read("Loads"), "1");
        // The user ticks the box 8 and unticks the box 11.
        QTest::mouseClick(form->findChild<QCheckBox*>(QStringLiteral("Check1_3")), Qt::LeftButton);
        QTest::mouseClick(form->findChild<QCheckBox*>(QStringLiteral("Check1_6")), Qt::LeftButton);
    }
    QSettingsStore again(iniPath());
    auto form = start(again);
    EXPECT_EQ(again.read("Loads"), "2");
    EXPECT_EQ(again.read("Phone Length3"), "1");
    // The first start ticks boxes 5 and 6 by default. The two clicks tick box 3 and untick box 6,
    // and the second start reads them back as { 3, 5 }.
    EXPECT_EQ(ticked(*form), (std::vector<int> { 3, 5 }));
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(Form1StartUp, SamplesBesideTheProgramAreRecordedOnTheFirstStart)
{
    programFolder.write("Samples/a.vcf", "BEGIN:VCARD");
    programFolder.write("Samples/b.vcf", "BEGIN:VCARD");
    QSettingsStore store(iniPath());
    start(store);
    const std::string folder = programFolder.path().string();
    // The "Snapshot" value is unscrambled with sampleListKey(). It must hold the two sample paths
    // joined by "|", a.vcf first.
    EXPECT_EQ(UnscrambleText(store.read("Snapshot"), sampleListKey()),
        folder + "/Samples/a.vcf|" + folder + "/Samples/b.vcf");
}

// Broken settings files: the window opens in every case, with the reports the
// load step gives for what it could not read, and nothing else.
struct BrokenFile {
    const char* name;
    std::string contents;
    // The numbers expected after "Form1.Form_Load at line " in the error reports, in the order
    // they are reported.
    std::vector<int> reports;
    std::vector<int> ticked;
};

class Form1BrokenSettings : public Form1StartUp, public ::testing::WithParamInterface<BrokenFile> { };

TEST_P(Form1BrokenSettings, WindowStillOpens)
{
    writeIni(GetParam().contents);
    QSettingsStore store(iniPath());
    auto form = start(store);
    EXPECT_TRUE(opensLikeAWindow(*form));
    std::vector<int> reported;
    for (const std::string& report : desktop.errorReports()) {
        const auto at = report.find("Form1.Form_Load at line ");
        ASSERT_NE(at, std::string::npos) << report;
        // at + 24 skips the marker, which is 15 characters for "Form1.Form_Load" plus 9 for " at
        // line ", so only the number is parsed.
        reported.push_back(std::stoi(report.substr(at + 24)));
    }
    EXPECT_EQ(reported, GetParam().reports);
    EXPECT_EQ(ticked(*form), GetParam().ticked);
}

// Each case is named by its `name` field, so the test names read as
// Files/Form1BrokenSettings.Garbage and the like.
INSTANTIATE_TEST_SUITE_P(Files, Form1BrokenSettings,
    ::testing::Values(
        BrokenFile { "Garbage", std::string("\x01\xff\xfe garbage ]]] [[[\n=====\n\x00\x7f", 28), {}, { 5, 6 } },
        // A damaged file is no failure: what could be read is used.
        BrokenFile { "TruncatedInsideTheSection", "[Quorvane]\nLoads=4\nPhone Length2=1\nPhone Len", {}, { 2 } },
        BrokenFile { "TruncatedInsideAValue", "[Quorvane]\nLoads=", { 114, 136 }, { 5, 6 } },
        BrokenFile { "GarbageValues",
            "[Quorvane]\nLoads=9\nPhone Length0=abc\nPhone Length1=7\nPhone Length2=1\nPhone Length3=-3\n"
            "Phone Length4=\"1\"\nPhone Length5=1, 2\n",
            { 144, 144 }, { 2, 4, 5 } },
        BrokenFile { "CounterIsNoNumber", "[Quorvane]\nLoads=many\nPhone Length0=1\n", { 114, 136 }, { 5, 6 } },
        BrokenFile { "OtherSectionsOnly", "[Elsewhere]\nLoads=5\nPhone Length0=1\n", {}, { 5, 6 } }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Form1StartUp, DamagedFileKeepsWhatCouldBeReadAndIsRewrittenWhole)
{
    writeIni("[Quorvane]\nLoads=4\nPhone Length2=1\nPhone Len");
    {
        QSettingsStore store(iniPath());
        auto form = start(store);
        EXPECT_TRUE(desktop.errorReports().empty());
        EXPECT_EQ(ticked(*form), (std::vector<int> { 2 }));
    }
    desktop.shown.clear();
    QSettingsStore store(iniPath());
    auto form = start(store);
    EXPECT_TRUE(desktop.shown.empty());
    // Loads goes from 4 to 6 over the two starts, so the first start read the counter from the
    // truncated file and each start added one to it.
    EXPECT_EQ(store.read("Loads"), "6");
    EXPECT_EQ(ticked(*form), (std::vector<int> { 2 }));
    QSettings raw(iniPath(), QSettings::IniFormat);
    // Once rewritten, the file parses without error.
    EXPECT_EQ(raw.status(), QSettings::NoError) << "the next write rewrote the damaged file";
}

TEST_F(Form1StartUp, SettingsFileThatCannotBeReadStillOpensTheWindow)
{
    // A folder named Marlowen.ini makes every read and write of the settings fail, yet the window
    // must still open with the default boxes.
    std::filesystem::create_directories(configFolder.path() / "Marlowen.ini");
    QSettingsStore store(iniPath());
    auto form = start(store);
    EXPECT_TRUE(opensLikeAWindow(*form));
    std::vector<std::string> lines;
    for (const std::string& report : desktop.errorReports())
        lines.push_back(report.substr(report.find("at line ")));
    // Every read fails (108, 114, 136); the default boxes are ticked but cannot
    // be stored (138, 140).
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, 11), "at line " + std::to_string(std::vector<int> { 108, 114, 136, 138, 140 }[i]));
    EXPECT_EQ(ticked(*form), (std::vector<int> { 5, 6 }));
}

TEST_F(Form1StartUp, MissingPointerImagesAreNoFailure)
{
    QSettingsStore store(iniPath());
    auto form = start(store);
    EXPECT_TRUE(desktop.shown.empty());
    // Without images beside the program, no message appears and the hand cursor property is never
    // set on the window.
    EXPECT_FALSE(form->property(kHandCursorProperty).isValid());
}

} // namespace
} // namespace qv
