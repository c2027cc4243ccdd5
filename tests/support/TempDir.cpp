#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // Under the system's temporary folder, never in the build tree: tests
    // hand these files to an unprivileged user, who must reach them wherever
    // the checkout lives (a home folder of mode 0700 is out of that user's
    // reach). The folder is open to read and search (0755), as a test's
    // unprivileged part needs it; tests that want less take it away.
    std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder like " + pattern);
    m_path = pattern;
    fs::permissions(m_path, fs::perms(0755));
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Restore permissions a test may have taken away, then remove everything.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& relative, std::string_view bytes) const
{
    fs::path p = m_path / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
    return p.string();
}

void TempDir::writeEntriesOfEveryKind() const
{
    write("b.vcf", "x");
    write("A.VCF", "x");
    write(".hidden.vcf", "x");
    write("notes.txt", "x");
    fs::create_directory(m_path / "folder.vcf");
    if (::mkfifo((m_path / "pipe.vcf").c_str(), 0644) != 0)
        throw std::runtime_error("cannot make a pipe in " + m_path.string());
    fs::create_symlink("b.vcf", m_path / "link.vcf");
    fs::create_symlink("missing.vcf", m_path / "dangling.vcf");
    fs::create_directory_symlink("folder.vcf", m_path / "dirlink.vcf");
}

} // namespace qv::test
