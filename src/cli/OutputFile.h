#pragma once

#include "foundation/OutputWriter.h"

#include <string>
#include <string_view>

namespace qv::cli {

// The companion's output file, written through the programs' one writer
// (qv::OutputWriter): a regular file is replaced only when commit() succeeds,
// a link's target is replaced and the link kept, a pipe, device or standard
// output is written in place. Destroyed before commit(), it leaves an older
// file as it was and no temporary file. Throws qv::Failure.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    OutputWriter m_writer;
};

} // namespace qv::cli
