#pragma once

#include <QFont>
#include <QIcon>

namespace qv {

// Makes "Arial" resolve to Liberation Sans (metric-compatible, shipped with the
// program's dependencies) so text measures the same on every machine. Safe to
// call more than once.
void substituteArial();

// Arial bold, 11.25 points: the buttons.
QFont buttonFont();
// Arial bold, 9 points: every other control.
QFont controlFont();

// The program icon, drawn at run time.
QIcon programIcon();

} // namespace qv
