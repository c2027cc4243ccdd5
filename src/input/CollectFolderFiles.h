#pragma once

#include "foundation/FolderLayer.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Called with a folder (no trailing "/") that could not be walked or listed,
// and the reason ("Permission denied", "Path not found", or the system's text).
using FolderErrorHandler = std::function<void(const std::string& path, const std::string& description)>;

// Whether a walk reads hidden files (names that begin with "."), which the
// folder scan leaves out. Hidden folders are walked either way.
enum class HiddenFiles { Leave, Read };

// Walks a folder input without a window: the same breadth-first walk and file
// tests as the folder scan, "*.vcf" files by default or every file when
// `allFiles` is set. Returns the file paths in the walk's order. Folders that
// could not be listed are passed to `onError` (which may be empty) and the walk
// goes on; a root that is not a folder gives one error and no files. Never
// shows anything and never throws for file-system trouble.
std::vector<std::string> collectFolderFiles(
    const std::string& root, bool allFiles, const FolderErrorHandler& onError, FolderLayer& layer);

// The same on the real file system, reading each folder once
// (SingleReadFolderLayer), with `helpers` more threads testing the files while
// the walk goes on. The result does not depend on the number of helpers.
// With UnopenableFiles::List, matching files the user may not open are in the
// result too (the folder scan leaves them out), so that the caller's reading
// names them, and folders found that may not be entered go to `onError`.
// With HiddenFiles::Read the hidden files are in the result too. Once `stop`
// (when given) turns true, no folder more is listed, so the walk ends at once
// with what it found.
std::vector<std::string> collectFolderFiles(const std::string& root, bool allFiles, const FolderErrorHandler& onError,
    unsigned helpers = 0, UnopenableFiles unopenable = UnopenableFiles::Leave, HiddenFiles hidden = HiddenFiles::Leave,
    const std::atomic<bool>* stop = nullptr);

} // namespace qv
