#pragma once

#include "export/TextFile.h"

namespace qv {

// The savers' files on disk, written safely:
//
// - A new or existing regular file is written to a hidden temporary file in
//   the same folder, synced, and renamed over the target only when close()
//   succeeds. A save that fails part-way (a full disk, an I/O error) leaves
//   the old file exactly as it was and removes the temporary file. The
//   replacement keeps the old file's permission bits (a new file gets the
//   usual 0666 less the umask). A symbolic link is followed, so the file it
//   names is replaced, not the link.
// - A path that names a folder fails at create() ("Is a directory").
// - An existing device or pipe (for example /dev/null or /dev/full) cannot be
//   replaced by renaming without destroying it, so it is opened and written
//   in place; its write errors surface at writeLine() or close().
//
// Lines are gathered in a buffer and written in large blocks.
class DiskTextFileSystem : public TextFileSystem {
public:
    bool exists(const std::string& path) const override;
    std::unique_ptr<TextFileWriter> create(const std::string& path) override;
};

} // namespace qv
