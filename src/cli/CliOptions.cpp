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
        { "--hidden", nullptr, "in folders, read hidden files (names starting with '.') too",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.hiddenFiles); } },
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
            "every field a spreadsheet would not keep as text (a formula, a number, a\n"
            "date or time, TRUE, #N/A, a leading ')",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.excel); } },
        { "--number-format", "FORMAT",
            "with --contacts: how lines shows numbers: e164 (default), international,\n"
            "national, rfc3966 (a tel: link) or digits; csv and jsonl keep E.164",
            [](CliOptions& o, const std::string& v, std::string& error) {
                using contacts::NumberFormat;
                static constexpr std::pair<std::string_view, NumberFormat> kFormats[]
                    = { { "e164", NumberFormat::E164 }, { "international", NumberFormat::International },
                          { "national", NumberFormat::National }, { "rfc3966", NumberFormat::Rfc3966 },
                          { "digits", NumberFormat::Digits } };
                for (const auto& [name, format] : kFormats) {
                    if (v == name) {
                        o.numberFormat = format;
                        o.numberFormatGiven = true;
                        return true;
                    }
                }
                error = "bad number format '" + v + "' (use e164, international, national, rfc3966 or digits)";
                return false;
            } },
        { "--valid-only", nullptr, "with --contacts: only rows whose number libphonenumber finds valid",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.validOnly); } },
        { "--kind", "LIST",
            "with --contacts: only rows of these kinds, e.g. mobile,fixed-line-or-mobile\n"
            "(fixed-line, mobile, fixed-line-or-mobile, toll-free, premium-rate,\n"
            "shared-cost, voip, personal, pager, uan, voicemail, unknown)",
            [](CliOptions& o, const std::string& v, std::string& error) {
                std::uint32_t kinds = 0;
                std::string_view rest = v;
                while (true) {
                    const std::string_view item = rest.substr(0, rest.find(','));
                    const std::optional<contacts::NumberKind> kind = contacts::kindFromName(item);
                    if (!kind) {
                        error = "bad kind '" + std::string(item) + "' in --kind (e.g. mobile,fixed-line-or-mobile)";
                        return false;
                    }
                    kinds |= std::uint32_t { 1 } << static_cast<unsigned>(*kind);
                    if (item.size() == rest.size())
                        break;
                    rest.remove_prefix(item.size() + 1);
                }
                o.kinds = kinds;
                return true;
            } },
        { "--card-region", nullptr,
            "with --contacts: numbers without a country code take the region of their\n"
            "card's address, else of its international numbers, before --region;\n"
            "csv and jsonl end with a region column",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.cardRegion); } },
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

namespace {

// The help fits an 80-column terminal with a column to spare.
constexpr std::size_t kHelpWidth = 79;

// Appends `text`, which starts at `column`, broken at blanks so that no line
// is wider than kHelpWidth (a longer word stands alone); lines after the first
// start `indent` blanks in. Line breaks in the text count as blanks: the
// width decides where lines end.
void appendWrapped(std::string& out, std::string_view text, std::size_t column, std::size_t indent)
{
    bool lineHasWord = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        if (lineHasWord && column + 1 + word.size() > kHelpWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineHasWord = true;
    }
    out += '\n';
}

} // namespace

const char* usageText()
{
    static const std::string text = [] {
        std::string t = "Usage: quorvane-cli [OPTION]... PATH...\n";
        appendWrapped(
            t, "Prints every telephone number found in the given vCard files and folders, one row per number.", 0, 0);
        t += '\n';
        constexpr std::size_t kHelpColumn = 22;
        for (const OptionSpec& option : optionTable()) {
            std::string left = std::string("  ") + option.name;
            if (option.argument != nullptr)
                left += std::string(" ") + option.argument;
            left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
            t += left;
            appendWrapped(t, option.help, left.size(), kHelpColumn);
        }
        t += '\n';
        appendWrapped(
            t, "Exit status: 0 when every input was read, 1 when some could not be, 2 for a usage error.", 0, 0);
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
        else if (options.numberFormatGiven && options.format != OutputFormat::Lines)
            error = "option --number-format needs --format lines (csv and jsonl keep E.164)";
        return error.empty();
    }
    if (options.format == OutputFormat::Jsonl)
        error = "format 'jsonl' needs --contacts";
    else if (options.excel)
        error = "option --excel needs --contacts and --format csv";
    else if (options.region)
        error = "option --region needs --contacts";
    else if (options.numberFormatGiven || options.validOnly || options.kinds != 0)
        error = "options --number-format, --valid-only and --kind need --contacts";
    else if (options.cardRegion)
        error = "option --card-region needs --contacts";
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
