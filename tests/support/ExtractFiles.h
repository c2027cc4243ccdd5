#pragma once

#include "extract/Extraction.h"
#include "foundation/Failure.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

using RowCallback = std::function<void(std::string_view digits)>;
using FileErrorCallback = std::function<void(const std::string& path, const std::string& description)>;

// Extracts the rows of every file in list order with one FileExtractor. A file
// that fails is reported through onError with its path and the failure's
// description, and the run goes on with the next file. Returns the number of
// files that failed.
inline std::size_t ExtractFiles(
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

} // namespace qv::test
