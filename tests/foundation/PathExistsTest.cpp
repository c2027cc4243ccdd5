/*
 * Checks PathExists against a table of paths in a temporary tree. The folder name holds a space,
 * and the table covers a trailing separator, a file used as a folder, and malformed input.
 */
#include "foundation/PathExists.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PathExists, AnswersForFilesFoldersAndNothing)
{
    test::TempDir dir;
    const std::string file = dir.write("a b/c.vcf", "x");
    const std::string folder = (dir.path() / "a b").string();
    struct Case {
        const char* name;
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        { "existing file", file, true },
        { "existing folder", folder, true },
        { "folder with trailing separator", folder + "/", true },
        { "missing file", folder + "/missing.vcf", false },
        { "file used as a folder", file + "/inner", false },
        { "empty path", "", false },
        { "NUL inside the path", folder + std::string("\0/c.vcf", 7), false },
        { "over-long path", std::string(5000, 'a'), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathExists(c.path), c.exists) << c.name;
}

} // namespace
} // namespace qv
