#pragma once

#include "export/TextFile.h"

namespace qv {

// The savers' files on disk, written through OutputWriter: a regular file (or
// the file a symbolic link names) is replaced only when complete, keeping its
// permission bits (and owner, where it can); one that cannot be replaced (its
// folder is not writable) or has several hard links, a pipe, a device or an
// open descriptor is written in place; a folder, a missing folder, a
// read-only file or a new file in a read-only folder fails at create(). A
// save that fails part-way, replacing or in place, leaves the old file as it
// was and no temporary file or copy.
//
// Lines are gathered in a buffer and written in large blocks.
class DiskTextFileSystem : public TextFileSystem {
public:
    bool exists(const std::string& path) const override;
    std::unique_ptr<TextFileWriter> create(const std::string& path) override;
};

} // namespace qv
