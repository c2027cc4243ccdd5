#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace qv {

// True when the dragged data carries a list of local files (the only thing a
// drop onto the input list uses).
bool hasFileList(const QMimeData& data);

// The local file paths of the dragged data, in order, as file-system bytes.
// Addresses that are not local files are left out.
std::vector<std::string> droppedLocalPaths(const QMimeData& data);

} // namespace qv
