// Speed and memory of the exports against plain peers measured in the same
// run. Rows are generated from their index, so the list itself takes no
// memory and a peak-memory run shows what the exporter holds:
//
//   build/bin/export_bench --benchmark_filter='Save|Writer|Peer'
//   /usr/bin/time -v build/bin/export_bench --benchmark_filter='AlignedSave/4000000'
#include "export/AlignedTextExport.h"
#include "export/ClipboardText.h"
#include "export/CommaDelimitedExport.h"
#include "export/DiskTextFileSystem.h"
#include "foundation/ReportList.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using qv::Desktop;

// The results list with rows "5550000000", "5550000001", ... made on demand.
class GeneratedResults : public qv::ReportList {
public:
    // Holds only the row count: every text is rebuilt from its index on each call, so the list
    // costs a few bytes however many rows it reports, and a peak-memory run sees only what the
    // exporter itself keeps.
    explicit GeneratedResults(std::size_t rows)
        : m_rows(rows)
    {
    }
    // One column, every row checked, and add, remove and clear doing nothing: an exporter always
    // sees the same m_rows rows, whose texts all come from rowText.
    std::size_t columnCount() const override { return 1; }
    std::string columnHeader(std::size_t) const override { return "Results"; }
    void addColumn(const std::string&, int) override { }
    std::size_t count() const override { return m_rows; }
    std::string text(std::size_t index) const override { return rowText(index); }
    std::string subItem(std::size_t, std::size_t) const override { return {}; }
    bool checked(std::size_t) const override { return true; }
    void add(const std::string&) override { }
    void remove(std::size_t) override { }
    void clear() override { }
    std::size_t selectedIndex() const override { return 0; }

    // Row 0 gives 5550000000 and row 12 gives 5550000012; every text stays ten digits until the
    // index passes 4449999999, so the rows of these runs all have the same width.
    static std::string rowText(std::size_t index) { return std::to_string(5550000000ULL + index); }

private:
    std::size_t m_rows;
};

