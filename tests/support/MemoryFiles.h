#pragma once

#include "export/TextFile.h"
#include "foundation/Failure.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace qv::test {

// Files held in memory, with faults on request. Like the disk, a file's new
// content replaces the old only when close() succeeds.
class MemoryFiles : public TextFileSystem {
public:
    std::map<std::string, std::string> files; // complete files by path
    std::set<std::string> folders; // paths that exist as folders

    int createErrno = 0; // when set, create() fails with this error
    long failAfterBytes = -1; // when >= 0, writing past this many bytes fails (a full disk)
    bool failClose = false; // close() fails (the final flush or rename)
    int creates = 0;
    long bytesWritten = 0; // by the last file, whether it was completed or not

    bool exists(const std::string& path) const override { return files.count(path) > 0 || folders.count(path) > 0; }

    std::unique_ptr<TextFileWriter> create(const std::string& path) override
    {
        ++creates;
        if (createErrno != 0)
            throw Failure::fromErrno(createErrno);
        if (folders.count(path) > 0)
            throw Failure::fromErrno(EISDIR);
        bytesWritten = 0;
        return std::make_unique<Writer>(*this, path);
    }

private:
    class Writer : public TextFileWriter {
    public:
        Writer(MemoryFiles& owner, std::string path)
            : m_owner(owner)
            , m_path(std::move(path))
        {
        }
        void writeLine(std::string_view text) override
        {
            std::string line(text);
            line.append("\r\n");
            if (m_owner.failAfterBytes >= 0
                && m_owner.bytesWritten + static_cast<long>(line.size()) > m_owner.failAfterBytes)
                throw Failure::fromErrno(ENOSPC);
            m_owner.bytesWritten += static_cast<long>(line.size());
            m_content += line;
        }
        void close() override
        {
            if (m_owner.failClose)
                throw Failure::fromErrno(EIO);
            m_owner.files[m_path] = m_content;
        }

    private:
        MemoryFiles& m_owner;
        std::string m_path;
        std::string m_content;
    };
};

} // namespace qv::test
