#pragma once

#include <chrono>

namespace qv {

// A whole number from 1 to 100 out of a draw u in [0, 1): the integer part of
// u * 100, plus 1.
int percentFromUnit(double unit);

// One draw of the time-seeded generator: a generator seeded afresh from the
// seconds since local midnight draws u in [0, 1), turned into 1..100 as above.
// Two calls within the same second give the same number.
int timeOfDayPercent();
// The same draw at the given moment (read in local time), so tests set the clock.
int timeOfDayPercent(std::chrono::system_clock::time_point now);

} // namespace qv
