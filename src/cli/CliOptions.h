#pragma once

#include "contacts/PhoneNormaliser.h"
#include "extract/LengthMask.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::cli {

enum class OutputFormat { Lines, Text, Csv, Jsonl };

struct CliOptions {
    LengthMask lengths = lengthMaskOf({ 10, 11 });
    bool dedup = false;
    bool allFiles = false;
    bool hiddenFiles = false; // in folders, read hidden files too
    bool help = false;
    bool version = false;
    bool nullSeparated = false;
    OutputFormat format = OutputFormat::Lines;
    std::string outputFile; // empty: standard output
    unsigned jobs = 0; // 0: one per core
    std::vector<std::string> inputs; // paths in command-line order
    std::vector<std::string> filesFrom; // lists of further paths ("-" = standard input)
    bool lengthsGiven = false;
    bool contacts = false; // read cards: one row per telephone entry
    bool excel = false; // contacts csv for spreadsheets
    bool quiet = false; // no warnings
    std::optional<std::string> region; // "none", or a region code as given; unset: the locale's
    contacts::NumberFormat numberFormat = contacts::NumberFormat::E164; // of lines, in contacts mode
    bool numberFormatGiven = false;
    bool validOnly = false; // contacts: rows of valid numbers only
    std::uint32_t kinds = 0; // contacts: bit k keeps rows of NumberKind k; 0 keeps all
    bool cardRegion = false; // contacts: each card's region from its own address and numbers first
    bool shared = false; // contacts: only rows of numbers cards of different names share, grouped
    bool formatGiven = false;
    // The rewrite: the cards' numbers written back in international form.
    bool rewrite = false;
    std::string outputDir; // each file's rewrite below it, at its relative path
    bool inPlace = false; // each file that changes replaced, its original kept
    std::string backupSuffix = ".orig";
    bool backupGiven = false;
    bool noBackup = false;
    bool dryRun = false; // nothing written
    std::optional<std::string> changesFile; // the change log ("-" standard output)
    bool diff = false; // a unified diff of each changed file on standard output
    std::string regionsFrom; // a CSV of file, card, region: the regions chosen for cards
    bool reformat = false; // numbers already international written in the chosen format too
};

// One command-line option: its name, the name of its argument (nullptr for a
// flag), its help text (lines after the first start with "\n"), and what it
// sets (value is empty for a flag). apply returns false with a message in error.
struct OptionSpec {
    const char* name;
    const char* argument;
    const char* help;
    bool (*apply)(CliOptions& options, const std::string& value, std::string& error);
};

// Every option, in the order --help lists them.
const std::vector<OptionSpec>& optionTable();

// Parses the arguments (without the program name). On a usage error returns
// nothing and sets error to a one-line description naming the bad item.
std::optional<CliOptions> parseArguments(const std::vector<std::string>& args, std::string& error);

// Parses "10,11", "5-20" or "7,10-12": lengths and ranges within 5 to 20.
std::optional<LengthMask> parseLengths(const std::string& list, std::string& error);

const char* usageText();

} // namespace qv::cli
