/*
 * Tests the error report text, the trap that runs numbered steps, and the exceptions those steps
 * throw. errorReportText builds one fixed-layout message from a description, a location and a line
 * number. ErrorTrap runs each step, catches what it throws, and hands the report to the desktop;
 * the ScriptedDesktop records these reports so they can be checked. The Failure tests pin down
 * that what() returns the description alone, both for system errno codes and for the program's own
 * codes.
 */
#include "foundation/ErrorTrap.h"

#include "ScriptedDesktop.h"
#include "foundation/Failure.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>

namespace qv {
namespace {

TEST(ErrorReportText, IsBuiltExactly)
{
    EXPECT_EQ(errorReportText("File not found", "in Tellimark2021/08/31.Form1.PushButton7_Click ", 118),
        "File not found\r\nin Tellimark2021/08/31.Form1.PushButton7_Click at line 118\r\r"
        "Please email screenshot of this message to support@quorvane.example");
}

TEST(ErrorReportText, EmptyDescriptionStillShowsLocationAndLine)
{
    // With an empty description the report simply starts with the CR LF, so the location and line
    // are still shown.
    EXPECT_EQ(errorReportText("", "in X.Y ", 100),
        "\r\nin X.Y at line 100\r\rPlease email screenshot of this message to support@quorvane.example");
}

TEST(ErrorTrap, FailureIsReportedAndTheProcedureGoesOn)
{
    test::ScriptedDesktop desktop;
    ErrorTrap trap(desktop, "in P ");
    int reached = 0;
    // run returns true when the step finishes and false when it throws. After a false, the next
    // run still executes its step, which is why reached ends at 2.
    EXPECT_TRUE(trap.run(100, [&] { ++reached; }));
    EXPECT_FALSE(trap.run(102, [&] { throw Failure::fromErrno(ENOENT); }));
    EXPECT_TRUE(trap.run(104, [&] { ++reached; }));
    // A plain std::runtime_error is caught and reported just like a Failure.
    EXPECT_FALSE(trap.run(106, [&] { throw std::runtime_error("second"); }));
    EXPECT_EQ(reached, 2);
    ASSERT_EQ(desktop.errorReports().size(), 2u);
    // 39 characters is "No such file or directory" (25), CR LF (2) and "in P at line" (12). The
    // errno text becomes the description, and the trap's location "in P " comes next.
    EXPECT_EQ(desktop.errorReports()[0].substr(0, 39), "No such file or directory\r\nin P at line");
    EXPECT_NE(desktop.errorReports()[0].find("at line 102\r\r"), std::string::npos);
    EXPECT_NE(desktop.errorReports()[1].find("at line 106\r\r"), std::string::npos);
}

TEST(Failure, FromErrnoCarriesTheSystemText)
{
    Failure f = Failure::fromErrno(ENOENT);
    // The code lives in the system category yet compares equal to the portable std::errc
    // condition.
    EXPECT_EQ(f.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(f.code().category(), std::system_category());
    EXPECT_STREQ(f.what(), "No such file or directory");
}

// what() is the description alone, never "description: category message", so
// the error report and the companion show it as given.
TEST(Failure, ProgramCodesCarryTheirTextAndTheirOwnCategory)
{
    const Failure plain(Errc::IndexOutOfBounds);
    EXPECT_STREQ(plain.what(), "Index out of bounds");
    EXPECT_EQ(plain.code(), Errc::IndexOutOfBounds);
    EXPECT_EQ(plain.code().value(), 35600);
    // The same number in the system category compares unequal, so the program's own category is
    // what tells the codes apart.
    EXPECT_NE(plain.code(), std::error_code(35600, std::system_category()));
    const Failure described(Errc::InvalidPicture, "Invalid picture: /x.cur");
    EXPECT_STREQ(described.what(), "Invalid picture: /x.cur");
    // what() reached through the std::system_error base still gives the description alone, not the
    // composite text that system_error would build.
    const std::system_error& asSystemError = described;
    EXPECT_STREQ(asSystemError.what(), "Invalid picture: /x.cur");
}

} // namespace
} // namespace qv
