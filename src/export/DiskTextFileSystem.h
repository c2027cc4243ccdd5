#pragma once

#include "export/TextFile.h"

namespace qv {

// The savers' files on disk, written through OutputWriter: a regular file (or
// the file a symbolic link names) is replaced only when complete, keeping its
// permission bits; a pipe or device is written in place; a folder, a missing
// folder or a read-only file or folder fails at create(). A save that fails
// part-way leaves the old file as it was and no temporary file.
//
// Lines are gathered in a buffer and written in large blocks.
class DiskTextFileSystem : public TextFileSystem {
public:
    bool exists(const std::string& path) const override;
    std::unique_ptr<TextFileWriter> create(const std::string& path) override;
};

} // namespace qv
