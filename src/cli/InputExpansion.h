#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::cli {

// The files under a folder, in walk order: "*.vcf" files, or every file when
// allFiles is set. Returns nothing while no folder walk is built in: the folder
// is then read like a file and fails with "Is a directory".
std::optional<std::vector<std::string>> expandFolder(const std::string& folder, bool allFiles);

// Turns the inputs into the files to read, in order: a file is kept as given
// (whatever its extension); a folder is replaced by the files expandFolder()
// finds under it.
std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, bool allFiles);

} // namespace qv::cli
