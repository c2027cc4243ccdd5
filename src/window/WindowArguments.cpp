#include "window/WindowArguments.h"

#include "QuorvaneVersion.h"

namespace qv {

WindowArguments parseWindowArguments(const std::vector<std::string>& args)
{
    WindowArguments parsed;
    bool onlyPaths = false;
    for (const std::string& arg : args) {
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-")
            parsed.paths.push_back(arg);
        else if (arg == "--")
            onlyPaths = true;
        else if (arg == "--help" || arg == "-h")
            parsed.help = true;
        else if (arg == "--version")
            parsed.version = true;
        else if (arg == "--format-numbers")
            parsed.formatNumbers = true;
        else if (parsed.error.empty())
            parsed.error = "unknown option '" + arg + "'";
    }
    return parsed;
}

std::string commandLinePath(const std::string& path, const std::string& workingFolder)
{
    // An empty argument names nothing; it must not become the working folder.
    if (path.empty())
        return path;
    const std::string whole = path.starts_with('/') ? path : workingFolder + "/" + path;
    std::string tidy;
    std::size_t start = 0;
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
    return tidy.empty() ? "/" : tidy;
}

const char* windowUsageText()
{
    return "Usage: quorvane [OPTION]... [PATH]...\n"
           "Opens the Quorvane window, which collects the telephone numbers of vCard files.\n"
           "Files and folders given as PATH are put into the input file list as if dropped\n"
           "onto it: a file is listed as given, a folder is walked and all its files listed.\n"
           "\n"
           "  --format-numbers  also open the Format Phone Numbers window, reading the\n"
           "               PATHs as cards: names, kinds and numbers in a chosen form\n"
           "  --help       show this help and exit\n"
           "  --version    show the version and exit\n"
           "\n"
           "The toolkit's own options (such as -platform offscreen) are accepted too.\n"
           "For batch work without a window, see quorvane-cli(1).\n";
}

std::string windowVersionText()
{
    return std::string("quorvane ") + kVersion;
}

} // namespace qv
