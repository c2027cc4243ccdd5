/*
 * Checks every position before removing any, then removes from the highest down so pending
 * positions stay valid: for 2, 5 it removes 5, then 2.
 */
#include "foundation/ReportList.h"

#include "foundation/Failure.h"

namespace qv {

void ReportList::removeMany(const std::vector<std::size_t>& positions)
{
    const std::size_t items = count();
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (positions[k] == 0 || positions[k] > items || (k > 0 && positions[k] <= positions[k - 1]))
            throw Failure(Errc::IndexOutOfBounds);
    }
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        remove(*it);
}

} // namespace qv
