// The writers for callers without a report list produce the same bytes as the
// savers over a report list holding the same rows.
#include "ListFixture.h"
#include "ListSaves.h"
#include "export/AlignedTextExport.h"
#include "export/CommaDelimitedExport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace qv {
namespace {

using test::ListShape;
using test::savedAligned;
using test::savedComma;
using test::visible;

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
    // The results list, as the companion writes it.
    { "NoResults", test::resultsShape({}) },
    { "OneResult", test::resultsShape({ "12345" }) },
    { "ResultShorterThanHeader", test::resultsShape({ "55" }) },
    { "WorkedExample", test::resultsShape({ "5551234567", "12345" }) },
    { "LongestResultLast", test::resultsShape({ "12345", "555123", "12345678901234567890" }) },
    { "EmptyResult", test::resultsShape({ "12345", "", "67890" }) },
    { "MultiByteCharacters",
        test::resultsShape({ "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "1" }) },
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
