#include "cli/Companion.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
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
}
