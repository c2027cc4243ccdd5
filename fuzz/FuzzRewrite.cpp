// Fuzz target: the rewrite of a file's numbers.
//
// The first byte chooses the default region, the number format, whether
// international numbers are reformatted and the piece sizes; the rest is a
// file. The rewrite must prove what it writes (or keep the file as it was),
// write the same bytes whatever the pieces, leave a file it does not change
// byte for byte as it was, change nothing on a second run, and give entries
// whose texts are valid UTF-8.

#include "FuzzSupport.h"
#include "contacts/TextDecoding.h"
#include "rewrite/ChangeLog.h"
#include "rewrite/FileRewrite.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct Rewriting {
    std::string bytes;
    std::string log;
    qv::rewrite::RewriteResult result;
};

Rewriting rewrite(qv::rewrite::FileRewriter& rewriter, std::string_view file, const std::vector<std::size_t>& pieces)
{
    Rewriting r;
    r.result = rewriter.rewriteBytes(
        file, pieces, [&](std::string_view bytes) { r.bytes.append(bytes); },
        [&](const qv::rewrite::TelEntry& entry) {
            for (const std::string* text : { &entry.name, &entry.type, &entry.old, &entry.now, &entry.decision.note })
                QV_FUZZ_REQUIRE(qv::contacts::isValidUtf8(*text));
            qv::rewrite::appendChange(r.log, qv::contacts::ContactFormat::Csv, false, "f.vcf", entry);
        });
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv::rewrite;
    qv::fuzz::ByteSource source(data, size);
    const unsigned choice = source.byte();
    const std::string_view file = source.rest();
    static const char* const kRegions[] = { "DE", "US", "", "AR" };
    static const std::vector<std::size_t> kPieces[] = { { 1 }, { 2, 3 }, { 7, 1, 13 }, { 4096 } };
    // One decider and rewriter per choice: their caches outlive the inputs.
    static std::unique_ptr<NumberDecider> deciders[16];
    static std::unique_ptr<FileRewriter> rewriters[16];
    const unsigned which = choice & 15;
    if (!rewriters[which]) {
        deciders[which] = std::make_unique<NumberDecider>(kRegions[which & 3],
            (which & 4) != 0 ? RewriteFormat::E164 : RewriteFormat::International, (which & 8) != 0);
        rewriters[which] = std::make_unique<FileRewriter>(*deciders[which], 64);
    }
    FileRewriter& rewriter = *rewriters[which];

    const Rewriting whole = rewrite(rewriter, file, {});
    QV_FUZZ_REQUIRE(whole.result.proven);
    if (!whole.result.changed)
        QV_FUZZ_REQUIRE(whole.bytes == file);
    const Rewriting pieces = rewrite(rewriter, file, kPieces[(choice >> 4) & 3]);
    QV_FUZZ_REQUIRE(pieces.bytes == whole.bytes);
    QV_FUZZ_REQUIRE(pieces.log == whole.log);
    const Rewriting again = rewrite(rewriter, whole.bytes, {});
    QV_FUZZ_REQUIRE(again.result.proven && !again.result.changed && again.bytes == whole.bytes);
    return 0;
}
