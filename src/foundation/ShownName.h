#pragma once

#include <string>
#include <string_view>

namespace qv {

// How text from outside the program (a file name, a value read from a file,
// an argument) is shown in a message meant for a terminal, so that it can
// neither move the cursor, retitle or recolour the terminal nor fake a line
// of its own. Control characters (C0, DEL and C1) are written as escapes
// (\n, \t, \033, ...), and so is every byte that is not part of UTF-8, in
// octal; printable text, whatever its script, stays as it is.

// A name: as it is when nothing in it needs an escape, otherwise quoted as a
// shell reads it back, $'...' (with \\ and \' inside), as `ls` shows it.
std::string shownName(std::string_view name);

// Running text: the same escapes in place, without quotes.
std::string shownText(std::string_view text);

} // namespace qv
