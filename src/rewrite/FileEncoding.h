#pragma once

#include "contacts/TextDecoding.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::rewrite {

// How a file's bytes stand to the text the card reader reads (told by
// contacts::detectTextLayout, as contacts mode's reader tells it): 8-bit text
// (UTF-8 or windows-1252) is read as it stands; UTF-16 and UTF-32 are read as
// UTF-8 and written back in their own code units. A mark is kept as it was.
using FileEncoding = contacts::TextLayout;

// Appends UTF-8 text (valid, as qv::UnitDecoder gives it) in the code units of the encoding.
void encodeUnits(std::string_view utf8, FileEncoding encoding, std::string& out);

} // namespace qv::rewrite
