// The rewrite's decision per TEL entry against its peer, the normaliser
// contacts mode reads each number with, over the same numbers in one run.
// Numbers repeat as in real address books (each written once in a few
// forms), national and international, of a few regions, some cards with an
// address country.

#include "contacts/PhoneNormaliser.h"
#include "rewrite/NumberDecision.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string text;
    qv::rewrite::CardEvidence card;
};

const std::vector<Entry>& entries()
{
    static const std::vector<Entry> all = [] {
        std::vector<Entry> out;
        std::mt19937 rng(11);
        auto digits = [&](int n) {
            std::string s;
            for (int i = 0; i < n; ++i)
                s.push_back(static_cast<char>('0' + rng() % 10));
            return s;
        };
        for (int i = 0; i < 200000; ++i) {
            Entry e;
            switch (i % 6) {
            case 0:
                e.text = "(" + std::to_string(200 + rng() % 700) + ") " + std::to_string(200 + rng() % 700) + "-"
                    + digits(4);
                break;
            case 1:
                e.text = "+1 " + std::to_string(200 + rng() % 700) + " " + std::to_string(200 + rng() % 700) + " "
                    + digits(4);
                break;
            case 2:
                e.text = "030 " + digits(7);
                e.card.address = "DE";
                break;
            case 3:
                e.text = "+49 " + std::to_string(30 + rng() % 60) + " " + digits(7);
                break;
            case 4:
                e.text = "06 " + digits(2) + " " + digits(2) + " " + digits(2) + " " + digits(2);
                e.card.cardNumbers = "FR";
                break;
            default:
                e.text = "0041 44 " + digits(3) + " " + digits(2) + " " + digits(2);
                break;
            }
            out.push_back(std::move(e));
        }
        return out;
    }();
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
