// Fuzz target: the card reader of contacts mode.
//
// The first byte chooses piece sizes and where the file is cut; the rest is a
// file. Its rows and warnings, read whole and fed in pieces of those sizes,
// must be equal; so must its rows and warnings read in pieces cut at card
// starts (as a run with several jobs reads a big file); and every text of
// every row must be valid UTF-8, so the csv and jsonl written from them are
// too.

#include "FuzzSupport.h"
#include "PieceReading.h"
#include "contacts/ContactFileReader.h"
#include "contacts/ContactOutput.h"
#include "contacts/TextDecoding.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Without a region numbers are parsed only when they carry a '+': cheap
// enough for the fuzzer, and still through libphonenumber.
qv::contacts::ContactFileReader& reader()
{
    static qv::contacts::PhoneNormaliser phones("");
    static qv::contacts::ContactFileReader reader(phones, 64);
    return reader;
}

constexpr std::string_view kWarning = "warning: ";

// The rows (and warnings) a reading hands over: read(onRow, onWarning).
template <class Read> std::vector<std::string> rowsOf(Read&& read)
{
    std::vector<std::string> rows;
    read(
        [&](const qv::contacts::ContactRow& row) {
            for (const std::string* text : { &row.name, &row.type, &row.label, &row.number, &row.e164, &row.extension })
                QV_FUZZ_REQUIRE(qv::contacts::isValidUtf8(*text));
            std::string line;
            qv::contacts::appendRow(line, qv::contacts::ContactFormat::Jsonl, false, "f.vcf", row);
            QV_FUZZ_REQUIRE(qv::contacts::isValidUtf8(line));
            QV_FUZZ_REQUIRE(line.find('\n') == line.size() - 1);
            rows.push_back(std::move(line));
        },
        [&](const qv::ReadWarning& warning) { rows.push_back(std::string(kWarning) + warning.message()); });
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::ByteSource source(data, size);
    const unsigned choice = source.byte();
    const std::string_view file = source.rest();
    static const std::vector<std::size_t> kPieces[] = { { 1 }, { 2, 3 }, { 7, 1, 13 }, { 64 }, { 4096 } };
    auto whole
        = rowsOf([&](const auto& onRow, const auto& onWarning) { reader().readBytes(file, {}, onRow, onWarning); });
    const auto pieces = rowsOf([&](const auto& onRow, const auto& onWarning) {
        reader().readBytes(file, kPieces[choice % std::size(kPieces)], onRow, onWarning);
    });
    QV_FUZZ_REQUIRE(whole == pieces);

    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qv-fuzz-cards-"
            + std::to_string(::getpid()) + ".vcf";
    }();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    QV_FUZZ_REQUIRE(out != nullptr);
    QV_FUZZ_REQUIRE(std::fwrite(file.data(), 1, file.size(), out) == file.size());
    QV_FUZZ_REQUIRE(std::fclose(out) == 0);
    const std::uint64_t pieceBytes = 1 + choice / std::size(kPieces) * 3;
    const auto cut = rowsOf([&](const auto& onRow, const auto& onWarning) {
        qv::test::readFileInPieces(reader(), path, pieceBytes, onRow, onWarning);
    });
    std::remove(path.c_str());
    // Pieces' warnings come after the file's rows, in the order reading it whole tells them.
    std::stable_partition(
        whole.begin(), whole.end(), [](const std::string& row) { return !row.starts_with(kWarning); });
    QV_FUZZ_REQUIRE(whole == cut);
    return 0;
}
