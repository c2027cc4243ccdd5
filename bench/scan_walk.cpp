// Walks a folder the way the folder scan does and prints how many files it
// found: the program that scan_bench.sh times against find(1).
#include <cstdio>
#include <cstring>
#include <string>

#include "CollectFolderFiles.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--all]\n", argv[0]);
        return 2;
    }
    const bool all = argc > 2 && std::strcmp(argv[2], "--all") == 0;
    std::size_t errors = 0;
    const auto files = qv::collectFolderFiles(argv[1], all, [&](const std::string&, const std::string&) { ++errors; });
    std::printf("%zu files, %zu folders not listed\n", files.size(), errors);
    return errors == 0 ? 0 : 1;
}
