// The window's extraction run, results list and duplicate removal, measured
// headless (QT_QPA_PLATFORM=offscreen) on the real window and models.
//
//   window_bench run FILE...      press "Start Extracting Phone Numbers" on the
//                                 files; prints seconds, rows, MB/s and the
//                                 longest stall of the event loop
//   window_bench memory [ROWS]    bytes per 11-digit row in the results list,
//                                 against a std::vector<std::string> peer
//   window_bench scan FOLDER      press "Add All VCF File(s) In Folder" and pick
//                                 FOLDER; prints seconds, entries and the
//                                 longest stall of the event loop
//   window_bench dedup [ROWS]     "Remove Duplicates From Results" on ROWS rows
//                                 of which half repeat an earlier one, against
//                                 a plain erase-if pass over a vector of strings
//
// Every line of output is "key value" so that scripts can pick figures out.

#include "StallMeter.h"
#include "extract/ExtractionRun.h"
#include "extract/ResultsOperations.h"
#include "foundation/SessionSettings.h"
#include "foundation/Settings.h"
#include "window/Form1.h"
#include "window/QtDesktop.h"
#include "window/ReportListView.h"
#include "window/ResultsListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

using qv::Pointer;

// The Qt desktop with its message boxes answered at once, so a run can be
// timed without a person pressing OK.
class AutoAnswerDesktop : public qv::QtDesktop {
public:
    // Each message is kept, so benchRun can check that the only one was "Done.".
    void information(const std::string& text) override { messages.push_back(text); }
    // Counted for the error_reports line and the exit status.
    void errorReport(const std::string& text) override { reports.push_back(text); }
    // Returns folderToPick, which benchScan sets, in place of a folder dialog.
    std::string pickFolder(const std::string&, const std::string&) override { return folderToPick; }
    std::string folderToPick;
    std::vector<std::string> messages;
    std::vector<std::string> reports;
};

using NoSettings = qv::SessionSettings;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::size_t residentBytes()
{
    // The first field of statm is the program's total size in pages, the second its resident
    // pages; resident pages times the page size give bytes. If the file cannot be read both stay
    // zero.
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

int benchRun(const std::vector<std::string>& files)
{
    AutoAnswerDesktop desktop;
    NoSettings settings;
    qv::Form1 form(desktop, settings, QCoreApplication::applicationDirPath());
    desktop.setWindow(&form);
    form.Form_Load(); // boxes 10 and 11, as on a first start
    // Showing the window and running pending events first keeps its first painting out of the
    // timing.
    form.show();
    QCoreApplication::processEvents();
    std::uint64_t bytes = 0;
    for (const std::string& file : files) {
        form.inputList().add(file);
        // Opening at the end makes tellg the file's size in bytes.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        bytes += static_cast<std::uint64_t>(in.tellg());
    }

    StallMeter stalls;
    stalls.start();
    const auto start = std::chrono::steady_clock::now();
    // The time is read when the click returns; the stall meter's timer only ticks while events are
    // processed, so its longest gap is how long the event loop was kept from running meanwhile.
    form.PushButton7_Click();
    const double took = seconds(start);
    stalls.stop();

    std::printf("files %zu\n", files.size());
    std::printf("bytes %llu\n", static_cast<unsigned long long>(bytes));
    std::printf("rows %zu\n", form.resultsList().count());
    std::printf("seconds %.3f\n", took);
    // 500,000,000 bytes in 2.0 seconds print 250.0.
    std::printf("mb_per_s %.1f\n", static_cast<double>(bytes) / 1e6 / took);
    std::printf("longest_stall_ms %.1f\n", stalls.longestMs());
    // Few ticks over a long run mean events rarely got a turn.
    std::printf("timer_ticks %ld\n", stalls.ticks());
    std::printf("error_reports %zu\n", desktop.reports.size());
    std::printf("done_message %s\n", desktop.messages == std::vector<std::string> { "Done." } ? "yes" : "no");
    // Exit 0 only when exactly one message, "Done.", came.
    return desktop.messages == std::vector<std::string> { "Done." } ? 0 : 1;
}

std::string elevenDigits(std::mt19937_64& rng)
{
    // 10000000000 plus a remainder below 90000000000 lies between 10000000000 and 99999999999,
    // always eleven digits.
    return std::to_string(10000000000ULL + rng() % 90000000000ULL);
}

int benchMemory(std::size_t rows)
{
    std::mt19937_64 rng(7);
    std::vector<std::string> texts;
    // The rows are made up front so that only the lists' own memory is counted.
    texts.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i)
        texts.push_back(elevenDigits(rng));

    // Taken after the texts exist, so their memory is not counted against the model.
    std::size_t before = residentBytes();
    double modelPerRow = 0;
    double modelHeldPerRow = 0;
    {
        qv::ResultsListModel model;
        model.addColumn("Results", 7000);
        for (const std::string& text : texts)
            model.addDeferred(text);
        // The deferred rows are added here in one step.
        model.flushAdded();
        // Resident growth over the rows, allocator slack included; modelHeldPerRow is the model's
        // own count of its bytes, for comparison.
        modelPerRow = static_cast<double>(residentBytes() - before) / static_cast<double>(rows);
        modelHeldPerRow = static_cast<double>(model.bytesHeld()) / static_cast<double>(rows);
    }

    double shownPerRow = 0;
    // Taken again because memory freed by the first model need not return to the system.
    before = residentBytes();
    {
        qv::ResultsListModel model;
        qv::ReportListView view;
        view.setReportModel(&model);
        model.addColumn("Results", 7000);
        view.resize(520, 169);
        view.show();
        QCoreApplication::processEvents();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            model.addDeferred(texts[i]);
            // Flushing every 100,000 rows (after rows 99999, 199999, ...) and running events lets
            // the shown view update while rows arrive.
            if (i % 100000 == 99999) {
                model.flushAdded();
                QCoreApplication::processEvents();
            }
        }
        model.flushAdded();
        QCoreApplication::processEvents();
        // Scrolling to the end makes the view lay out its last rows too, so their memory is in the
        // figure.
        view.scrollToBottom();
        QCoreApplication::processEvents();
        shownPerRow = static_cast<double>(residentBytes() - before) / static_cast<double>(rows);
    }

    before = residentBytes();
    double peerPerRow = 0;
    {
        std::vector<std::string> peer;
        for (const std::string& text : texts)
            peer.push_back(text);
        peerPerRow = static_cast<double>(residentBytes() - before) / static_cast<double>(rows);
    }

    std::printf("rows %zu\n", rows);
    std::printf("model_bytes_per_row_rss %.1f\n", modelPerRow);
    std::printf("model_bytes_per_row_held %.1f\n", modelHeldPerRow);
    std::printf("model_and_shown_view_bytes_per_row_rss %.1f\n", shownPerRow);
    std::printf("peer_vector_string_bytes_per_row_rss %.1f\n", peerPerRow);
    // Above 1 means the model uses less memory per row than the vector of strings.
    std::printf("peer_over_model %.2f\n", peerPerRow / modelPerRow);
    return 0;
}

