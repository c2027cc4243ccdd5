// Fuzz target: the text file reader with its byte-order-mark decision, and
// extraction from files.
//
// 1. The input, as it stands, is a file. The reader must pick the encoding
//    the mark decision names, decode to valid code points only, and the rows
//    extracted through the scan form, with a tiny and with the default buffer,
//    must equal the candidates cut from the decoded text.
// 2. The input, taken as text, is written in every Unicode encoding, with and
//    without mark; each file must give the rows of the text itself.

#include "EncodeText.h"
#include "FuzzSupport.h"
#include "extract/ByteOrderMark.h"
#include "extract/Extraction.h"
#include "extract/LengthMask.h"
#include "extract/PhoneCandidates.h"
#include "extract/TextFileReader.h"
#include "foundation/Failure.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One scratch file for the whole process, removed at exit; in memory
// (/dev/shm) where the machine has it, as the fuzzer writes it thousands of
// times a second.
const std::string& scratchPath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp
            : std::filesystem::is_directory("/dev/shm")           ? "/dev/shm"
                                                                  : "/tmp";
        std::string pattern = folder + "/qv-fuzz-reader-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            qv::fuzz::propertyViolated("mkstemp of the scratch file", __FILE__, __LINE__);
        ::close(fd);
        static const std::string kept = pattern;
        std::atexit([] { std::remove(kept.c_str()); });
        return pattern;
    }();
    return path;
}

void writeScratch(std::string_view bytes)
{
    // A new file each time: rewriting a file in place makes some file systems
    // flush it to disk at close.
    std::remove(scratchPath().c_str());
    std::FILE* f = std::fopen(scratchPath().c_str(), "wb");
    QV_FUZZ_REQUIRE(f != nullptr);
    QV_FUZZ_REQUIRE(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    QV_FUZZ_REQUIRE(std::fclose(f) == 0);
}

std::vector<std::string> rowsOf(const std::vector<std::string>& candidates)
{
    std::vector<std::string> rows;
    for (const std::string& c : candidates) {
        if (qv::wantsLength(qv::kEveryRowLength, c.size()))
            rows.push_back(c);
    }
    return rows;
}

// Extracts the scratch file with an extractor that lives for the whole
// process, as the window's run reuses one from file to file: nothing of an
// earlier file may leak into the rows of a later one.
std::vector<std::string> extractScratch(qv::FileExtractor& extractor)
{
    std::vector<std::string> rows;
    extractor.extractFile(scratchPath(), qv::kEveryRowLength, [&](std::string_view digits) {
        for (const char c : digits)
            QV_FUZZ_REQUIRE(c >= '0' && c <= '9');
        rows.emplace_back(digits);
    });
    return rows;
}

qv::FileExtractor& smallBufferExtractor()
{
    static qv::FileExtractor extractor(64);
    return extractor;
}

qv::FileExtractor& defaultExtractor()
{
    static qv::FileExtractor extractor;
    return extractor;
}

void checkRawFile(std::string_view bytes)
{
    writeScratch(bytes);

    const qv::ByteOrderMark mark = qv::CheckByteOrderMark(bytes.substr(0, 4));
    QV_FUZZ_REQUIRE(mark.length <= bytes.size());

    qv::TextFileReader reader(64);
    reader.open(scratchPath());
    QV_FUZZ_REQUIRE(reader.encoding() == mark.encoding);
    std::vector<char32_t> codePoints;
    std::string decoded;
    while (reader.nextCodePoints(codePoints)) {
        for (const char32_t cp : codePoints) {
            QV_FUZZ_REQUIRE(cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF));
            qv::appendUtf8(decoded, cp);
        }
    }
    reader.close();

    std::string pieces;
    qv::ReadFileToPieces(scratchPath(), [&](std::string_view piece) { pieces.append(piece); });
    QV_FUZZ_REQUIRE(pieces == decoded);

    const std::vector<std::string> expected = rowsOf(qv::PhoneCandidates(decoded));
    QV_FUZZ_REQUIRE(extractScratch(smallBufferExtractor()) == expected);
    QV_FUZZ_REQUIRE(extractScratch(defaultExtractor()) == expected);
}

// The input as valid UTF-8: well-formed sequences stay, every other byte
// stands for the character of its value.
std::string asUtf8Text(std::string_view bytes)
{
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t len = b < 0x80     ? 1
            : (b >= 0xC2 && b <= 0xDF) ? 2
            : (b >= 0xE0 && b <= 0xEF) ? 3
            : (b >= 0xF0 && b <= 0xF4) ? 4
                                       : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                len = 0;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (len == 0 || (len > 1 && cp < least) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = b;
            len = 1;
        }
        qv::appendUtf8(text, cp);
        i += len;
    }
    return text;
}

void checkEveryEncoding(std::string_view bytes)
{
    std::string text = asUtf8Text(bytes);
    // A text that begins with U+FEFF would have that character taken for the
    // mark when written without one.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    const std::vector<std::string> expected = rowsOf(qv::PhoneCandidates(text));

    for (const qv::test::EncodedForm& form : qv::test::unicodeForms()) {
        // The UTF-16LE mark followed by U+0000 reads as the UTF-32LE mark: the
        // two forms cannot be told apart, so such a text has no UTF-16LE form.
        if (form.encoding == qv::TextEncoding::Utf16LE && !text.empty() && text.front() == '\0')
            continue;
        writeScratch(qv::test::encodeText(text, form.encoding, form.withMark));
        if (extractScratch(smallBufferExtractor()) != expected) {
            std::fprintf(stderr, "encoding %s gives other rows\n", form.name);
            QV_FUZZ_REQUIRE(false);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkRawFile(bytes);
    checkEveryEncoding(bytes);
    return 0;
}
