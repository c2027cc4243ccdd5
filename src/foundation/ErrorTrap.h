#pragma once

#include "foundation/Addresses.h"
#include "foundation/Desktop.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// Builds the text of the error report: the description, CR LF, the procedure's
// location (which ends with a space), "at line " and the statement number, two
// carriage returns, and the request to send a screenshot.
std::string errorReportText(std::string_view description, std::string_view location, int statement);

// The error trap of one call of one procedure. A procedure marks each numbered
// statement as it enters it; a failure inside a statement is shown as the error
// report (naming the location and the statement) and the procedure carries on
// with its next statement.
//
//     ErrorTrap trap(desktop, "in Tellimark2021/08/31.Form1.PushButton7_Click ");
//     trap.run(118, [&] { pieces = ReadFileToPieces(path); });
//
// Any std::exception is a failure; its what() is the description.
class ErrorTrap {
public:
    ErrorTrap(Desktop& desktop, std::string location)
        : m_desktop(desktop)
        , m_location(std::move(location))
    {
    }

    // Runs one statement; returns false (after the report) when it failed.
    template <class Statement> bool run(int statement, Statement&& body)
    {
        m_statement = statement;
        try {
            std::forward<Statement>(body)();
            return true;
        } catch (const WindowClosing&) {
            throw;
        } catch (const std::exception& e) {
            report(e.what());
        } catch (...) {
            report("Unknown error");
        }
        return false;
    }

    // Marks a statement that cannot fail (a plain jump or comparison).
    void mark(int statement) { m_statement = statement; }

    // Reports a failure at the current statement.
    void report(std::string_view description);

    int statement() const { return m_statement; }
    const std::string& location() const { return m_location; }

private:
    Desktop& m_desktop;
    std::string m_location;
    int m_statement = 0;
};

} // namespace qv
