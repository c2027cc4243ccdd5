/*
 * Opens kCompanionPageUrl through the desktop and turns a refusal into a Failure, which the
 * ErrorTrap reports under kFormatResultsLocation.
 */
#include "commands/CompanionPage.h"

#include "foundation/Addresses.h"
#include "foundation/ErrorTrap.h"
#include "foundation/Failure.h"

#include <string>

namespace qv {

void PushButton10_Click(Desktop& desktop)
{
    ErrorTrap trap(desktop, kFormatResultsLocation);
    // The Failure thrown inside is caught by trap, not by the caller.
    trap.run(100, [&] {
        const std::string address(kCompanionPageUrl);
        if (!desktop.openUrl(address))
            throw Failure(Errc::InvalidCall, "No application could open " + address);
    });
}

} // namespace qv
