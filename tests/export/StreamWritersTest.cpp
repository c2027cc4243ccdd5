// The writers for callers without a report list produce the same bytes as the
// savers over a report list holding the same rows.
#include "ListFixture.h"
#include "MemoryFiles.h"
#include "ScriptedDesktop.h"
#include "export/AlignedTextExport.h"
#include "export/CommaDelimitedExport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace qv {
namespace {

using test::ListShape;
using test::visible;

// What a window saver writes for the list, as bytes.
template <class Saver> std::string saved(const ListShape& shape, Saver save)
{
    test::ScriptedDesktop desktop;
    test::MemoryFiles files;
    MemoryReportList list = test::makeList(shape);
    save(desktop, list, "/out", files);
    EXPECT_TRUE(desktop.errorReports().empty());
    return files.files["/out"];
}

std::string savedAligned(const ListShape& shape)
{
    return saved(shape, SaveListviewProperlySpaced);
}

std::string savedComma(const ListShape& shape)
{
    return saved(shape, SaveListviewAsCommaDelimToFile);
}

struct RowsCase {
    const char* name;
    std::vector<std::string> rows;
};

void PrintTo(const RowsCase& c, std::ostream* os)
{
    *os << c.name;
}

const RowsCase kRows[] = {
    { "None", {} },
    { "One", { "12345" } },
    { "OneShorterThanHeader", { "55" } },
    { "WorkedExample", { "5551234567", "12345" } },
    { "LongestLast", { "12345", "555123", "12345678901234567890" } },
    { "EmptyRow", { "12345", "", "67890" } },
    { "MultiByteCharacters", { "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "1" } },
};

class ResultRowWriters : public ::testing::TestWithParam<RowsCase> { };

TEST_P(ResultRowWriters, AlignedEqualsTheListSaver)
{
    std::ostringstream out;
    writeAlignedText(GetParam().rows, out);
    EXPECT_EQ(visible(out.str()), visible(savedAligned(test::resultsShape(GetParam().rows))));
}

TEST_P(ResultRowWriters, CommaDelimitedEqualsTheListSaver)
{
    std::ostringstream out;
    writeCommaDelimited(GetParam().rows, out);
    EXPECT_EQ(visible(out.str()), visible(savedComma(test::resultsShape(GetParam().rows))));
}

INSTANTIATE_TEST_SUITE_P(Rows, ResultRowWriters, ::testing::ValuesIn(kRows),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct TableCase {
    const char* name;
    ListShape list;
};

void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.name;
}

const TableCase kTables[] = {
    { "NameAndPhone", { { "Name", "Phone" }, { { "Al", "555" }, { "Barbara", "5551234" } }, {} } },
    { "RowWithoutSubItems", { { "A", "B", "C" }, { { "5551234567" } }, {} } },
    { "NoColumns", { {}, { { "a" }, { "b" } }, {} } },
    { "HeaderWiderThanCells", { { "Telephone number", "Kind" }, { { "555", "home" } }, {} } },
};

class TableWriters : public ::testing::TestWithParam<TableCase> { };

TEST_P(TableWriters, IncrementalWritersEqualTheListSavers)
{
    const ListShape& shape = GetParam().list;
    AlignedWidths widths(shape.headers);
    for (const auto& row : shape.rows)
        widths.measure(row);
    std::ostringstream aligned;
    {
        AlignedTextWriter writer(aligned, shape.headers, widths.widths());
        for (const auto& row : shape.rows)
            writer.writeRow(row);
    }
    EXPECT_EQ(visible(aligned.str()), visible(savedAligned(shape)));

    std::ostringstream comma;
    {
        CommaDelimitedWriter writer(comma, shape.headers);
        for (const auto& row : shape.rows)
            writer.writeRow(row);
    } // finished by its destructor
    EXPECT_EQ(visible(comma.str()), visible(savedComma(shape)));
}

INSTANTIATE_TEST_SUITE_P(Tables, TableWriters, ::testing::ValuesIn(kTables),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The one-column writer holds back one row: a row is written as soon as the
// next arrives, the last at finish().
TEST(CommaDelimitedWriter, WritesEachRowOnceTheNextArrives)
{
    std::ostringstream out;
    CommaDelimitedWriter writer(out, { "Results" });
    writer.writeRow("111");
    EXPECT_EQ(out.str(), "");
    writer.writeRow("222");
    EXPECT_EQ(out.str(), "111,\r\n");
    writer.finish();
    EXPECT_EQ(out.str(), "111,\r\n222\r\n");
    EXPECT_THROW(writer.writeRow("333"), std::logic_error);
    writer.finish();
    EXPECT_EQ(out.str(), "111,\r\n222\r\n");
}

} // namespace
} // namespace qv
