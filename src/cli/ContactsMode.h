#pragma once

#include "cli/CliOptions.h"
#include "cli/RowWriters.h"
#include "extract/OrderedExtraction.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::cli {

// The region numbers without a country code are read in: "none" gives "" (no
// region), a code libphonenumber knows gives that code upper-cased, and no
// --region at all gives the territory of the locale (e.g. "de_DE.UTF-8" gives
// "DE"), or "" when it names none. A bad --region gives nothing.
std::optional<std::string> contactsRegion(const std::optional<std::string>& option, std::string_view locale);

// The workers of contacts mode: each reads cards and writes their rows as
// records for makeContactsWriter.
WorkerFactory contactsWorkers(const CliOptions& options, const std::string& region);

// Writes the records of contacts mode to sink in the options' format, keeping
// only the first row of each number with --dedup, and with --shared only the
// rows of numbers shared by cards of different names, grouped by number.
std::unique_ptr<RowWriter> makeContactsWriter(const CliOptions& options, ByteSink& sink);

} // namespace qv::cli
