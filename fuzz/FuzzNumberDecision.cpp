// Fuzz target: the decision for one TEL value.
//
// Input: a byte each for the default region, the card's address region and
// the region of its international numbers (from a short list), a byte of
// flags (format, reformat), a phone-context of up to 16 bytes, then the value.
// Checks that the replaced bytes lie inside the value and only a change
// carries them, that a change is a valid number written with '+', and that
// deciding the changed value again changes nothing more (the rewrite is
// idempotent).

#include "FuzzSupport.h"
#include "rewrite/NumberDecision.h"

#include <string>

namespace {

constexpr const char* kRegions[] = { "", "US", "DE", "GB", "FR", "IT", "AR", "AU", "JP", "CH", "CA", "IN" };

std::string region(qv::fuzz::ByteSource& in)
{
    return kRegions[in.byte() % std::size(kRegions)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv::rewrite;
    qv::fuzz::ByteSource in(data, size);
    const std::string defaultRegion = region(in);
    CardEvidence card;
    card.address = region(in);
    card.cardNumbers = region(in);
    const unsigned flags = in.byte();
    const std::string context = in.text(16);
    const std::string text(in.rest());

    NumberDecider decider(defaultRegion, flags & 1 ? RewriteFormat::E164 : RewriteFormat::International, flags & 2);
    const Decision d = decider.decide(text, card, context);
    QV_FUZZ_REQUIRE(d.begin <= d.end && d.end <= text.size());
    if (d.status != Status::Changed) {
        QV_FUZZ_REQUIRE(d.begin == 0 && d.end == 0 && d.replacement.empty());
        return 0;
    }
    QV_FUZZ_REQUIRE(d.valid && !d.e164.empty() && d.replacement.starts_with('+'));
    QV_FUZZ_REQUIRE(d.replacement != text.substr(d.begin, d.end - d.begin));
    const std::string changed = text.substr(0, d.begin) + d.replacement + text.substr(d.end);
    const Decision again = decider.decide(changed, card);
    QV_FUZZ_REQUIRE(again.status == Status::International);
    QV_FUZZ_REQUIRE(again.e164 == d.e164);
    return 0;
}
