#include "CliOptions.h"

#include <charconv>
#include <string_view>

namespace qv::cli {

namespace {

std::optional<unsigned> parseNumber(std::string_view text)
{
    unsigned value = 0;
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isRowLength(unsigned n)
{
    return n >= kMinRowDigits && n <= kMaxRowDigits;
}

} // namespace

const char* usageText()
{
    return "Usage: quorvane-cli [OPTION]... PATH...\n"
           "Prints every telephone number found in the given vCard files and folders, one row per number.\n"
           "\n"
           "  --lengths LIST      digit counts to keep, 5 to 20: e.g. 10,11 (default), 5-20, 7,10-12\n"
           "  --dedup             keep only the first of equal rows\n"
           "  --format FORMAT     lines (default); text (aligned, as the window saves it) or csv (comma-delimited)\n"
           "  --output FILE       write to FILE (replaced only when complete) instead of standard output\n"
           "  --jobs N            threads that walk folders and read files\n"
           "                      (default: one per core)\n"
           "  --files-from FILE   read further paths from FILE, one per line ('-' for standard input)\n"
           "  --null              paths in --files-from lists are separated by NUL, not newlines\n"
           "  --all-files         in folders, read every file, not only *.vcf (folders are walked breadth-first)\n"
           "  --help              show this help\n"
           "  --version           show the version\n"
           "\n"
           "Exit status: 0 when every input was read, 1 when some could not be, 2 for a usage error.\n";
}

std::optional<LengthMask> parseLengths(const std::string& list, std::string& error)
{
    LengthMask mask = 0;
    std::string_view rest = list;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t dash = item.find('-');
        std::optional<unsigned> low = parseNumber(item.substr(0, dash));
        std::optional<unsigned> high = dash == std::string_view::npos ? low : parseNumber(item.substr(dash + 1));
        if (!low || !high || !isRowLength(*low) || !isRowLength(*high) || *low > *high) {
            error = "bad length '" + std::string(item) + "' in --lengths (use lengths 5 to 20, e.g. 10,11 or 7,10-12)";
            return std::nullopt;
        }
        for (unsigned n = *low; n <= *high; ++n)
            mask |= LengthMask { 1 } << n;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return mask;
}

std::optional<CliOptions> parseArguments(const std::vector<std::string>& args, std::string& error)
{
    CliOptions options;
    bool onlyPaths = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPaths = true;
            continue;
        }
        // "--name value" or "--name=value"
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            error = "option " + name + " needs a value";
            return std::nullopt;
        };
        auto flag = [&](bool& target) {
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        if (name == "--help" || name == "-h") {
            if (!flag(options.help))
                return std::nullopt;
        } else if (name == "--version") {
            if (!flag(options.version))
                return std::nullopt;
        } else if (name == "--dedup") {
            if (!flag(options.dedup))
                return std::nullopt;
        } else if (name == "--all-files") {
            if (!flag(options.allFiles))
                return std::nullopt;
        } else if (name == "--null") {
            if (!flag(options.nullSeparated))
                return std::nullopt;
        } else if (name == "--lengths") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            const auto mask = parseLengths(*v, error);
            if (!mask)
                return std::nullopt;
            options.lengths = *mask;
        } else if (name == "--format") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (*v == "lines")
                options.format = OutputFormat::Lines;
            else if (*v == "text")
                options.format = OutputFormat::Text;
            else if (*v == "csv")
                options.format = OutputFormat::Csv;
            else {
                error = "bad format '" + *v + "' (use lines, text or csv)";
                return std::nullopt;
            }
        } else if (name == "--output") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (v->empty()) {
                error = "option --output needs a file name";
                return std::nullopt;
            }
            options.outputFile = *v;
        } else if (name == "--jobs") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            const auto n = parseNumber(*v);
            if (!n || *n < 1 || *n > 256) {
                error = "bad job count '" + *v + "' (use 1 to 256)";
                return std::nullopt;
            }
            options.jobs = *n;
        } else if (name == "--files-from") {
            const auto v = value();
            if (!v)
                return std::nullopt;
            options.filesFrom.push_back(*v);
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

} // namespace qv::cli
