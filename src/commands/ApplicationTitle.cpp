/*
 * Drops trailing words from a display name until it fits in 40 characters, keeping a single word
 * whole up to that limit.
 */
#include "commands/ApplicationTitle.h"

namespace qv {

QString applicationTitleFor(const QString& displayName)
{
    constexpr qsizetype kLongest = 40;
    QString title = displayName;
    // The do-while drops at least one word: "A B C" becomes "A B".
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0) {
            // No earlier word to keep.
            return title.size() > kLongest ? title.left(kLongest) : title;
        }
        title.truncate(blank);
    } while (title.size() > kLongest);
    return title;
}

} // namespace qv
