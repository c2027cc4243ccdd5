/*
 * Opens the Format window as trapped statement 100, so a failure is reported rather than thrown.
 */
#include "commands/FormatWindowCommand.h"

#include "foundation/ErrorTrap.h"

namespace qv {

void PushButton10_Click(Desktop& desktop, const std::function<void()>& openFormatWindow)
{
    ErrorTrap trap(desktop, kFormatResultsLocation);
    trap.run(100, [&] { openFormatWindow(); });
}

} // namespace qv
