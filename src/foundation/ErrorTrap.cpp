/*
 * Formats the error report and passes it to the desktop. ErrorTrap::report fills in the trap's
 * stored location and the number of the statement last marked or run.
 */
#include "foundation/ErrorTrap.h"

namespace qv {

std::string errorReportText(std::string_view description, std::string_view location, int statement)
{
    std::string text;
    // Reserves room for both inputs plus an estimate for the fixed text around them.
    text.reserve(description.size() + location.size() + 96);
    text.append(description);
    text.append("\r\n");
    text.append(location);
    text.append("at line ");
    text.append(std::to_string(statement));
    text.append("\r\r");
    text.append("Please email screenshot of this message to ");
    text.append(kSupportEmail);
    return text;
}

void ErrorTrap::report(std::string_view description)
{
    m_desktop.errorReport(errorReportText(description, m_location, m_statement));
}

} // namespace qv
