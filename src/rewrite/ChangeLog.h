#pragma once

#include "contacts/ContactOutput.h"
#include "rewrite/FileRewrite.h"

#include <string>
#include <string_view>

namespace qv::rewrite {

inline constexpr std::string_view kChangeLogHeader = "file,card,name,type,old,new,region,source,status,note\r\n";

// Appends one row of the change log (format Csv or Jsonl): csv (RFC 4180, CR LF; with excel, fields
// a spreadsheet would take for a formula or a number are guarded as contacts
// mode guards them) or one JSON object a line. path is the file as given.
void appendChange(
    std::string& out, contacts::ContactFormat format, bool excel, std::string_view path, const TelEntry& entry);

} // namespace qv::rewrite
