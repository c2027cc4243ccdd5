// Fuzz target: the card reader of contacts mode.
//
// The first byte chooses piece sizes; the rest is a file. Its rows and
// warnings, read whole and read in pieces of those sizes, must be equal, and
// every text of every row must be valid UTF-8, so the csv and jsonl written
// from them are too.

#include "FuzzSupport.h"
#include "contacts/ContactFileReader.h"
#include "contacts/ContactOutput.h"
#include "contacts/TextDecoding.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> rowsOf(std::string_view bytes, const std::vector<std::size_t>& pieces)
{
    // Without a region numbers are parsed only when they carry a '+': cheap
    // enough for the fuzzer, and still through libphonenumber.
    static qv::contacts::PhoneNormaliser phones("");
    static qv::contacts::ContactFileReader reader(phones, 64);
    std::vector<std::string> rows;
    reader.readBytes(
        bytes, pieces,
        [&](const qv::contacts::ContactRow& row) {
            for (const std::string* text : { &row.name, &row.type, &row.label, &row.number, &row.e164, &row.extension })
                QV_FUZZ_REQUIRE(qv::contacts::isValidUtf8(*text));
            std::string line;
            qv::contacts::appendRow(line, qv::contacts::ContactFormat::Jsonl, false, "f.vcf", row);
            QV_FUZZ_REQUIRE(qv::contacts::isValidUtf8(line));
            QV_FUZZ_REQUIRE(line.find('\n') == line.size() - 1);
            rows.push_back(std::move(line));
        },
        [&](const std::string& warning) { rows.push_back("warning: " + warning); });
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::ByteSource source(data, size);
    const unsigned choice = source.byte();
    const std::string_view file = source.rest();
    static const std::vector<std::size_t> kPieces[] = { { 1 }, { 2, 3 }, { 7, 1, 13 }, { 64 }, { 4096 } };
    const auto whole = rowsOf(file, {});
    const auto pieces = rowsOf(file, kPieces[choice % std::size(kPieces)]);
    QV_FUZZ_REQUIRE(whole == pieces);
    return 0;
}
