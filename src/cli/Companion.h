#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace qv::cli {

// What the companion may use beyond its output streams.
struct RunEnvironment {
    std::istream* standardInput = nullptr; // for "--files-from -"; none: that option fails
    bool progressOnTerminal = false; // standard error is a terminal: show a progress line there
    // The descriptors behind out and err, when they have one (-1: none): an
    // output that is an input is refused, and no progress line is shown on
    // the terminal the rows go to.
    int standardOutput = -1;
    int standardError = -1;
    std::string locale; // the user's locale name, e.g. "de_DE.UTF-8" (contacts mode's default region)
    // For tests: --rewrite --in-place calls it with each file to replace once
    // that file is read, before it is replaced (see rewrite::FileWriting).
    std::function<void(const std::string& path)> afterReading;
};

// Runs the command-line companion with args (without the program name).
// Rows go to out (or the --output file), messages to err; nothing else is
// touched. Returns the exit status: 0 when every input was read, 1 when some
// could not be (or the output could not be written, --help and --version
// included; an output file then stays as it was when no input at all could
// be read), 2 for a usage error, an output that is also an input, or an
// output link another user owns in a shared sticky folder (as /tmp).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const RunEnvironment& env = {});

} // namespace qv::cli
