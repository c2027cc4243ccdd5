#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv {

// One text file being written by a saver: 8-bit text (UTF-8 here), no
// byte-order mark, every line ended by CR LF.
//
// The file replaces its target only when close() succeeds; a file destroyed
// before that leaves the target as it was. Both calls throw Failure when the
// system refuses (a full disk, an I/O error), and once one has thrown the file
// is spoilt: the saver abandons it.
class TextFileWriter {
public:
    virtual ~TextFileWriter() = default;
    // Appends the text followed by CR LF. May hold bytes back in a buffer.
    virtual void writeLine(std::string_view text) = 0;
    // Writes what is held back and makes the file complete at its path.
    virtual void close() = 0;
};

// Where the savers create their files: the disk for the window, a memory or
// failing stand-in for tests.
class TextFileSystem {
public:
    virtual ~TextFileSystem() = default;
    // True when something (a file, a folder, anything) exists at the path;
    // false for the empty path. Never throws.
    virtual bool exists(const std::string& path) const = 0;
    // Opens a file that will replace (or become) the file at the path. Throws
    // Failure when it cannot be created: a folder at the path, a missing or
    // unwritable folder, an invalid name.
    virtual std::unique_ptr<TextFileWriter> create(const std::string& path) = 0;
};

} // namespace qv
