// Walks a folder the way the folder scan does and prints how many files it
// found: the program that scan_bench.sh times against find(1).
// Usage: scan_walk FOLDER [--all] [--helpers N]  (N defaults to one less than
// the number of processors, as the companion's default)
#include "input/CollectFolderFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--all] [--helpers N]\n", argv[0]);
        return 2;
    }
    bool all = false;
    unsigned helpers = std::max(1U, std::thread::hardware_concurrency()) - 1;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0)
            all = true;
        else if (std::strcmp(argv[i], "--helpers") == 0 && i + 1 < argc)
            helpers = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    }
    std::size_t errors = 0;
    const auto files = qv::collectFolderFiles(
        argv[1], all, [&](const std::string&, const std::string&) { ++errors; }, helpers);
    std::printf("%zu files, %zu folders not listed\n", files.size(), errors);
    return errors == 0 ? 0 : 1;
}
