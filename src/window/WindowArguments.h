#pragma once

#include <string>
#include <vector>

namespace qv {

// The window program's command line:
// quorvane [--help] [--version] [--format-numbers] [PATH...].
// The paths (files and folders) are put into the input list as if they had
// been dropped onto it. "--" ends the options; "-" alone is a path.
struct WindowArguments {
    bool help = false;
    bool version = false;
    bool formatNumbers = false; // open the Format window, reading the paths
    std::vector<std::string> paths; // in command-line order, as given
    std::string error; // the first unknown option, described; empty when none
    // The toolkit's own options with their values, in command-line order:
    // all the toolkit is given, so a path is never taken for one of them.
    std::vector<std::string> toolkit;
};

// Reads the arguments (without the program name) before the toolkit starts,
// so a wrong option is told without a display. The toolkit's own options
// (-platform NAME, -style=NAME, --reverse ...) are set aside with their
// values for the toolkit. Every argument is looked at, so --help and
// --version are found even behind an unknown option.
WindowArguments parseWindowArguments(const std::vector<std::string>& args);

// Why a path from the command line gives the input list nothing: "No such
// file or directory" for a path that names nothing (a symbolic link to
// nothing included), the cause for a folder that cannot be read; empty when
// the path can be put into the list.
std::string commandLinePathProblem(const std::string& path);

// A path given on the command line made absolute against workingFolder, with
// "." components and repeated or trailing "/" removed. ".." is kept: cutting
// it would be wrong when the folder before it is a link. The empty path stays
// empty (a drop skips it).
std::string commandLinePath(const std::string& path, const std::string& workingFolder);

const char* windowUsageText();

// "quorvane <version>"
std::string windowVersionText();

} // namespace qv
