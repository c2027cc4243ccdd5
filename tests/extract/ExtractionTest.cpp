/*
 * Tests FileExtractor, which reads a file in any Unicode form and reports the candidates whose
 * digit count a LengthMask selects. Its results are compared against referenceRows, which runs
 * PhoneCandidates over the whole text at once. A random test builds cards from fixed pieces,
 * encodes them in every form and demands the same rows for several read buffer sizes. Other cases
 * cover the worked card, a number across the piece boundary, high bytes in unmarked text, and
 * ExtractFiles going on past files that fail.
 */
#include "extract/Extraction.h"

#include "EncodeText.h"
#include "ExtractFiles.h"
#include "TempDir.h"
#include "extract/PhoneCandidates.h"
#include "foundation/Failure.h"

#include <gtest/gtest.h>
#include <random>

namespace qv {
namespace {

using Rows = std::vector<std::string>;

const std::string kWorkedExample = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;TYPE=CELL:+1 (555) 123-4567\r\n"
                                   "TEL;TYPE=HOME:555.987.6543\r\nREV:2021-08-31T10:20:30Z\r\nEND:VCARD\r\n";

Rows rowsOf(const std::string& path, LengthMask mask, std::size_t bufferSize = TextFileReader::kDefaultBufferSize)
{
    Rows rows;
    // The buffer size is passed through, so tests can force many small reads.
    FileExtractor extractor(bufferSize);
    extractor.extractFile(path, mask, [&](std::string_view row) { rows.emplace_back(row); });
    return rows;
}

Rows referenceRows(std::string_view text, LengthMask mask)
{
    Rows rows;
    for (const std::string& c : PhoneCandidates(text)) {
        // The reference applies the row bounds and the mask to candidates from the undivided text,
        // so any split a read introduces shows up as a difference.
        if (c.size() >= kMinRowDigits && c.size() <= kMaxRowDigits && wantsLength(mask, c.size()))
            rows.push_back(c);
    }
    return rows;
}

struct WorkedCase {
    const char* name;
    LengthMask mask;
    Rows rows;
};

class WorkedExample : public ::testing::TestWithParam<WorkedCase> { };

TEST_P(WorkedExample, RowsForTickedLengths)
{
    test::TempDir dir;
    EXPECT_EQ(rowsOf(dir.write("jane.vcf", kWorkedExample), GetParam().mask), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Boxes, WorkedExample,
    ::testing::Values(WorkedCase { "TenAndEleven", lengthMaskOf({ 10, 11 }), { "15551234567", "5559876543" } },
        WorkedCase { "EightTenAndEleven", lengthMaskOf({ 8, 10, 11 }), { "15551234567", "5559876543", "20210831" } },
        WorkedCase { "NothingTicked", 0, {} },
        // Lengths below 5 never give rows, even when a caller's mask asks.
        WorkedCase { "ShortLengthsNeverRows", kEveryCandidate, { "15551234567", "5559876543", "20210831" } }),
    [](const auto& p) { return std::string(p.param.name); });

// A vCard-like text with non-ASCII characters in and around numbers.
std::string randomCard(std::mt19937& rng, std::size_t pieces)
{
    const std::vector<std::string> parts = { "TEL:", "+1 (555) 123-4567", "555.987.6543", "{0049} 30 1234567", "\r\n",
        " ", "-", "REV:2021-08-31", "N:M\xC3\xBCller;J\xC3\xBCrgen", "\xE2\x80\x94", "\xF0\x9F\x93\x9E", "\xC2\xA0",
        "\xEF\xBC\x95", "12345", "678901", "x", "PHOTO;ENCODING=b:QUJD9012345678ZGVm", "\t", "()", "9" };
    // Picks each piece uniformly.
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i)
        text += parts[pick(rng)];
    return text;
}

// A file gives the same rows in every encoding and whatever the read buffer,
// as if it were one text: numbers are never cut where one read ends.
TEST(ExtractionEncodings, SameRowsInEveryEncodingAndBufferSize)
{
    test::TempDir dir;
    // The fixed seed makes every round reproducible, and a failure prints the text that caused it.
    std::mt19937 rng(31);
    const LengthMask mask = lengthMaskOf({ 5, 6, 7, 10, 11, 13, 17 });
    for (int round = 0; round < 30; ++round) {
        // Texts grow by 40 pieces per round, from 20 pieces up to 1,180.
        const std::string text = randomCard(rng, 20 + static_cast<std::size_t>(round) * 40);
        const Rows expected = referenceRows(text, mask);
        for (const test::EncodedForm& form : test::unicodeForms()) {
            const std::string path = dir.write("card.vcf", test::encodeText(text, form.encoding, form.withMark));
            for (const std::size_t buffer : { 64UL, 67UL, 1000UL, 256UL * 1024 }) {
                ASSERT_EQ(rowsOf(path, mask, buffer), expected) << form.name << " buffer " << buffer << "\n" << text;
            }
        }
    }
}

TEST(ExtractionEncodings, NumberAcrossPieceBoundaryIsOneRow)
{
    test::TempDir dir;
    // The number's first digits end the first 65,536-character piece.
    const std::string text = std::string(65536 - 4, 'x') + "555-123-4567\n";
    for (const test::EncodedForm& form : test::unicodeForms()) {
        const std::string path = dir.write("big.vcf", test::encodeText(text, form.encoding, form.withMark));
        EXPECT_EQ(rowsOf(path, lengthMaskOf({ 10 })), Rows { "5551234567" }) << form.name;
    }
}

TEST(ExtractionEncodings, Latin1HighBytesEndRuns)
{
    test::TempDir dir;
    const std::string path = dir.write("latin1.vcf",
        "TEL:55512\xA0"
        "34567\nTEL:12345\xB2"
        "67890\n");
    // The high byte inside each number splits it into two five-digit runs, and with 5 selected all
    // four runs become rows.
    EXPECT_EQ(rowsOf(path, lengthMaskOf({ 5 })), (Rows { "55512", "34567", "12345", "67890" }));
}

TEST(ExtractFilesTest, FailingFileIsReportedAndTheRunGoesOn)
{
    test::TempDir dir;
    // The list holds a good file, a missing file, the temporary folder itself and a second good
    // file.
    const std::vector<std::string> paths
        = { dir.write("a.vcf", "TEL:5551111111\n"), (dir.path() / "missing.vcf").string(), dir.path().string(),
              dir.write("b.vcf", "TEL:5552222222\nTEL:5551111111\n") };
    Rows rows;
    std::vector<std::pair<std::string, std::string>> errors;
    const std::size_t failed = test::ExtractFiles(
        paths, lengthMaskOf({ 10 }), [&](std::string_view row) { rows.emplace_back(row); },
        [&](const std::string& path, const std::string& description) { errors.emplace_back(path, description); });
    // Two failures are counted and reported in list order with their descriptions, while the good
    // files give all their rows, including the repeated number.
    EXPECT_EQ(failed, 2U);
    EXPECT_EQ(rows, (Rows { "5551111111", "5552222222", "5551111111" }));
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0], std::make_pair(paths[1], std::string("No such file or directory")));
    EXPECT_EQ(errors[1], std::make_pair(paths[2], std::string("Is a directory")));
}

} // namespace
} // namespace qv
