// The exact bytes of the three exports for the same lists, each produced
// through its real command with the scripted desktop and files in memory.
#include "ListFixture.h"
#include "MemoryFiles.h"
#include "ScriptedDesktop.h"
#include "export/ExportCommands.h"
#include "export/ExportPrompts.h"
#include "foundation/ErrorTrap.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::ListShape;
using test::resultsShape;
using test::visible;

// One list and the exact bytes each export should make of it: the aligned text file, the
// comma-delimited file and the clipboard text.
struct BytesCase {
    const char* name;
    ListShape list;
    std::string aligned;
    std::string comma;
    std::string clipboard; // the clipboard is left untouched when the list has no rows
};

void PrintTo(const BytesCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kPath = "/out/results.txt";
const std::string kFormerClipboard = "former clipboard text";

// The rows show the rules: the aligned file pads every cell, header included, to its column's
// widest cell and ends each with a tab. The comma file has no header line for a single column, and
// for several columns a header ending in a comma. It puts a comma after every row but the last,
// and escapes no commas. The clipboard drops the trailing tab, stops padding at the last cell and
// trims that cell's trailing spaces. The unchecked second row widens the column but appears only
// in the comma file.
const BytesCase kCases[] = {
    { "EmptyResults", resultsShape({}), //
        "Results\t\r\n", "", kFormerClipboard },
    { "WorkedExample", resultsShape({ "5551234567", "12345" }),
        "Results   \t\r\n5551234567\t\r\n12345     \t\r\n", //
        "5551234567,\r\n12345\r\n", //
        "5551234567\r\n12345\r\n" },
    { "SingleRowHeaderSetsWidth", resultsShape({ "12345" }), //
        "Results\t\r\n12345  \t\r\n", "12345\r\n", "12345\r\n" },
    { "ThreeRowsOnlyLastWithoutComma", resultsShape({ "11111", "22222", "33333" }),
        "Results\t\r\n11111  \t\r\n22222  \t\r\n33333  \t\r\n", //
        "11111,\r\n22222,\r\n33333\r\n", //
        "11111\r\n22222\r\n33333\r\n" },
    { "NameAndPhone", { { "Name", "Phone" }, { { "Al", "555" }, { "Barbara", "5551234" } }, {} },
        "Name   \tPhone  \t\r\nAl     \t555    \t\r\nBarbara\t5551234\t\r\n", //
        "Name,Phone,\r\nAl,555\r\nBarbara,5551234\r\n", //
        "Al     \t555\r\nBarbara\t5551234\r\n" },
    { "UncheckedRowWidensButOnlyCommaWritesIt",
        { { "Name", "Phone" }, { { "Al", "555" }, { "Christopher", "1" }, { "Barbara", "5551234" } }, { 2 } },
        "Name       \tPhone  \t\r\nAl         \t555    \t\r\nBarbara    \t5551234\t\r\n", //
        "Name,Phone,\r\nAl,555\r\nChristopher,1\r\nBarbara,5551234\r\n", //
        "Al         \t555\r\nBarbara    \t5551234\r\n" },
    { "RowWithoutSubItems", { { "A", "B", "C" }, { { "5551234567" } }, {} },
        "A         \tB\tC\t\r\n5551234567\t \t \t\r\n", //
        "A,B,C,\r\n5551234567,,\r\n", //
        "5551234567\t\t\r\n" },
    { "EmptyLastCellKeepsItsTab", { { "X", "Y" }, { { "555", "" }, { "12", "9999" } }, {} },
        "X  \tY   \t\r\n555\t    \t\r\n12 \t9999\t\r\n", //
        "X,Y,\r\n555,\r\n12,9999\r\n", //
        "555\t\r\n12 \t9999\r\n" },
    { "TrailingSpaceOfLastCell", resultsShape({ "555 " }), //
        "Results\t\r\n555    \t\r\n", "555 \r\n", "555\r\n" },
    { "CommaInsideCellIsNotEscaped", { { "Name", "Phone" }, { { "Doe, Jane", "555" } }, {} },
        "Name     \tPhone\t\r\nDoe, Jane\t555  \t\r\n", //
        "Name,Phone,\r\nDoe, Jane,555\r\n", //
        "Doe, Jane\t555\r\n" },
    { "WidthsCountCharactersNotBytes", { { "Name", "Phone" }, { { "Zo\xC3\xAB", "1" }, { "Al", "22" } }, {} },
        "Name\tPhone\t\r\nZo\xC3\xAB \t1    \t\r\nAl  \t22   \t\r\n", //
        "Name,Phone,\r\nZo\xC3\xAB,1\r\nAl,22\r\n", //
        "Zo\xC3\xAB\t1\r\nAl \t22\r\n" },
    { "TabAndSpacesInsideLastCell", resultsShape({ "1 \t 2  " }), //
        "Results\t\r\n1 \t 2  \t\r\n", "1 \t 2  \r\n", "1 \t 2\r\n" },
    { "NoColumnsNoRows", { {}, {}, {} }, //
        "\r\n", "", kFormerClipboard },
};

class ExportBytes : public ::testing::TestWithParam<BytesCase> {
protected:
    // Members are built in declaration order, desktop, files, list, then commands, so the list and
    // the files exist before commands takes them.
    ExportBytes()
        : list(test::makeList(GetParam().list))
        , commands(desktop, list, files)
    {
        // Seeding the clipboard lets cases that leave it untouched be told apart from ones that
        // overwrite it.
        desktop.clipboard = kFormerClipboard;
        desktop.clipboardHasText = true;
    }

    std::size_t rows() const { return GetParam().list.rows.size(); }
    std::size_t columns() const { return GetParam().list.headers.size(); }
    // Assumes each index in unchecked names a distinct existing row.
    std::size_t checkedRows() const { return rows() - GetParam().list.unchecked.size(); }

    test::ScriptedDesktop desktop;
    test::MemoryFiles files;
    MemoryReportList list;
    ExportCommands commands;
};

TEST_P(ExportBytes, AlignedText)
{
    desktop.saveFileAnswers = { kPath };
    commands.PushButton6_Click();
    EXPECT_EQ(visible(files.files[kPath]), visible(GetParam().aligned));
    EXPECT_TRUE(desktop.errorReports().empty());
    // One yield per cell measured, per header cell, per row and per cell written.
    EXPECT_EQ(desktop.yields, static_cast<int>(columns() * rows() + columns() + rows() + checkedRows() * columns()));
}

TEST_P(ExportBytes, CommaDelimited)
{
    desktop.saveFileAnswers = { kPath };
    commands.PushButton2_Click();
    EXPECT_EQ(visible(files.files[kPath]), visible(GetParam().comma));
    EXPECT_TRUE(desktop.errorReports().empty());
    // WorkedExample yields twice, once for each of its two rows, however many columns there are.
    EXPECT_EQ(desktop.yields, static_cast<int>(rows())); // once per row only
}

TEST_P(ExportBytes, Clipboard)
{
    commands.PushButton8_Click();
    EXPECT_EQ(visible(desktop.clipboard), visible(GetParam().clipboard));
    EXPECT_TRUE(desktop.errorReports().empty());
    // The confirmation is shown even for a list with no rows, where the clipboard is left as it
    // was.
    EXPECT_EQ(desktop.informations(), std::vector<std::string> { std::string(kClipboardConfirmation) });
    // With no rows the yield count is not checked. For WorkedExample it is 2 measured cells, 2
    // rows and 2 copied cells, 6 in all.
    if (rows() > 0) {
        // One yield per cell measured, per row and per cell copied.
        EXPECT_EQ(desktop.yields, static_cast<int>(columns() * rows() + rows() + checkedRows() * columns()));
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ExportBytes, ::testing::ValuesIn(kCases),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ExportBytesExamples, WorkedExampleSizesAndFirstLine)
{
    test::ScriptedDesktop desktop;
    test::MemoryFiles files;
    MemoryReportList list = test::makeList(resultsShape({ "5551234567", "12345" }));
    ExportCommands commands(desktop, list, files);
    desktop.saveFileAnswers = { "/a.txt", "/b.txt" };
    commands.PushButton6_Click();
    commands.PushButton2_Click();
    // Three lines of 13 bytes each, header and two rows, make 39.
    EXPECT_EQ(files.files["/a.txt"].size(), 39u);
    EXPECT_EQ(files.files["/a.txt"].substr(0, 13), std::string("\x52\x65\x73\x75\x6C\x74\x73\x20\x20\x20\x09\x0D\x0A"));
    EXPECT_EQ(files.files["/b.txt"],
        std::string("\x35\x35\x35\x31\x32\x33\x34\x35\x36\x37\x2C\x0D\x0A\x31\x32\x33\x34\x35\x0D\x0A"));
}

// A list with rows but no columns: the aligned file has empty lines, the
// comma file an empty cell per row, and the copy fails before touching the
// clipboard, reported under the command and not confirmed.
TEST(ExportBytesExamples, RowsWithoutColumns)
{
    test::ScriptedDesktop desktop;
    test::MemoryFiles files;
    // Headers empty, two rows each holding one cell, none unchecked.
    MemoryReportList list = test::makeList({ {}, { { "a" }, { "b" } }, {} });
    ExportCommands commands(desktop, list, files);
    desktop.saveFileAnswers = { "/a.txt", "/b.txt" };
    desktop.clipboard = kFormerClipboard;
    commands.PushButton6_Click();
    commands.PushButton2_Click();
    // One empty line for the header and one for each row.
    EXPECT_EQ(visible(files.files["/a.txt"]), visible("\r\n\r\n\r\n"));
    // The first row's empty cell gets its comma and the last row gets none, as with any other
    // rows.
    EXPECT_EQ(visible(files.files["/b.txt"]), visible(",\r\n\r\n"));
    EXPECT_TRUE(desktop.errorReports().empty());

    commands.PushButton8_Click();
    EXPECT_EQ(desktop.clipboard, kFormerClipboard);
    // The two save dialogs come first, so the copy's error is the third thing shown and no
    // confirmation follows it.
    ASSERT_EQ(desktop.shown.size(), 3u);
    EXPECT_EQ(desktop.shown[2].kind, "error");
    EXPECT_EQ(desktop.shown[2].text, errorReportText("Invalid procedure call or argument", kCopyLocation, 106));
}

} // namespace
} // namespace qv
