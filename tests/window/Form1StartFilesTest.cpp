#include "WindowFixture.h"

namespace qv {
namespace {

// Paths given on the command line go into the input list as a drop of them
// does, after the load step, on a window that started as usual.
class Form1StartFiles : public test::WindowFixture {
protected:
    test::TempDir cards;

    void SetUp() override { loadWindow(); }
    std::vector<std::string> listed() const { return textsOf(form->inputList()); }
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
