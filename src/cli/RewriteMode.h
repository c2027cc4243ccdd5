#pragma once

#include "cli/CliOptions.h"
#include "cli/Companion.h"

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

// Runs --rewrite over the inputs (files and folders as given, --files-from
// lists already read): each file's cards written back with their numbers in
// international form, to standard output, --output, below --output-dir or in
// place, each kept only once it reads back as intended. Numbers without a
// country code are read in `region` unless a card tells otherwise. Returns the
// exit status: 0, 1 when a file could not be read, written or proven, 2 for a
// usage error found before anything was written.
int runRewrite(const CliOptions& options, const std::vector<std::string>& inputs, const std::string& region,
    std::ostream& out, std::ostream& err, const RunEnvironment& env);

} // namespace qv::cli
