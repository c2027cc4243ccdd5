// The Format window's "Write Fixed Cards..." (rewrite::writeFixedCards)
// against its peer, the companion's `--rewrite --output-dir --jobs 1` run in
// the same process, over the same folder: CPU time of each (user + system,
// best of the runs), the window's over the companion's.
//
// Usage: fixed_cards_bench FOLDER [RUNS] [REGION]

#include "cli/Companion.h"
#include "rewrite/FileWriting.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    // User plus system CPU time of the whole process so far, all its threads included; the
    // difference of two calls is the CPU one step took.
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    // Microseconds are divided by 1e6, so 2 s and 500000 µs give 2.5.
    const auto seconds = [](const struct timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: fixed_cards_bench FOLDER [RUNS] [REGION]\n";
        return 2;
    }
    const std::string folder = argv[1];
    // RUNS defaults to 3 and is at least 1; a non-number makes stoi throw.
    const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 3;
    const std::string region = argc > 3 ? argv[3] : "US";
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "fixed_cards_bench";
    // So large that the first run's time always becomes the minimum.
    double companion = 1e300;
    double window = 1e300;
    for (int run = 0; run < runs; ++run) {
        // Each run starts from an empty output folder, so no run finds files an earlier one wrote.
        std::filesystem::remove_all(out);
        double start = cpuSeconds();
        std::ostringstream sink;
        std::ostringstream err;
        // The companion runs in this process with its output and errors kept in strings; the
        // errors are printed only when it returns a nonzero status.
        const int status = qv::cli::run({ "--rewrite", "--quiet", "--jobs", "1", "--region", region, "--output-dir",
                                            (out / "companion").string(), folder },
            sink, err, {});
        // Keeping the minimum gives the best of the runs.
        companion = std::min(companion, cpuSeconds() - start);
        if (status != 0)
            std::cerr << err.str();

        start = cpuSeconds();
        qv::rewrite::FixedCardsOptions options;
        options.region = region;
        options.folder = (out / "window").string();
        const qv::rewrite::FixedCardsSummary summary = qv::rewrite::writeFixedCards({ folder }, options);
        window = std::min(window, cpuSeconds() - start);
        // The counts are printed from the first run only.
        if (run == 0)
            std::cout << summary.filesRead << " files, " << summary.numbersChanged << " numbers changed, "
                      << summary.refused.size() << " refused\n";
    }
    std::filesystem::remove_all(out);
    std::cout << "companion --rewrite --output-dir --jobs 1: " << companion << " s CPU\n"
              << "window writeFixedCards:                    " << window << " s CPU\n"
              << "ratio: " << window / companion << '\n';
    return 0;
}
