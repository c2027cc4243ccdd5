#include "cli/Companion.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

// run() reports its own failures; the handlers below catch what escapes
// before it starts (no memory for the arguments): nothing ends in an abort.
int main(int argc, char** argv)
try {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    qv::cli::RunEnvironment env;
    env.standardInput = &std::cin;
    env.progressOnTerminal = ::isatty(STDERR_FILENO) == 1;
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
