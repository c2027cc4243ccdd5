#pragma once

#include "foundation/Desktop.h"
#include "foundation/FolderLayer.h"
#include "foundation/ReportList.h"

#include <string>
#include <vector>

namespace qv {

// Drag over the input list (ListView1_OLEDragOver): false when the dragged
// data holds no file list, so the pointer shows that nothing can be dropped;
// true leaves the proposed drop effect as it is.
bool dragOverAccepts(bool hasFileList);

// Drop onto the input list (ListView1_OLEDragDrop). Each path in order: a
// folder is walked breadth-first and all its files of any extension are
// appended (as by the folder scan, pattern "*.*"); anything else is appended as
// dropped. A path that can no longer be examined (deleted since the drag
// began) is skipped. Shows no dialog and never changes the pointer; the walk
// yields to the event loop and its failures show its own error report. Nothing
// happens when the data holds no file list. Folders are read from the real
// file system once each (SingleReadFolderLayer).
void dropPaths(const std::vector<std::string>& paths, bool hasFileList, Desktop& desktop, ReportList& list);

// The same through the given file layer.
void dropPaths(
    const std::vector<std::string>& paths, bool hasFileList, Desktop& desktop, ReportList& list, FolderLayer& layer);

} // namespace qv
