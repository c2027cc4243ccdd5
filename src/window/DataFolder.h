#pragma once

#include <string>

namespace qv {

// The folder the window reads its own files from: Samples, the pointer images
// HAND-M.CUR and drag.ico, and the optional style sheet x/o.cjs.
//
// The program's own folder comes first: when it holds any of those files (a
// build tree, or the program copied together with its files) it is the data
// folder. Otherwise an installed layout is tried: programFolder/../share/quorvane
// (/usr/bin/quorvane reads /usr/share/quorvane) when that folder exists. When
// neither holds anything, the program's folder is kept, so every file is
// simply missing as it would be beside the program.
//
// programFolder is absolute, without a trailing "/", and canonical (as the
// platform reports the program's folder), so its parent is found by cutting its
// last name: no link is followed.
std::string dataFolder(const std::string& programFolder);

} // namespace qv
