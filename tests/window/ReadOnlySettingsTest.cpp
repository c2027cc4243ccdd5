// The commands that read the settings store after one of its writes failed:
// a user whose settings file is read-only still gets the stored boxes at
// start-up, the folder dialog at the stored folder and the sample files.

#include "AsNobody.h"
#include "MemoryReportList.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "commands/StartUp.h"
#include "foundation/QSettingsStore.h"
#include "input/FolderScanCommand.h"
#include "input/SampleFiles.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

// The pieces of the window the load step touches: only the boxes matter here.
class BoxesOnly : public StartUpWindow, public OptionBoxes {
public:
    std::array<int, OptionBoxes::kCount> states {};

    void ApplySkin() override { }
    void loadHandPointerImage(const std::string&) override { }
    void SetApplicationTitle() override { }
    void setFirstColumnWidthTwips(ReportList&, int) override { }
    ReportList& listView1() override { return m_list1; }
    ReportList& listView2() override { return m_list2; }
    OptionBoxes& optionBoxes() override { return *this; }

    bool ticked(int index) const override { return states[static_cast<std::size_t>(index)] == 1; }
    int state(int index) const override { return states[static_cast<std::size_t>(index)]; }
    std::string caption(int index) const override { return std::to_string(index + 5); }
    void setState(int index, int state) override { states[static_cast<std::size_t>(index)] = state; }

private:
    MemoryReportList m_list1;
    MemoryReportList m_list2;
};

TEST(ReadOnlySettings, EveryCommandStillReadsWhatIsStoredForAnUnprivilegedUser)
{
    test::TempDir home;
    test::TempDir program;
    const std::string sample = program.write("Samples/sample.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    const std::string lastFolder = (home.path() / "cards").string();
    std::filesystem::create_directories(lastFolder);
    const std::string iniPath = (home.path() / "Marlowen.ini").string();
    {
        QSettingsStore store(QString::fromStdString(iniPath));
        store.write("Loads", "4");
        for (int i = 0; i < OptionBoxes::kCount; ++i)
            store.write("Phone Length" + std::to_string(i), i == 3 || i == 7 ? "1" : "0");
        store.write("LastFolder", lastFolder);
        RecordSampleList(store, program.path().string());
    }
    ASSERT_EQ(::chmod(iniPath.c_str(), 0444), 0);
    ::chmod(home.path().c_str(), 0755);
    ::chmod(program.path().c_str(), 0755);

    const std::string result = test::runAsNobody([&] {
        QSettingsStore store(QString::fromStdString(iniPath));
        test::ScriptedDesktop desktop;
        desktop.pickFolderAnswers = { "" };
        desktop.questionAnswers = { false };
        std::string out;

        // Start-up: its write of "Loads" fails, then the boxes are restored.
        BoxesOnly window;
        Form_Load(window, desktop, store, program.path().string());
        out += "boxes:";
        for (int i = 0; i < OptionBoxes::kCount; ++i)
            if (window.ticked(i))
                out += std::to_string(i) + " ";

        // "Add All VCF File(s) In Folder": its write of "Extension" fails, the
        // dialog still opens at the stored folder.
        MemoryReportList list;
        PushButton4_Click(desktop, store, list);
        out += "| folder dialogs:";
        for (const auto& shown : desktop.shown)
            if (shown.kind == "pickFolder")
                out += shown.startFolder + " ";

        // "Load Sample/Example Files": the recorded samples and the question.
        PushButton11_Click(desktop, store, list, program.path().string());
        out += "| questions:" + std::to_string(desktop.texts("question").size()) + " entries:";
        for (const auto& text : list.texts())
            out += text + " ";
        out += "| reports:" + std::to_string(desktop.errorReports().size());
        return out;
    });
    ::chmod(iniPath.c_str(), 0644);
    // Two failed writes are reported: "Loads" at start-up and "Extension".
    EXPECT_EQ(result, "boxes:3 7 | folder dialogs:" + lastFolder + " | questions:1 entries:" + sample + " | reports:2");
    QSettingsStore after(QString::fromStdString(iniPath));
    EXPECT_EQ(after.read("Loads"), "4");
}

} // namespace
} // namespace qv
