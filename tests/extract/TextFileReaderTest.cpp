/*
 * Tests ReadFileToPieces, which reads a file, picks its encoding from the leading mark the case
 * names give (none, UTF-8, UTF-16 or UTF-32 in either byte order) and hands over UTF-8 text in
 * pieces of at most 65536 characters. A file with no mark is read one byte per character. Broken
 * sequences turn into a replacement character. The failure tests expect TextFileReader::open and
 * RawFile to throw Failure with the system's error code and its standard message text.
 */
#include "extract/TextFileReader.h"

#include "AsNobody.h"
#include "TempDir.h"
#include "foundation/Failure.h"
#include "foundation/RawFile.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

using namespace std::string_literals;

// Copies each piece, since the view handed to the callback may not outlive the call.
std::vector<std::string> piecesOf(const std::string& path)
{
    std::vector<std::string> pieces;
    ReadFileToPieces(path, [&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

// Counts every byte that is not a UTF-8 continuation byte (top bits 10), so a multi-byte character
// counts once. "caf", one two-byte letter and " 5" give 6.
std::size_t characters(std::string_view utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

struct PieceCase {
    const char* name;
    std::string bytes;
    // Sizes are counted in characters, not bytes, because conversion to UTF-8 can make a piece
    // longer in bytes than the file's text.
    std::vector<std::size_t> pieceCharacters; // characters of each piece
    std::string firstPieceStart; // what the first piece begins with
};

class ReadFileToPiecesTest : public ::testing::TestWithParam<PieceCase> { };

TEST_P(ReadFileToPiecesTest, PiecesAndText)
{
    const PieceCase& c = GetParam();
    test::TempDir dir;
    const auto pieces = piecesOf(dir.write("f.vcf", c.bytes));
    std::vector<std::size_t> sizes;
    for (const auto& p : pieces)
        sizes.push_back(characters(p));
    EXPECT_EQ(sizes, c.pieceCharacters);
    // An empty file still gives one piece, so indexing the first piece is valid for every case.
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces[0].substr(0, c.firstPieceStart.size()), c.firstPieceStart);
}

// Appends a zero byte after each character, which is little-endian 16-bit text only for ASCII
// input.
std::string utf16le(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii)
        out += std::string { c, '\0' };
    return out;
}

// 65536 characters fit in one piece and one more starts a second, in every encoding. 131074 marked
// UTF-8 bytes give 65536, 65536 and 2. A lone byte is too short to be taken as a mark, and three
// bytes that begin with a 16-bit mark leave an odd unit, which is replaced.
INSTANTIATE_TEST_SUITE_P(Files, ReadFileToPiecesTest,
    ::testing::Values(PieceCase { "EmptyFileGivesOneEmptyPiece", "", { 0 }, "" },
        PieceCase { "OnlyUtf8MarkGivesOneEmptyPiece", "\xEF\xBB\xBF", { 0 }, "" },
        PieceCase { "OnlyUtf16MarkGivesOneEmptyPiece", "\xFF\xFE", { 0 }, "" },
        PieceCase { "OneByteFileIsPlain", "\xFF", { 1 }, "\xC3\xBF" },
        PieceCase { "ThreeBytesFFFE00IsUtf16WithBrokenUnit", "\xFF\xFE\x00"s, { 1 }, "\xEF\xBF\xBD" },
        PieceCase { "PlainIsLatin1", "caf\xE9 5", { 6 }, "caf\xC3\xA9 5" },
        PieceCase { "PlainExactlyOnePiece", std::string(65536, '1'), { 65536 }, "111" },
        PieceCase { "PlainOneCharacterOver", std::string(65537, '1'), { 65536, 1 }, "111" },
        PieceCase { "Utf16LEOneCharacterOver", "\xFF\xFE" + utf16le(std::string(65537, '2')), { 65536, 1 }, "222" },
        PieceCase { "Utf8MarkedIsPiecedToo", "\xEF\xBB\xBF" + std::string(65537 * 2, '3'), { 65536, 65536, 2 }, "333" },
        PieceCase { "Utf8InvalidBytesReplaced",
            "\xEF\xBB\xBF"
            "a\xFF"
            "b\xC3",
            { 4 },
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD" },
        PieceCase { "Utf8TruncatedSequenceKeepsNextAscii",
            "\xEF\xBB\xBF"
            "\xE2\x82"
            "5",
            { 2 },
            "\xEF\xBF\xBD"
            "5" },
        PieceCase { "Utf8MultibyteCountsOnce",
            "\xEF\xBB\xBF"
            "\xE2\x82\xAC\xF0\x9F\x93\x9E",
            { 2 }, "\xE2\x82\xAC\xF0\x9F\x93\x9E" },
        PieceCase { "Utf16SurrogatePair", "\xFF\xFE\x3D\xD8\xDE\xDC"s, { 1 }, "\xF0\x9F\x93\x9E" },
        PieceCase { "Utf16LoneSurrogateReplaced",
            "\xFF\xFE\x3D\xD8"
            "5\x00"s,
            { 2 },
            "\xEF\xBF\xBD"
            "5" },
        PieceCase { "Utf16BEInItsOwnOrder",
            "\xFE\xFF\x00"
            "A\x00"
            "5"s,
            { 2 }, "A5" },
        PieceCase { "Utf32LE",
            "\xFF\xFE\x00\x00"
            "A\x00\x00\x00\xAC\x20\x00\x00"s,
            { 2 }, "A\xE2\x82\xAC" },
        PieceCase { "Utf32BE",
            "\x00\x00\xFE\xFF\x00\x00\x00"
            "A\x00\x01\xF4\xDE"s,
            { 2 }, "A\xF0\x9F\x93\x9E" },
        PieceCase { "Utf32OutOfRangeReplaced", "\xFF\xFE\x00\x00\xFF\xFF\xFF\x7F"s, { 1 }, "\xEF\xBF\xBD" }),
    [](const auto& p) { return std::string(p.param.name); });

// Every way a file can fail to open, with the system's own code and text.
TEST(TextFileReaderFailure, MissingFile)
{
    test::TempDir dir;
    TextFileReader reader;
    try {
        reader.open((dir.path() / "gone.vcf").string());
        FAIL() << "opened a missing file";
    } catch (const Failure& f) {
        // The code is compared as a standard errc and the text as the system's usual message.
        EXPECT_EQ(f.code(), std::errc::no_such_file_or_directory);
        EXPECT_STREQ(f.what(), "No such file or directory");
    }
}

TEST(TextFileReaderFailure, FolderIsRefused)
{
    test::TempDir dir;
    TextFileReader reader;
    try {
        reader.open(dir.path().string());
        FAIL() << "opened a folder";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), std::errc::is_a_directory);
        EXPECT_STREQ(f.what(), "Is a directory");
    }
}

TEST(TextFileReaderFailure, DevicesAndFifosAreRefusedWithoutBlocking)
{
    test::TempDir dir;
    const std::string fifo = (dir.path() / "pipe.vcf").string();
    // A FIFO opened for reading would wait for a writer, so the refusal must come before any read
    // or blocking open. /dev/zero would never end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : { "/dev/zero"s, fifo }) {
        TextFileReader reader;
        try {
            reader.open(path);
            FAIL() << "opened " << path;
        } catch (const Failure& f) {
            // Both paths must give the program's own NotRegularFile code, not a system one.
            EXPECT_EQ(f.code(), Errc::NotRegularFile) << path;
            EXPECT_STREQ(f.what(), "Not a regular file");
        }
    }
}

// Root reads every file whatever its mode, so the denied open runs in a child
// process that has given up root.
TEST(TextFileReaderFailure, PermissionDeniedForAnotherUser)
{
    test::TempDir dir;
    const std::string path = dir.write("secret.vcf", "TEL:5551234567");
    // Mode 0600 leaves no access for users other than the owner.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to another user";
    // The child returns either "opened" or the failure's code and message, which the parent
    // compares.
    const std::string outcome = test::runAsNobody([&]() -> std::string {
        try {
            RawFile file(path);
            return "opened";
        } catch (const Failure& f) {
            return std::to_string(f.code().value()) + " " + f.what();
        }
    });
    // Anything else, including "opened", fails the test.
    EXPECT_EQ(outcome, std::to_string(EACCES) + " Permission denied");
}

} // namespace
} // namespace qv
