#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AsNobody.h"
#include "CollectFolderFiles.h"
#include "ScanTree.h"

namespace qv {
namespace {

struct Collect : ::testing::Test {
    test::ScanTree tree;
    std::vector<std::pair<std::string, std::string>> errors;
    FolderErrorHandler onError = [this](const std::string& path, const std::string& description) {
        errors.emplace_back(path, description);
    };
};

TEST_F(Collect, VcardFilesByDefaultEveryFileOnRequest)
{
    tree.file("a.vcf");
    tree.file("b.txt");
    tree.file("~$c.vcf");
    tree.file("sub/D.VCF");
    EXPECT_EQ(collectFolderFiles(tree.root, false, onError), tree.entries({"a.vcf", "sub/D.VCF"}));
    EXPECT_EQ(collectFolderFiles(tree.root, true, onError), tree.entries({"a.vcf", "b.txt", "sub/D.VCF"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Collect, RootThatIsNotAFolderIsOneError)
{
    const std::string file = tree.file("a.vcf");
    EXPECT_TRUE(collectFolderFiles(tree.root + "/missing", false, onError).empty());
    EXPECT_TRUE(collectFolderFiles(file, false, {}).empty());
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0], std::make_pair(tree.root + "/missing", std::string("Path not found")));
}

TEST_F(Collect, UnlistableFoldersAreReportedAndTheWalkGoesOn)
{
    tree.file("a.vcf");
    tree.file("locked/l.vcf");
    tree.file("open/o.vcf");
    ASSERT_EQ(::chmod((tree.root + "/locked").c_str(), 0700), 0);
    const std::string result = test::runAsNobody([&] {
        std::string out;
        for (const auto& path : collectFolderFiles(tree.root, false, onError))
            out += path + "\n";
        for (const auto& [path, description] : errors)
            out += "error " + path + ": " + description + "\n";
        return out;
    });
    EXPECT_EQ(result, tree.entry("a.vcf") + "\n" + tree.entry("open/o.vcf") + "\nerror " + tree.root
            + "/locked: Permission denied\n");
}

}  // namespace
}  // namespace qv
