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
};

// Reads the arguments (without the program name) before the toolkit starts,
// so a wrong option is told without a display. The toolkit's own options
// (-platform NAME, -style=NAME, --reverse ...) are passed over with their
// values; the toolkit takes them later. Every argument is looked at, so
// --help and --version are found even behind an unknown option.
WindowArguments parseWindowArguments(const std::vector<std::string>& args);

// True when the path names something that exists, links followed: a missing
// path and a symbolic link to nothing are left out of the input list.
bool namesSomething(const std::string& path);

// A path given on the command line made absolute against workingFolder, with
// "." components and repeated or trailing "/" removed. ".." is kept: cutting
// it would be wrong when the folder before it is a link. The empty path stays
// empty (a drop skips it).
std::string commandLinePath(const std::string& path, const std::string& workingFolder);

const char* windowUsageText();

// "quorvane <version>"
std::string windowVersionText();

} // namespace qv
