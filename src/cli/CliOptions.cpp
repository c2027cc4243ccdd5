#include "cli/CliOptions.h"

#include <algorithm>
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

bool setFlag(bool& target)
{
    target = true;
    return true;
}

} // namespace

const std::vector<OptionSpec>& optionTable()
{
    static const std::vector<OptionSpec> table = {
        { "--lengths", "LIST", "digit counts to keep, 5 to 20: e.g. 10,11 (default), 5-20, 7,10-12",
            [](CliOptions& o, const std::string& v, std::string& error) {
                const auto mask = parseLengths(v, error);
                if (mask) {
                    o.lengths = *mask;
                    o.lengthsGiven = true;
                }
                return mask.has_value();
            } },
        { "--dedup", nullptr, "keep only the first of equal rows",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.dedup); } },
        { "--format", "FORMAT",
            "lines (default); text (aligned, as the window saves it) or csv (comma-delimited);\n"
            "with --contacts: lines, csv or jsonl",
            [](CliOptions& o, const std::string& v, std::string& error) {
                if (v == "lines")
                    o.format = OutputFormat::Lines;
                else if (v == "text")
                    o.format = OutputFormat::Text;
                else if (v == "csv")
                    o.format = OutputFormat::Csv;
                else if (v == "jsonl")
                    o.format = OutputFormat::Jsonl;
                else {
                    error = "bad format '" + v + "' (use lines, text or csv; jsonl with --contacts)";
                    return false;
                }
                return true;
            } },
        { "--output", "FILE", "write to FILE (replaced only when complete) instead of standard output",
            [](CliOptions& o, const std::string& v, std::string& error) {
                if (v.empty()) {
                    error = "option --output needs a file name";
                    return false;
                }
                o.outputFile = v;
                return true;
            } },
        { "--jobs", "N", "threads that walk folders and read files\n(default: one per core)",
            [](CliOptions& o, const std::string& v, std::string& error) {
                const auto n = parseNumber(v);
                if (!n || *n < 1 || *n > 256) {
                    error = "bad job count '" + v + "' (use 1 to 256)";
                    return false;
                }
                o.jobs = *n;
                return true;
            } },
        { "--files-from", "FILE", "read further paths from FILE, one per line ('-' for standard input)",
            [](CliOptions& o, const std::string& v, std::string&) {
                o.filesFrom.push_back(v);
                return true;
            } },
        { "--null", nullptr, "paths in --files-from lists are separated by NUL, not newlines",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.nullSeparated); } },
        { "--all-files", nullptr, "in folders, read every file, not only *.vcf (folders are walked breadth-first)",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.allFiles); } },
        { "--contacts", nullptr,
            "read cards: one row per telephone entry with its name, type, label and\n"
            "international form (--format csv or jsonl shows them all)",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.contacts); } },
        { "--region", "CC",
            "with --contacts: the region of numbers written without a country code,\n"
            "e.g. US or DE, or none (default: the territory of the locale)",
            [](CliOptions& o, const std::string& v, std::string&) {
                o.region = v;
                return true;
            } },
        { "--excel", nullptr,
            "with --contacts and --format csv: a byte-order mark first, and a ' before\n"
            "fields a spreadsheet would take for a formula or a number",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.excel); } },
        { "--quiet", nullptr,
            "with --contacts: no warnings (a file with no card, a card never\n"
            "closed or cut off, an unknown charset)",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.quiet); } },
        { "--help", nullptr, "show this help",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.help); } },
        { "--version", nullptr, "show the version",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.version); } },
    };
    return table;
}

const char* usageText()
{
    static const std::string text = [] {
        std::string t = "Usage: quorvane-cli [OPTION]... PATH...\n"
                        "Prints every telephone number found in the given vCard files and folders, one row per "
                        "number.\n\n";
        constexpr std::size_t kHelpColumn = 22;
        for (const OptionSpec& option : optionTable()) {
            std::string left = std::string("  ") + option.name;
            if (option.argument != nullptr)
                left += std::string(" ") + option.argument;
            left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
            t += left;
            for (const char* c = option.help; *c != '\0'; ++c) {
                t += *c;
                if (*c == '\n')
                    t += std::string(kHelpColumn, ' ');
            }
            t += '\n';
        }
        t += "\nExit status: 0 when every input was read, 1 when some could not be, 2 for a usage error.\n";
        return t;
    }();
    return text.c_str();
}

namespace {

// Refuses combinations of options that do not go together.
bool checkCombinations(const CliOptions& options, std::string& error)
{
    if (options.contacts) {
        if (options.lengthsGiven)
            error = "option --lengths does not apply with --contacts";
        else if (options.format == OutputFormat::Text)
            error = "format 'text' does not apply with --contacts (use lines, csv or jsonl)";
        else if (options.excel && options.format != OutputFormat::Csv)
            error = "option --excel needs --format csv";
        return error.empty();
    }
    if (options.format == OutputFormat::Jsonl)
        error = "format 'jsonl' needs --contacts";
    else if (options.excel)
        error = "option --excel needs --contacts and --format csv";
    else if (options.region)
        error = "option --region needs --contacts";
    return error.empty();
}

} // namespace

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
        std::string name = arg == "-h" ? std::string("--help") : arg;
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const auto& table = optionTable();
        const auto option
            = std::find_if(table.begin(), table.end(), [&](const OptionSpec& o) { return name == o.name; });
        if (option == table.end()) {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        std::string value;
        if (option->argument == nullptr) {
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return std::nullopt;
            }
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = "option " + name + " needs a value";
            return std::nullopt;
        }
        if (!option->apply(options, value, error))
            return std::nullopt;
    }
    if (!checkCombinations(options, error))
        return std::nullopt;
    return options;
}

} // namespace qv::cli