// A desktop whose yields return at once, as the window's do between frames.
class QuietDesktop : public Desktop {
public:
    // Dialogs return empty paths and any question is answered yes, so a save runs through without
    // a person.
    std::string openFilesDialog(const qv::FileDialogRequest&) override { return {}; }
    std::string saveFileDialog(const qv::FileDialogRequest&) override { return {}; }
    std::string pickFolder(const std::string&, const std::string&) override { return {}; }
    void information(const std::string&) override { }
    bool question(const std::string&) override { return true; }
    // Error reports go to stderr so a failed save still shows in the benchmark's output.
    void errorReport(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool openUrl(const std::string&) override { return true; }
    bool openFolder(const std::string&) override { return true; }
    bool clipboardClear() override { return true; }
    bool clipboardSetText(const std::string&) override { return true; }
    void setPointer(qv::Pointer) override { }
    qv::Pointer pointer() const override { return qv::Pointer::Default; }
    qv::ScreenPoint cursorPos() const override { return {}; }
    // Only a compiler memory barrier: yields cost almost nothing, yet writes made before them
    // cannot be moved across or folded away.
    void yieldToEvents() override { benchmark::ClobberMemory(); }
};

std::string benchPath(const char* name)
{
    // The folder carries the process id, so two benchmark processes at once never share files;
    // create_directories does nothing when the folder already exists.
    auto folder = std::filesystem::temp_directory_path() / ("quorvane-export-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

std::int64_t fileSize(const std::string& path)
{
    return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

void finish(benchmark::State& state, const std::string& path)
{
    // Bytes per iteration are the size of the file the last iteration left; e.g. 3 iterations of a
    // 13,000,013-byte file count 39,000,039 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fileSize(path));
    state.counters["rows"] = static_cast<double>(state.range(0));
    std::filesystem::remove(path);
    // The error_code overload makes removing the folder a quiet no-op while other files remain in
    // it, instead of throwing.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(path).parent_path(), ignored); // only once empty
}

void AlignedSave(benchmark::State& state)
{
    // The list is built before the timed loop, so only the save is measured.
    GeneratedResults list(static_cast<std::size_t>(state.range(0)));
    QuietDesktop desktop;
    qv::DiskTextFileSystem disk;
    const std::string path = benchPath("aligned.txt");
    for (auto _ : state)
        qv::SaveListviewProperlySpaced(desktop, list, path, disk);
    finish(state, path);
}

void CommaSave(benchmark::State& state)
{
    GeneratedResults list(static_cast<std::size_t>(state.range(0)));
    QuietDesktop desktop;
    qv::DiskTextFileSystem disk;
    const std::string path = benchPath("comma.txt");
    for (auto _ : state) {
        std::filesystem::remove(path); // no overwrite question
        qv::SaveListviewAsCommaDelimToFile(desktop, list, path, disk);
    }
    finish(state, path);
}

// The companion's path: rows measured, then written through an ofstream.
void AlignedWriter(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string path = benchPath("aligned-writer.txt");
    for (auto _ : state) {
        // Two passes: every row is measured first, then the rows are generated again for writing,
        // so their texts are made twice and never stored.
        qv::AlignedWidths widths({ "Results" });
        for (std::size_t i = 1; i <= rows; ++i)
            widths.measure(GeneratedResults::rowText(i));
        // The stream is opened, truncated and closed inside the timed loop, so opening and closing
        // the file are part of every iteration.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        qv::AlignedTextWriter writer(out, { "Results" }, widths.widths());
        for (std::size_t i = 1; i <= rows; ++i)
            writer.writeRow(GeneratedResults::rowText(i));
    }
    finish(state, path);
}

void CommaWriter(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string path = benchPath("comma-writer.txt");
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        qv::CommaDelimitedWriter writer(out, { "Results" });
        for (std::size_t i = 1; i <= rows; ++i)
            writer.writeRow(GeneratedResults::rowText(i));
        // Called while the stream is still open, before it closes at the end of the iteration.
        writer.finish();
    }
    finish(state, path);
}

// Peer: the same bytes of the aligned file, each line formatted and handed to
// fwrite, then flushed and synced like a safe save.
void PeerFwrite(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string path = benchPath("peer-fwrite.txt");
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The header is 13 bytes: "Results", three spaces of padding, a tab, CR and LF.
        std::fwrite("Results   \t\r\n", 1, 13, f);
        for (std::size_t i = 1; i <= rows; ++i) {
            // Each row is ten digits plus tab, CR and LF, 13 bytes, so a million rows and the
            // header make 13,000,013 bytes.
            const std::string row = GeneratedResults::rowText(i) + "\t\r\n";
            std::fwrite(row.data(), 1, row.size(), f);
        }
        // fflush hands stdio's buffer to the kernel and fsync then waits until the kernel has
        // written the file to the disk.
        std::fflush(f);
        ::fsync(::fileno(f));
        std::fclose(f);
    }
    finish(state, path);
}

// Peer: an ofstream fed row by row, neither measured nor padded nor synced.
void PeerOfstream(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string path = benchPath("peer-ofstream.txt");
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The same header bytes as PeerFwrite, without any flush or sync before the stream closes.
        out << "Results   \t\r\n";
        for (std::size_t i = 1; i <= rows; ++i)
            out << GeneratedResults::rowText(i) << "\t\r\n";
    }
    finish(state, path);
}

// The clipboard text, built in memory without a clipboard.
void ClipboardTextBuild(benchmark::State& state)
{
    GeneratedResults list(static_cast<std::size_t>(state.range(0)));
    QuietDesktop desktop;
    // Kept from the last iteration, since every iteration builds the same text.
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = qv::clipboardText(desktop, list);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // As in finish: iterations times the size of one text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["rows"] = static_cast<double>(state.range(0));
}

// Peer: the same text joined row by row into one string.
void PeerJoin(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text;
        for (std::size_t i = 1; i <= rows; ++i) {
            // Ten digits and CR LF make 12 bytes a row, 12,000,000 for a million; nothing is
            // reserved, so the string regrows as it fills.
            text += GeneratedResults::rowText(i);
            text += "\r\n";
        }
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["rows"] = static_cast<double>(state.range(0));
}

// Row counts are passed as state.range(0).
constexpr std::int64_t kMillion = 1'000'000;

// Wall time rather than CPU time, since saving waits on the disk; the two saves also run at four
// million rows, the size the peak-memory command above measures.
BENCHMARK(AlignedSave)->Arg(kMillion)->Arg(4 * kMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CommaSave)->Arg(kMillion)->Arg(4 * kMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
// The writers and peers run only at a million rows, against the saves' run of the same size.
BENCHMARK(AlignedWriter)->Arg(kMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CommaWriter)->Arg(kMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeerFwrite)->Arg(kMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeerOfstream)->Arg(kMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClipboardTextBuild)->Arg(kMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeerJoin)->Arg(kMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
