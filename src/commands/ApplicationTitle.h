#pragma once

#include <QString>

namespace qv {

// The display name: the window caption and the settings section.
inline constexpr const char* kDisplayName = "Quorvane";

// The short title the running program is known by, derived from the display
// name: the last word is dropped, then further words one at a time while the
// text is longer than 40 characters. A name without a blank is kept whole; a
// single word still longer than 40 characters is cut to 40.
QString applicationTitleFor(const QString& displayName);

} // namespace qv
