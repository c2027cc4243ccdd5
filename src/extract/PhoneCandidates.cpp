/*
 * Splits a text into candidate digit strings in one pass: phone characters extend the current run,
 * keeping only digits, and any other character except a space closes it.
 */
#include "extract/PhoneCandidates.h"

namespace qv {

std::vector<std::string> PhoneCandidates(std::string_view text)
{
    std::vector<std::string> candidates;
    std::string run;
    bool inRun = false;
    for (const char c : text) {
        // Skipping a space leaves the run open, so "12 34" gives one candidate, "1234".
        if (c == ' ')
            continue;
        if (isPhoneCharacter(static_cast<unsigned char>(c))) {
            inRun = true;
            if (c >= '0' && c <= '9')
                run.push_back(c);
        } else if (inRun) {
            // A run of separators alone, such as "--", pushes an empty string here.
            candidates.push_back(run);
            run.clear();
            inRun = false;
        }
    }
    if (inRun)
        candidates.push_back(run);
    return candidates;
}

} // namespace qv