int benchScan(const std::string& folder)
{
    AutoAnswerDesktop desktop;
    desktop.folderToPick = folder;
    NoSettings settings;
    qv::Form1 form(desktop, settings, QCoreApplication::applicationDirPath());
    desktop.setWindow(&form);
    form.Form_Load();
    form.show();
    QCoreApplication::processEvents();

    StallMeter stalls;
    stalls.start();
    const auto start = std::chrono::steady_clock::now();
    form.PushButton4_Click();
    const double took = seconds(start);
    stalls.stop();

    std::printf("entries %zu\n", form.inputList().count());
    std::printf("seconds %.3f\n", took);
    std::printf("longest_stall_ms %.1f\n", stalls.longestMs());
    std::printf("error_reports %zu\n", desktop.reports.size());
    return desktop.reports.empty() ? 0 : 1;
}

int benchDedup(std::size_t rows)
{
    std::mt19937_64 rng(11);
    std::vector<std::string> texts;
    texts.reserve(rows);
    // The first half are random eleven-digit texts; the second half copy rows of the first half,
    // e.g. 1,000,000 rows give 500,000 drawn and 500,000 copies.
    for (std::size_t i = 0; i < rows / 2; ++i)
        texts.push_back(elevenDigits(rng));
    for (std::size_t i = rows / 2; i < rows; ++i)
        texts.push_back(texts[rng() % (rows / 2)]);
    // Shuffling from the second element keeps the first row in place and scatters the copies among
    // the originals.
    std::shuffle(texts.begin() + 1, texts.end(), rng);

    AutoAnswerDesktop desktop;
    qv::ResultsListModel model;
    qv::ReportListView view;
    // The desktop's window is the view, as no Form1 is made here.
    desktop.setWindow(&view);
    view.setReportModel(&model);
    model.addColumn("Results", 7000);
    for (const std::string& text : texts)
        model.addDeferred(text);
    model.flushAdded();
    view.show();
    QCoreApplication::processEvents();

    StallMeter stalls;
    stalls.start();
    auto start = std::chrono::steady_clock::now();
    qv::PushButton12_Click(desktop, model);
    const double took = seconds(start);
    stalls.stop();

    start = std::chrono::steady_clock::now();
    // The copy of the texts is inside the peer's timing.
    std::vector<std::string> peer = texts;
    {
        std::unordered_set<std::string> seen;
        // insert fails for a text already seen, so the first occurrence of each text stays and
        // every later one is erased.
        std::erase_if(peer, [&seen](const std::string& text) { return !seen.insert(text).second; });
    }
    const double peerTook = seconds(start);

    std::printf("rows %zu\n", rows);
    std::printf("rows_left %zu\n", model.count());
    std::printf("peer_rows_left %zu\n", peer.size());
    std::printf("seconds %.3f\n", took);
    std::printf("peer_seconds %.3f\n", peerTook);
    std::printf("ratio_over_peer %.2f\n", took / peerTook);
    std::printf("longest_stall_ms %.1f\n", stalls.longestMs());
    // Exit 0 only when the window's removal and the peer left the same number of rows.
    return model.count() == peer.size() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Widgets need a QApplication, offscreen as well.
    QApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr, "usage: window_bench run FILE... | memory [ROWS] | scan FOLDER | dedup [ROWS]\n");
        return 2;
    }
    if (args[0] == "run")
        return benchRun(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args[0] == "memory")
        return benchMemory(args.size() > 1 ? std::stoul(args[1]) : 5000000);
    // scan needs exactly one folder; any other count ends as an unknown part.
    if (args[0] == "scan" && args.size() == 2)
        return benchScan(args[1]);
    if (args[0] == "dedup")
        return benchDedup(args.size() > 1 ? std::stoul(args[1]) : 1000000);
    std::fprintf(stderr, "unknown part %s\n", args[0].c_str());
    return 2;
}
