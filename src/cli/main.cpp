#include "cli/Companion.h"

#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// run() reports its own failures; the handlers below catch what escapes
// before it starts (no memory for the arguments): nothing ends in an abort.
int main(int argc, char** argv)
try {
    // A standard stream the caller closed is held by /dev/null opened the
    // wrong way round, so its writes (or reads) fail with "Bad file
    // descriptor" and no file this run opens can take its number.
    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }) {
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd)
            return 1;
    }
    // Buffers of a megabyte or more (rows read ahead of their turn, rows
    // waiting for an open card) get pages of their own, given back when
    // freed: left to itself the allocator raises this threshold once such a
    // buffer is freed and keeps the next ones in its heaps, which stay as
    // big as they ever were.
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    qv::cli::RunEnvironment env;
    env.standardInput = &std::cin;
    env.progressOnTerminal = ::isatty(STDERR_FILENO) == 1;
    env.standardOutput = STDOUT_FILENO;
    env.standardError = STDERR_FILENO;
    for (const char* variable : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            env.locale = value;
            break;
        }
    }
    const int status = qv::cli::run(args, std::cout, std::cerr, env);
    std::cout.flush();
    return status;
} catch (const std::exception& e) {
    std::cerr << "quorvane-cli: " << e.what() << '\n';
    return 1;
} catch (...) {
    std::cerr << "quorvane-cli: unknown failure\n";
    return 1;
}
