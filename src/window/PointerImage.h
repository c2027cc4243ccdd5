#pragma once

#include <QCursor>
#include <QString>
#include <optional>

namespace qv {

// Loads a pointer image from a cursor (.cur), icon (.ico) or any other image
// file Qt reads, whatever the file's name says. A cursor file's first image
// carries its own hot spot; any other image takes its centre. Nothing when
// the file is missing or holds no readable image.
std::optional<QCursor> loadPointerImage(const QString& path);

} // namespace qv
