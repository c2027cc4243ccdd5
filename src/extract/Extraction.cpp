/*
 * Extracts the rows of each path in turn with one reused extractor; a file that throws Failure is
 * reported to onError and counted, and the number of such files is returned.
 */
#include "Extraction.h"

#include "Failure.h"

namespace qv {

std::size_t ExtractFiles(
    const std::vector<std::string>& paths, LengthMask mask, const RowCallback& onRow, const FileErrorCallback& onError)
{
    FileExtractor extractor;
    std::size_t failed = 0;
    for (const std::string& path : paths) {
        try {
            extractor.extractFile(path, mask, onRow);
        } catch (const Failure& failure) {
            ++failed;
            onError(path, failure.what());
        }
    }
    return failed;
}

} // namespace qv
