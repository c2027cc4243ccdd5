/*
 * Expands the inputs in order. Each input that stat reports as a directory is replaced by what
 * collectFolderFiles finds under it. Anything else, including a path stat cannot read, is kept as
 * given.
 */
#include "input/InputExpansion.h"

#include <sys/stat.h>

namespace qv {

std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, bool allFiles,
    const FolderErrorHandler& onError, unsigned threads, HiddenFiles hidden, const std::atomic<bool>* stop)
{
    std::vector<std::string> files;
    files.reserve(inputs.size());
    for (const std::string& input : inputs) {
        // The stop flag is checked before each input, so inputs after it is set are neither
        // examined nor kept.
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            break;
        struct stat st { };
        if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Passes threads - 1, so 0 or 1 both pass 0 and 4 passes 3.
            std::vector<std::string> found = collectFolderFiles(
                input, allFiles, onError, threads > 1 ? threads - 1 : 0, UnopenableFiles::List, hidden, stop);
            files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
            continue;
        }
        files.push_back(input);
    }
    return files;
}

} // namespace qv
