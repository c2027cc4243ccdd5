#pragma once

#include "input/CollectFolderFiles.h"

#include <string>
#include <vector>

namespace qv {

// Turns the inputs into the files to read, in order: a file is kept as given
// (whatever its extension); a folder is replaced by the files the folder walk
// finds under it, breadth-first: "*.vcf" files, or every file when allFiles is
// set. Folders that cannot be listed go to onError and the walk goes on;
// files found there that cannot be opened are kept, for the reading to report.
// `threads` (at least 1) may work on a folder walk at once. Hidden files in
// folders are left out, as the folder scan leaves them out, unless `hidden`
// says to read them. Once `stop` (when given) turns true, no folder more is
// listed and no input more looked at.
std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, bool allFiles,
    const FolderErrorHandler& onError, unsigned threads = 1, HiddenFiles hidden = HiddenFiles::Leave,
    const std::atomic<bool>* stop = nullptr);

} // namespace qv
