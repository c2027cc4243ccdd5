// The rewrite's decision per TEL entry against its peer, the normaliser
// contacts mode reads each number with, over the same numbers in one run.
// Numbers repeat as in real address books (each written once in a few
// forms), national and international, of a few regions, some cards with an
// address country.

#include "DecisionEntries.h"
#include "contacts/PhoneNormaliser.h"
#include "rewrite/NumberDecision.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Entry = qv::bench::DecisionEntry;

const std::vector<Entry>& entries()
{
    static const std::vector<Entry> all = qv::bench::decisionEntries(200000);
    return all;
}

void normaliserPeer(benchmark::State& state)
{
    for (auto _ : state) {
        qv::contacts::PhoneNormaliser phones("US");
        for (const Entry& e : entries())
            benchmark::DoNotOptimize(phones.normalise(e.text).e164.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries().size()));
}
BENCHMARK(normaliserPeer)->Unit(benchmark::kMillisecond);

// The rewrite's decision, the replacement in the format state.range(0) names
// (0 international, 1 E.164, which contacts mode's --card-region uses).
void decision(benchmark::State& state)
{
    const auto format
        = state.range(0) == 0 ? qv::rewrite::RewriteFormat::International : qv::rewrite::RewriteFormat::E164;
    for (auto _ : state) {
        qv::rewrite::NumberDecider decider("US", format, false);
        for (const Entry& e : entries())
            benchmark::DoNotOptimize(decider.decide(e.text, e.card).replacement.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries().size()));
}
BENCHMARK(decision)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

void countryNames(benchmark::State& state)
{
    const char* names[] = { "Deutschland", "United States", "USA", "France", "Österreich", "Schweiz", "UK" };
    qv::rewrite::CardEvidenceBuilder builder;
    for (auto _ : state) {
        for (const char* name : names) {
            builder.clear();
            builder.addAddressCountry(name);
            benchmark::DoNotOptimize(builder.evidence().address.size());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(names)));
}
BENCHMARK(countryNames);

} // namespace

BENCHMARK_MAIN();
