#pragma once

#include "foundation/OutputWriter.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::cli {

// The companion's output file, written through the programs' one writer
// (qv::OutputWriter): a regular file is replaced only when commit() succeeds,
// a link's target is replaced and the link kept, a pipe, device, descriptor
// or standard output is written in place. Destroyed before commit(), it
// leaves an older file as it was and no temporary file. Throws qv::Failure.
//
// While a temporary file is being written, SIGINT, SIGTERM, SIGHUP and SIGQUIT
// (those not ignored) remove it and then end the process as the signal would
// have; the old file stays. While a file is written in place, they put its
// old content back from the writer's copy instead. One output file at a time
// has this guard.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);
    void commit();
    // True when the target is written in place rather than replaced whole.
    bool inPlace() const { return m_writer->inPlace(); }

private:
    std::optional<OutputWriter> m_writer;
    bool m_guarded = false;
};

} // namespace qv::cli
