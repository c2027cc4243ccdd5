#pragma once

#include <QString>

namespace qv {

// True when Qt can parse the text as a widget style sheet. Qt itself only
// warns about a sheet it cannot parse and then ignores it; this asks the same
// parser up front so a broken skin is reported instead.
bool isValidStyleSheet(const QString& styleSheet);

} // namespace qv
