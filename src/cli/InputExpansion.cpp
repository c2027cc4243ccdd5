/*
 * Turns the inputs into files to read, in order. A path that stat() reports as a folder is
 * replaced by what expandFolder() returns; here that is nothing, so the folder stays as given.
 */
#include "InputExpansion.h"

#include <sys/stat.h>

namespace qv::cli {

std::optional<std::vector<std::string>> expandFolder(const std::string& /*folder*/, bool /*allFiles*/)
{
    return std::nullopt;
}

std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, bool allFiles)
{
    std::vector<std::string> files;
    files.reserve(inputs.size());
    for (const std::string& input : inputs) {
        struct stat st { };
        // A path that stat() cannot read is kept as given, so its failure appears when it is
        // opened.
        if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (auto found = expandFolder(input, allFiles)) {
                files.insert(files.end(), found->begin(), found->end());
                continue;
            }
        }
        files.push_back(input);
    }
    return files;
}

} // namespace qv::cli
