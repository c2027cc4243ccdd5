#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::test {

// A fresh folder under the system's temporary folder (TMPDIR, else /tmp),
// which the unprivileged user of permission tests can reach (see AsNobody.h),
// removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Writes bytes to a file below the folder (making parent folders) and
    // returns its full path.
    std::string write(const std::string& relative, std::string_view bytes) const;

    // Fills the folder with one entry of every kind a "*.vcf" listing must
    // tell apart: b.vcf, A.VCF, .hidden.vcf, notes.txt, a folder folder.vcf,
    // a pipe pipe.vcf, a link link.vcf to b.vcf, a dangling link dangling.vcf
    // and a link dirlink.vcf to the folder.
    void writeEntriesOfEveryKind() const;

private:
    std::filesystem::path m_path;
};

} // namespace qv::test
