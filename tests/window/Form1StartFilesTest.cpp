#include "MemorySettings.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "window/Form1.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Paths given on the command line go into the input list as a drop of them
// does, after the load step, on a window that started as usual.
class Form1StartFiles : public ::testing::Test {
protected:
    test::ScriptedDesktop desktop;
    test::MemorySettings settings;
    test::TempDir programFolder;
    test::TempDir cards;
    std::unique_ptr<Form1> form;

    void SetUp() override
    {
        form = std::make_unique<Form1>(desktop, settings, QString::fromStdString(programFolder.path().string()));
        form->Form_Load();
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> texts;
        for (std::size_t i = 1; i <= form->inputList().count(); ++i)
            texts.push_back(form->inputList().text(i));
        return texts;
    }
};

TEST_F(Form1StartFiles, FilesAndFoldersAreListedAsADropListsThem)
{
    const std::string first = cards.write("first.vcf", "TEL:5551234567\n");
    const std::string inFolder = cards.write("folder/a.vcf", "x");
    const std::string notes = cards.write("folder/sub/notes.txt", "x");
    cards.write("folder/~$lock.vcf", "x");
    const std::string last = cards.write("last.VCF", "x");
    const std::string folder = (cards.path() / "folder").string();

    form->addAsDropped({ first, folder, (cards.path() / "gone.vcf").string(), last, first });

    EXPECT_EQ(listed(), (std::vector<std::string> { first, inFolder, notes, last, first }));
    EXPECT_EQ(form->inputModel().rowCount(), 5);
    EXPECT_TRUE(desktop.errorReports().empty());
    EXPECT_TRUE(desktop.shown.empty());
}

} // namespace
} // namespace qv
