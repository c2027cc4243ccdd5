/*
 * Carries out the results-list commands against a Desktop and a ReportList. The click handlers run
 * each step through an ErrorTrap built with their location text, and each step carries its own
 * number.
 */
#include "extract/ResultsOperations.h"

#include "foundation/ErrorTrap.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace qv {

void RemoveDuplicateItems(Desktop& desktop, ReportList& list)
{
    std::unordered_set<std::string> seen;
    std::vector<std::size_t> repeats; // positions, ascending
    // This is a snapshot taken before the pass. It is compared after every yield, because only a
    // yield can let another command edit the list.
    std::uint64_t changes = list.changeCount();
    // Positions start at 1. An empty list breaks at once and passes an empty vector to removeMany.
    std::size_t position = 1;
    for (;;) {
        desktop.yieldToEvents();
        if (list.changeCount() != changes) {
            // Rows went away (or changed) during the yield: start afresh.
            changes = list.changeCount();
            seen.clear();
            repeats.clear();
            position = 1;
        }
        if (position > list.count())
            break;
        // insert reports false for a text already seen. For rows "a", "b", "a", repeats ends as
        // {3}.
        if (!seen.insert(list.text(position)).second)
            repeats.push_back(position);
        ++position;
    }
    list.removeMany(repeats);
}

void PushButton12_Click(Desktop& desktop, ReportList& results)
{
    ErrorTrap trap(desktop, std::string(kRemoveDuplicatesLocation));
    bool empty = false;
    trap.run(100, [&] { empty = results.count() == 0; });
    if (empty) {
        trap.run(102, [&] { desktop.information(std::string(kNoResultsMessage)); });
        return;
    }
    trap.run(104, [&] { desktop.setPointer(Pointer::Busy); });
    trap.run(106, [&] { RemoveDuplicateItems(desktop, results); });
    trap.run(108, [&] { desktop.setPointer(Pointer::Default); });
}

void PushButton9_Click(Desktop& desktop, ReportList& results)
{
    ErrorTrap trap(desktop, std::string(kClearResultsLocation));
    trap.run(100, [&] { results.clear(); });
}

void ListView2_DblClick(Desktop& desktop, ReportList& results)
{
    // The busy pointer shows while a duplicate pass may be yielding, so a removal now would shift
    // its positions.
    if (desktop.pointer() == Pointer::Busy)
        return;
    if (results.count() == 0)
        return;
    const std::size_t selected = results.selectedIndex();
    // A selectedIndex of 0 means no row is selected.
    if (selected == 0 || selected > results.count())
        return;
    results.remove(selected);
}

} // namespace qv
