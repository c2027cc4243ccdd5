// Throughput of the number scanner on synthetic vCard text with base64 photos,
// against two peers measured in the same run: a loop that only sums every byte
// (the floor of any byte scan) and the plain reference cutter.

#include "../bench/SyntheticCards.h"
#include "extract/PhoneCandidates.h"
#include "extract/PhoneScanner.h"

#include <benchmark/benchmark.h>

namespace {

const std::string& corpus()
{
    static const std::string text = qv::bench::syntheticCards(std::size_t { 32 } << 20);
    return text;
}

constexpr std::size_t kChunk = std::size_t { 256 } * 1024;

void BM_ByteSum(benchmark::State& state)
{
    const std::string& text = corpus();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const char c : text)
            sum += static_cast<unsigned char>(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ByteSum);

void scanWith(benchmark::State& state, qv::LengthMask mask)
{
    const std::string& text = corpus();
    std::size_t rows = 0;
    for (auto _ : state) {
        qv::PhoneScanner scanner;
        rows = 0;
        auto sink = [&](const qv::PhoneCandidate& c) {
            benchmark::DoNotOptimize(c.digits.data());
            ++rows;
        };
        for (std::size_t at = 0; at < text.size(); at += kChunk)
            scanner.feed(std::string_view(text).substr(at, kChunk), mask, sink);
        scanner.finish(mask, sink);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ScannerTenEleven(benchmark::State& state)
{
    scanWith(state, qv::lengthMaskOf({ 10, 11 }));
}
BENCHMARK(BM_ScannerTenEleven);

void BM_ScannerEveryRowLength(benchmark::State& state)
{
    scanWith(state, qv::kEveryRowLength);
}
BENCHMARK(BM_ScannerEveryRowLength);

// Every candidate, as the window's run asks for them.
void BM_ScannerEveryCandidate(benchmark::State& state)
{
    scanWith(state, qv::kEveryCandidate);
}
BENCHMARK(BM_ScannerEveryCandidate);

void BM_ReferenceCutter(benchmark::State& state)
{
    const std::string& text = corpus();
    for (auto _ : state) {
        std::size_t n = 0;
        for (std::size_t at = 0; at < text.size(); at += 65536)
            n += qv::PhoneCandidates(std::string_view(text).substr(at, 65536)).size();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReferenceCutter);

} // namespace

BENCHMARK_MAIN();
