// The Format window's review (every row decided again as the rewrite decides
// it, from the rows and the cards' evidence) against its peer, the window's
// reading of every row again in the region alone (the same review without the
// cards' countries, as with "Use each card's country" off), over the same
// rows in one run.

#include "DecisionEntries.h"
#include "contacts/ContactRows.h"
#include "contacts/PhoneNormaliser.h"
#include "rewrite/CardReview.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using qv::contacts::ContactRow;
using qv::contacts::ContactStore;

// 200,000 rows, two a card, in the writings of number_decision_bench.
struct Rows {
    ContactStore store;
    qv::rewrite::CardEvidenceTable cards;
    std::vector<std::string> files { "book.vcf" };
};

const Rows& rows()
{
    static const Rows all = [] {
        Rows out;
        qv::contacts::PhoneNormaliser phones("US", true);
        std::string scratch;
        const std::vector<qv::bench::DecisionEntry> entries = qv::bench::decisionEntries(200000);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ContactRow row;
            row.card = static_cast<std::uint64_t>(i / 2 + 1);
            row.name = "Person " + std::to_string(row.card);
            row.number = entries[i].text;
            out.cards.add(0, row.card, entries[i].card.address, entries[i].card.cardNumbers);
            qv::contacts::readNumber(row, phones, scratch);
            out.store.append(0, row);
        }
        return out;
    }();
    return all;
}

// Every row reviewed in region US, per card or in the region alone, on
// `threads` threads.
void reviewAll(benchmark::State& state, bool perCard, unsigned threads)
{
    const Rows& r = rows();
    const qv::rewrite::ReviewSource source { r.store, r.files, r.cards };
    qv::rewrite::ReviewOptions options;
    options.region = "US";
    options.perCard = perCard;
    for (auto _ : state) {
        ContactStore to;
        std::vector<qv::rewrite::RowReview> reviews;
        qv::rewrite::reviewRows(source, options, to, reviews, nullptr, threads);
        benchmark::DoNotOptimize(reviews.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * r.store.size()));
}

// The peer: every row read again in the region alone, on one thread.
void regionAlonePeer(benchmark::State& state)
{
    reviewAll(state, false, 1);
}
BENCHMARK(regionAlonePeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// state.range(0): threads.
void review(benchmark::State& state)
{
    reviewAll(state, true, static_cast<unsigned>(state.range(0)));
}
BENCHMARK(review)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1)->Arg(2);

// The New column: the rows on a screen, decided and formatted.
void newTextOfAScreen(benchmark::State& state)
{
    const Rows& r = rows();
    const qv::rewrite::ReviewSource source { r.store, r.files, r.cards };
    qv::rewrite::ReviewOptions options;
    options.region = "US";
    qv::rewrite::RowDecider decider(options);
    std::size_t at = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i)
            benchmark::DoNotOptimize(decider.newText(source, (at++ * 7919) % r.store.size()).size());
    }
}
BENCHMARK(newTextOfAScreen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
