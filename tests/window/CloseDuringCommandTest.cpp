// Closing the window while a long command yields: the command unwinds through
// its normal paths (the save's temporary file goes, the old file stays, the
// settings stored so far stay) and the program goes on to end normally.

#include "MemorySettings.h"
#include "ReadFile.h"
#include "TempDir.h"
#include "window/Form1.h"
#include "window/QtDesktop.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

// The Qt desktop with its dialogs and message boxes answered by the test and
// a clock that moves 100 ms per reading, so every yield runs events. At the
// yield numbered closeAtYield it closes the window first.
class AnsweringDesktop : public QtDesktop {
public:
    AnsweringDesktop()
        : QtDesktop([this] { return m_now += 100; })
    {
    }
    std::string saveAnswer;
    std::string folderAnswer;
    std::vector<std::string> notices; // information and error reports
    int closeAtYield = 0;
    std::function<void()> closeWindow;

    void countYieldsFromHere() { m_yields = 0; }
    void yieldToEvents() override
    {
        if (++m_yields == closeAtYield)
            closeWindow();
        QtDesktop::yieldToEvents();
    }

    std::string openFilesDialog(const FileDialogRequest&) override { return {}; }
    std::string saveFileDialog(const FileDialogRequest&) override { return saveAnswer; }
    std::string pickFolder(const std::string&, const std::string&) override { return folderAnswer; }
    void information(const std::string& text) override { notices.push_back(text); }
    bool question(const std::string&) override { return true; }
    void errorReport(const std::string& text) override { notices.push_back(text); }
    int drawPercent() override { return 1; }
    bool openUrl(const std::string&) override { return false; }

private:
    qint64 m_now = 0;
    int m_yields = 0;
};

// Set while a command runs that the window's closing interrupts: ending the
// process from inside it (instead of unwinding) fails the test run.
bool g_commandRunning = false;

using test::readFile;

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

enum class Command { SaveText, SaveComma, Extraction, RemoveDuplicates, FolderScan };

struct CloseCase {
    const char* name;
    Command command;
};

class CloseDuringCommand : public ::testing::TestWithParam<CloseCase> {
protected:
    static void SetUpTestSuite()
    {
        std::atexit([] {
            if (g_commandRunning)
                std::_Exit(3);
        });
    }
};

TEST_P(CloseDuringCommand, UnwindsLeavingNoTemporaryFileAndTheOldTarget)
{
    AnsweringDesktop desktop;
    test::MemorySettings settings;
    test::TempDir programFolder;
    test::TempDir work;
    Form1 form(desktop, settings, QString::fromStdString(programFolder.path().string()));
    desktop.setWindow(&form);
    QObject::connect(&form, &Form1::closed, [&desktop] { desktop.requestExit(); });
    form.Form_Load();
    form.show();

    const std::string target = work.write("out/results.txt", "old results\r\n");
    desktop.saveAnswer = target;
    for (int i = 0; i < 3000; ++i)
        form.resultsList().add(std::to_string(5550000000LL + i % 1500));
    const std::string card = work.write("in/card.vcf", "TEL:5551234567\r\nTEL:5559876543\r\n");
    for (int i = 0; i < 200; ++i)
        form.inputList().add(card);
    for (int i = 0; i < 50; ++i)
        work.write("tree/f" + std::to_string(i) + "/a.vcf", "TEL:5551234567\r\n");
    desktop.folderAnswer = (work.path() / "tree").string();
    const std::size_t inputsBefore = form.inputList().count();

    const bool saving = GetParam().command == Command::SaveText || GetParam().command == Command::SaveComma;
    std::vector<std::string> namesAtClose;
    // Within the writing of the file: the aligned save first measures every
    // row, yielding once per row, the comma-delimited one writes at once.
    desktop.closeAtYield = GetParam().command == Command::SaveText ? 4000 : saving ? 1500 : 3;
    desktop.closeWindow = [&] {
        namesAtClose = names(work.path() / "out");
        form.close();
    };
    desktop.countYieldsFromHere();
    g_commandRunning = true;
    switch (GetParam().command) {
    case Command::SaveText:
        form.PushButton6_Click();
        break;
    case Command::SaveComma:
        form.PushButton2_Click();
        break;
    case Command::Extraction:
        form.PushButton7_Click();
        break;
    case Command::RemoveDuplicates:
        form.PushButton12_Click();
        break;
    case Command::FolderScan:
        form.PushButton4_Click();
        break;
    }
    g_commandRunning = false;

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(readFile(target), "old results\r\n");
    EXPECT_EQ(names(work.path() / "out"), std::vector<std::string> { "results.txt" });
    if (saving) { // the save was under way: its temporary file stood beside the target
        EXPECT_EQ(namesAtClose.size(), 2U);
    }
    // The command stopped at the close: no confirmation, no error report.
    EXPECT_EQ(desktop.notices, std::vector<std::string> {});
    if (GetParam().command == Command::RemoveDuplicates) {
        EXPECT_EQ(form.resultsList().count(), 3000U);
    }
    if (GetParam().command == Command::FolderScan) {
        // The choice was stored before the scan began, and stays.
        EXPECT_EQ(settings.values["LastFolder"], desktop.folderAnswer);
        EXPECT_LT(form.inputList().count(), inputsBefore + 50);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CloseDuringCommand,
    ::testing::Values(CloseCase { "SaveText", Command::SaveText }, CloseCase { "SaveComma", Command::SaveComma },
        CloseCase { "Extraction", Command::Extraction }, CloseCase { "RemoveDuplicates", Command::RemoveDuplicates },
        CloseCase { "FolderScan", Command::FolderScan }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace qv
