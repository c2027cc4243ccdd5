#include "cli/OutputFile.h"

namespace qv::cli {

OutputFile::OutputFile(std::string path)
    : m_writer(path)
{
}

void OutputFile::write(std::string_view bytes)
{
    m_writer.write(bytes);
}

void OutputFile::commit()
{
    m_writer.commit();
}

} // namespace qv::cli
