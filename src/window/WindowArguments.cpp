/*
 * Sorts the window program's command line into its own options, the toolkit's options and paths,
 * then checks and tidies each path before the input list gets it. parseWindowArguments walks every
 * argument once and uses toolkitOptionLength to decide how many arguments the toolkit option at
 * hand takes up. commandLinePath turns a path absolute without touching the file system, and
 * commandLinePathProblem then asks the system whether it names something that can be read. The
 * remaining functions only build the help and version answers.
 */
#include "window/WindowArguments.h"

#include "QuorvaneVersion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace qv {

namespace {

// The options Qt's application objects and its X11 platform take out of the
// command line, named without their leading "-" (Qt also takes "--name").
constexpr std::array<std::string_view, 16> kToolkitOptionsWithValue { "platform", "platformpluginpath", "platformtheme",
    "plugin", "qwindowgeometry", "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "session", "style",
    "stylesheet", "display", "name", "visual" };
// Options that stand alone and take no following value.
constexpr std::array<std::string_view, 6> kToolkitFlags { "reverse", "widgetcount", "testability", "nograb", "dograb",
    "sync" };
// Matched by their prefix up to and including "=", so "-style=fusion" is taken as one argument.
constexpr std::array<std::string_view, 3> kToolkitOptionsWithJoinedValue { "style=", "stylesheet=", "qmljsdebugger=" };

// A linear search; the lists are short and fixed.
template <std::size_t N> bool among(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// How many arguments a toolkit option takes up, itself included; 0 when the
// argument is none of the toolkit's.
std::size_t toolkitOptionLength(std::string_view arg)
{
    // One or two leading dashes are dropped, so "-platform" and "--platform" both give "platform".
    // The parser never hands over "-" alone, so the argument always has at least one character
    // after the dash.
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    if (among(kToolkitOptionsWithValue, name))
        return 2;
    if (among(kToolkitFlags, name))
        return 1;
    const std::size_t equals = name.find('=');
    // For "-style=NAME" the name is "style=NAME"; the "=" is at 5, so the text up to and including
    // it is "style=", which is in the joined list.
    if (equals != std::string_view::npos && among(kToolkitOptionsWithJoinedValue, name.substr(0, equals + 1)))
        return 1;
    return 0;
}

} // namespace

WindowArguments parseWindowArguments(const std::vector<std::string>& args)
{
    WindowArguments parsed;
    bool onlyPaths = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Once "--" is seen, every later argument is a path, even "--help". An empty argument is
        // also a path; commandLinePathProblem rejects it later.
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-")
            parsed.paths.push_back(arg);
        else if (arg == "--")
            onlyPaths = true;
        else if (arg == "--help" || arg == "-h")
            parsed.help = true;
        else if (arg == "--version")
            parsed.version = true;
        else if (const std::size_t taken = toolkitOptionLength(arg); taken > 0) {
            // A value-taking option given last (such as "-platform" with nothing after it) is
            // capped at the end of the list, so only the option itself goes to the toolkit.
            const std::size_t end = std::min(i + taken, args.size());
            parsed.toolkit.insert(parsed.toolkit.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                args.begin() + static_cast<std::ptrdiff_t>(end));
            // The loop's ++i then steps past the value taken, so the value is never read as a path
            // or an option.
            i = end - 1;
        } else if (arg == "--format-numbers")
            parsed.formatNumbers = true;
        else if (parsed.error.empty())
            parsed.error = "unknown option '" + arg + "'";
    }
    return parsed;
}

// stat follows symbolic links, so a link to nothing fails here with ENOENT. An ordinary file
// passes on stat alone and is not opened.
std::string commandLinePathProblem(const std::string& path)
{
    struct stat st { };
    // An empty path is not passed to stat; it is reported as ENOENT, the same as a path that names
    // nothing.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::strerror(path.empty() ? ENOENT : errno);
    if (S_ISDIR(st.st_mode)) {
        // A folder is opened only to show that it can be listed, and is closed again straight
        // away.
        DIR* folder = ::opendir(path.c_str());
        if (folder == nullptr)
            return std::string("cannot read the folder: ") + std::strerror(errno);
        ::closedir(folder);
    }
    return {};
}

std::string commandLinePath(const std::string& path, const std::string& workingFolder)
{
    // An empty argument names nothing; it must not become the working folder.
    if (path.empty())
        return path;
    // "a//./b/" against "/home/u" gives "/home/u/a//./b/", whose components are "", "home", "u",
    // "a", "", ".", "b", "". Dropping the empty ones and "." leaves "/home/u/a/b".
    const std::string whole = path.starts_with('/') ? path : workingFolder + "/" + path;
    std::string tidy;
    std::size_t start = 0;
    // The "<=" lets the last component, after the final "/", be read. When no "/" is left, end is
    // the length and start becomes the length plus one, which ends the loop.
    while (start <= whole.size()) {
        std::size_t end = whole.find('/', start);
        if (end == std::string::npos)
            end = whole.size();
        const std::string_view name(whole.data() + start, end - start);
        if (!name.empty() && name != ".") {
            tidy += '/';
            tidy += name;
        }
        start = end + 1;
    }
    // A path that is only slashes and dots, such as "/./", leaves nothing, so it becomes the root.
    return tidy.empty() ? "/" : tidy;
}

const char* windowUsageText()
{
    return "Usage: quorvane [OPTION]... [PATH]...\n"
           "Opens the Quorvane window, which collects the telephone numbers of vCard files.\n"
           "Files and folders given as PATH are put into the input file list as if\n"
           "dropped onto it: a file is listed as given, a folder is walked and all its\n"
           "files listed; a path that names nothing, or a folder that cannot be read,\n"
           "is named on standard error and left out.\n"
           "\n"
           "  --format-numbers  also open the Format Phone Numbers window, reading the\n"
           "               PATHs as cards: names, kinds and numbers in a chosen form\n"
           "  --help       show this help and exit\n"
           "  --version    show the version and exit\n"
           "\n"
           "The toolkit's own options (such as -platform offscreen) are accepted too,\n"
           "before \"--\"; every argument after \"--\" is a PATH.\n"
           "For batch work without a window, see quorvane-cli(1).\n";
}

std::string windowVersionText()
{
    return std::string("quorvane ") + kVersion;
}

} // namespace qv
