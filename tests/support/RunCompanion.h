#pragma once

#include "cli/Companion.h"

#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// What one run of the companion gave: its exit status and both streams.
struct CompanionResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the companion in this process, as the tests of both its modes do.
inline CompanionResult runCompanion(const std::vector<std::string>& args, const cli::RunEnvironment& env = {})
{
    std::ostringstream out, err;
    const int status = cli::run(args, out, err, env);
    return { status, out.str(), err.str() };
}

} // namespace qv::test
