// Fuzz target: the number cutter and the streaming scanner.
//
// Input: three bytes of length mask, one byte seeding the chunk sizes, then
// the text. Checks that every candidate holds digits only, that the
// candidates together hold every digit of the text in order, and that the
// scanner, fed the text in chunks of varying size, reports exactly the
// candidates of the wanted lengths.

#include "FuzzSupport.h"
#include "extract/LengthMask.h"
#include "extract/PhoneCandidates.h"
#include "extract/PhoneScanner.h"

#include <string>
#include <vector>

namespace {

struct Found {
    std::string digits;
    std::uint64_t count;
    bool operator==(const Found&) const = default;
};

std::vector<Found> scanInChunks(std::string_view text, qv::LengthMask mask, unsigned seed)
{
    qv::PhoneScanner scanner;
    std::vector<Found> found;
    auto sink = [&](const qv::PhoneCandidate& c) { found.push_back({ std::string(c.digits), c.digitCount }); };
    unsigned state = seed * 2654435761U + 1;
    while (!text.empty()) {
        state = state * 1103515245U + 12345U;
        // Mostly short chunks, to put runs across every kind of chunk edge.
        const std::size_t n = std::min<std::size_t>(text.size(), 1 + (state >> 16) % 150);
        scanner.feed(text.substr(0, n), mask, sink);
        text.remove_prefix(n);
    }
    scanner.finish(mask, sink);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::ByteSource in(data, size);
    qv::LengthMask mask = in.byte();
    mask |= qv::LengthMask(in.byte()) << 8;
    mask |= qv::LengthMask(in.byte()) << 16;
    mask &= qv::kEveryCandidate;
    const unsigned seed = in.byte();
    const std::string_view text = in.rest();

    const std::vector<std::string> candidates = qv::PhoneCandidates(text);
    std::string allCandidateDigits;
    for (const std::string& c : candidates) {
        for (const char ch : c)
            QV_FUZZ_REQUIRE(ch >= '0' && ch <= '9');
        allCandidateDigits += c;
    }
    std::string allTextDigits;
    for (const char ch : text) {
        if (ch >= '0' && ch <= '9')
            allTextDigits.push_back(ch);
    }
    QV_FUZZ_REQUIRE(allCandidateDigits == allTextDigits);

    std::vector<Found> expected;
    for (const std::string& c : candidates) {
        if (qv::wantsLength(mask, c.size()))
            expected.push_back({ c.size() <= qv::kMaxRowDigits ? c : std::string(), c.size() });
    }
    QV_FUZZ_REQUIRE(scanInChunks(text, mask, seed) == expected);
    QV_FUZZ_REQUIRE(scanInChunks(text, mask, seed + 1) == expected);
    return 0;
}
