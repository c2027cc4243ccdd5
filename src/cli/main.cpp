#include "Companion.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    qv::cli::RunEnvironment env;
    env.standardInput = &std::cin;
    env.progressOnTerminal = ::isatty(STDERR_FILENO) == 1;
    const int status = qv::cli::run(args, std::cout, std::cerr, env);
    std::cout.flush();
    return status;
}
