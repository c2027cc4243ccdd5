#pragma once

#include <string>
#include <string_view>

namespace qv::cli {

// Writes a file so that it is replaced only when complete: the bytes go to a
// temporary file in the same folder, which is flushed to disk and renamed over
// the target by commit(). Until then, and if anything fails, an older file of
// that name stays as it was. Throws qv::Failure.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
};

} // namespace qv::cli
