/*
 * Parses the command line of a tool that prints the telephone numbers found in vCard files, lists
 * their entries with --contacts, or rewrites them with --rewrite. One table pairs each option's
 * name, value placeholder and help text with a lambda that stores the value into CliOptions.
 * parseArguments looks each argument up in that table, takes its value inline or from the next
 * argument and calls the lambda, then checkCombinations refuses options that do not fit the chosen
 * mode. usageText builds the help from the same table, so help and parsing cannot drift apart.
 * parseLengths turns a list such as 7,10-12 into a bit mask.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace qv::cli {

namespace {

// Accepts only a whole string of decimal digits: from_chars takes no sign or blank for an unsigned
// value, and the end check refuses trailing text such as "12x". Nine characters at most keeps
// every accepted value below one billion.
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

// Both ends of the range are included.
bool isRowLength(unsigned n)
{
    return n >= kMinRowDigits && n <= kMaxRowDigits;
}

// Returns true so that flag options can return its result directly; giving a flag twice leaves it
// set.
bool setFlag(bool& target)
{
    target = true;
    return true;
}

// An option's file or folder name, which may not be empty.
bool setName(std::string& target, const std::string& value, std::string& error, const char* option, const char* what)
{
    // An empty value, as in "--output=", fails with the message "option --output needs a file
    // name" and leaves target unchanged.
    if (value.empty()) {
        error = std::string("option ") + option + " needs a " + what + " name";
        return false;
    }
    target = value;
    return true;
}

} // namespace

// Built once on first call; the order of the entries is also the order of the help. Each lambda
// gets the options, the value ("" for a flag) and the error text, and sets error before it returns
// false. The ...Given fields record an explicit choice, so checkCombinations can tell it apart
// from the default.
const std::vector<OptionSpec>& optionTable()
{
    static const std::vector<OptionSpec> table = {
        { "--lengths", "LIST", "digit counts to keep, 5 to 20: e.g. 10,11 (default), 5-20, 7,10-12",
            [](CliOptions& o, const std::string& v, std::string& error) {
                // parseLengths writes the error itself; lengths and lengthsGiven change only on
                // success.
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
            "with --contacts: lines, csv or jsonl; with --rewrite: the change log's, csv\n"
            "(default) or jsonl",
            [](CliOptions& o, const std::string& v, std::string& error) {
                // Every known name is accepted here, including text and jsonl; whether it fits
                // --contacts or --rewrite is decided later, in checkCombinations.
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
                o.formatGiven = true;
                return true;
            } },
        { "--output", "FILE", "write to FILE (replaced only when complete) instead of standard output",
            [](CliOptions& o, const std::string& v, std::string& error) {
                return setName(o.outputFile, v, error, "--output", "file");
            } },
        { "--jobs", "N", "threads that walk folders and read files\n(default: one per core)",
            [](CliOptions& o, const std::string& v, std::string& error) {
                // parseNumber already refuses signs and other text, so only the range 1 to 256 is
                // checked here.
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
                // Repeating the option adds one more list; the value is kept as given, even when
                // empty.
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
            "with --contacts or --rewrite: the region of numbers written without a\n"
            "country code, e.g. US or DE, or none (default: the territory of the locale)",
            [](CliOptions& o, const std::string& v, std::string&) {
                // Assigning makes region engaged even for an empty value, so "--region=" still
                // counts as given in checkCombinations.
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
            "national, rfc3966 (a tel: link) or digits; csv and jsonl keep E.164;\n"
            "with --rewrite: how numbers are written, international (default) or e164",
            [](CliOptions& o, const std::string& v, std::string& error) {
                using contacts::NumberFormat;
                // Names must match exactly, in lower case. All five formats are accepted here;
                // with --rewrite, checkRewrite later keeps only international and e164.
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
                // Each kind sets the bit at its enum value. The item is the text up to the next
                // comma, or all of rest when no comma is left. For "mobile,voip", "mobile" is read
                // first, rest loses seven bytes and becomes "voip", which equals its own item, so
                // the loop stops.
                std::uint32_t kinds = 0;
                std::string_view rest = v;
                while (true) {
                    const std::string_view item = rest.substr(0, rest.find(','));
                    const std::optional<contacts::NumberKind> kind = contacts::kindFromName(item);
                    if (!kind) {
                        error = "bad kind '" + std::string(item) + "' in --kind (e.g. mobile,fixed-line-or-mobile)";
                        return false;
                    }
                    // The checks elsewhere treat a nonzero mask as "--kind given".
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
        { "--shared", nullptr,
            "with --contacts: only the rows whose international form cards of different\n"
            "names share, the rows of each number together",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.shared); } },
        { "--rewrite", nullptr,
            "write the cards back with their telephone numbers in international form,\n"
            "every other byte as it was (one file: to standard output or --output)",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.rewrite); } },
        { "--output-dir", "DIR", "with --rewrite: write each file below DIR at its path relative to the folder given",
            [](CliOptions& o, const std::string& v, std::string& error) {
                // Same empty-name rule as --output.
                return setName(o.outputDir, v, error, "--output-dir", "folder");
            } },
        { "--in-place", nullptr, "with --rewrite: replace each file that changes, keeping its original as FILE.orig",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.inPlace); } },
        { "--backup", "SUFFIX", "with --in-place: the backup's suffix (default .orig)",
            [](CliOptions& o, const std::string& v, std::string& error) {
                // Refuses an empty suffix and any suffix that contains '/', such as "x/y".
                if (v.empty() || v.find('/') != std::string::npos) {
                    error = "bad backup suffix '" + v + "' (a non-empty name ending without '/')";
                    return false;
                }
                o.backupSuffix = v;
                o.backupGiven = true;
                return true;
            } },
        { "--no-backup", nullptr, "with --in-place: keep no backup",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.noBackup); } },
        { "--dry-run", nullptr, "with --rewrite: write no file (the change log, diff and summary still come)",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.dryRun); } },
        { "--changes", "FILE",
            "with --rewrite: write the change log to FILE ('-' for standard output): one\n"
            "row per telephone entry (file,card,name,type,old,new,region,source,status,note)",
            [](CliOptions& o, const std::string& v, std::string& error) {
                // Engaged before the name is checked; an empty name then fails and parsing stops,
                // so the engaged optional is what the checks test as "--changes given".
                o.changesFile.emplace();
                return setName(*o.changesFile, v, error, "--changes", "file");
            } },
        { "--diff", nullptr, "with --rewrite: show a unified diff of each changed file on standard output",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.diff); } },
        { "--regions-from", "FILE",
            "with --rewrite: a CSV with the columns file, card and region (an edited\n"
            "change log): each listed card's numbers are read in that region first",
            [](CliOptions& o, const std::string& v, std::string& error) {
                return setName(o.regionsFrom, v, error, "--regions-from", "file");
            } },
        { "--reformat", nullptr, "with --rewrite: write numbers already in international form in the chosen format too",
            [](CliOptions& o, const std::string&, std::string&) { return setFlag(o.reformat); } },
        { "--quiet", nullptr,
            "with --contacts: no warnings (a file with no card, a card never\n"
            "closed or cut off, an unknown charset); with --rewrite: no summary",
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
    // lineHasWord tracks whether the current line already holds a word, so the first word of a
    // line is always placed even when it is too wide. At column 70, "example" fits (70 + 1 + 7 =
    // 78), then "of" would reach 81 and starts a new line at indent.
    bool lineHasWord = false;
    for (std::size_t at = 0; at < text.size();) {
        // With no blank left, find returns npos and min clamps it, so the last word runs to the
        // end; at then passes the size and ends the loop.
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        // Empty words come from two blanks in a row or a blank before a line break, so any such
        // run becomes a single space.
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
    // Ends with a line break even when the text is empty.
    out += '\n';
}

} // namespace

// The text is built once, on first call; the returned pointer stays valid to the end of the
// program.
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
            // Pads the left column to 22, or to one blank past its own width when longer. "
            // --output FILE" (15) becomes 22 wide, while "  --number-format FORMAT" (24) becomes
            // 25, so the help always starts after at least one blank.
            left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
            t += left;
            // Continuation lines start at column 22; the first continues from the padded width.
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
bool checkRewrite(const CliOptions& options, std::string& error)
{
    using contacts::NumberFormat;
    // Counts the places the result could go; at most one is allowed.
    const int targets = (!options.outputFile.empty() ? 1 : 0) + (!options.outputDir.empty() ? 1 : 0)
        + (options.inPlace ? 1 : 0) + (options.dryRun ? 1 : 0);
    // Only the first failing check sets a message. An unset --format or --number-format passes, so
    // the change log's default counts as csv in the --excel check.
    if (options.contacts)
        error = "options --rewrite and --contacts do not go together";
    else if (options.lengthsGiven)
        error = "option --lengths does not apply with --rewrite";
    else if (options.formatGiven && options.format != OutputFormat::Csv && options.format != OutputFormat::Jsonl)
        error = "with --rewrite, --format is the change log's: csv or jsonl";
    else if (options.numberFormatGiven && options.numberFormat != NumberFormat::International
        && options.numberFormat != NumberFormat::E164)
        error = "with --rewrite, --number-format is international or e164";
    else if (targets > 1)
        error = "use only one of --output, --output-dir, --in-place and --dry-run";
    else if ((options.backupGiven || options.noBackup) && !options.inPlace)
        error = "options --backup and --no-backup need --in-place";
    else if (options.backupGiven && options.noBackup)
        error = "options --backup and --no-backup do not go together";
    else if (options.excel && (!options.changesFile || options.format == OutputFormat::Jsonl))
        error = "option --excel needs --changes and the csv format";
    else if (options.dedup || options.validOnly || options.kinds != 0 || options.cardRegion || options.shared)
        error = "options --dedup, --valid-only, --kind, --card-region and --shared do not apply with --rewrite";
    // The result depends on error being empty on entry.
    return error.empty();
}

// Chooses one of three modes, rewrite, contacts, or the plain number list, and checks the options
// against it.
bool checkCombinations(const CliOptions& options, std::string& error)
{
    if (options.rewrite)
        return checkRewrite(options, error);
    // These options belong to --rewrite; refusing them here catches them in the two other modes.
    if (!options.outputDir.empty() || options.inPlace || options.backupGiven || options.noBackup || options.dryRun
        || options.changesFile || options.diff || !options.regionsFrom.empty() || options.reformat) {
        error = "options --output-dir, --in-place, --backup, --no-backup, --dry-run, --changes, --diff, "
                "--regions-from and --reformat need --rewrite";
        return false;
    }
    // --dedup and text are refused here only with --shared and in --contacts mode respectively;
    // the plain list allows both.
    if (options.contacts) {
        if (options.lengthsGiven)
            error = "option --lengths does not apply with --contacts";
        else if (options.format == OutputFormat::Text)
            error = "format 'text' does not apply with --contacts (use lines, csv or jsonl)";
        else if (options.excel && options.format != OutputFormat::Csv)
            error = "option --excel needs --format csv";
        else if (options.numberFormatGiven && options.format != OutputFormat::Lines)
            error = "option --number-format needs --format lines (csv and jsonl keep E.164)";
        else if (options.dedup && options.shared)
            error = "options --dedup and --shared do not go together";
        return error.empty();
    }
    // The plain list accepts --lengths, --dedup and the text format, but none of the options that
    // read cards.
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
    else if (options.shared)
        error = "option --shared needs --contacts";
    return error.empty();
}

} // namespace

// Each comma-separated item is a length or a low-high range, and bit n is set for each length n.
// "7,10-12" sets bit 7, then bits 10, 11 and 12. An empty item, a trailing comma, "10-" or "12-10"
// fails on the first bad item and returns no mask.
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
        // high is at most the largest row length, so n cannot wrap.
        for (unsigned n = *low; n <= *high; ++n)
            mask |= LengthMask { 1 } << n;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return mask;
}

// Walks the arguments once. An argument that is empty, is exactly "-" or does not start with '-'
// is a path, and after "--" every argument is a path. "-h" stands for --help; any other
// single-dash argument is looked up as it is and fails as unknown. A repeated option overwrites
// the earlier value.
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
        // Only "--" arguments split at their first '=', so "--region=a=b" gives the value "a=b".
        // "--dedup=" has an engaged empty value and fails as taking no value.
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
        // The lambda has set error; parsing stops at the first bad option.
        if (!option->apply(options, value, error))
            return std::nullopt;
    }
    // Combinations are checked only after every argument is read, so the order of the options does
    // not matter.
    if (!checkCombinations(options, error))
        return std::nullopt;
    return options;
}

} // namespace qv::cli
