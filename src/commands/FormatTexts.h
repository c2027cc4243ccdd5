#pragma once

#include "commands/FormatSession.h"
#include "foundation/Desktop.h"
#include "rewrite/FileWriting.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// The texts the Format window shows of its session, without widgets: the
// status line under the table, the progress bar's figures and the Save As
// dialog's file types. All in UTF-8.

// "1 card", "2 cards".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

// What the status line tells: the rows shown of all, cards and files read,
// how far a stopped reading came, what runs, the last writing's summary, the
// last problem, and the files noted (unreadable, without a telephone entry,
// read with a warning).
struct StatusFacts {
    std::size_t rowsShown = 0;
    std::size_t rows = 0;
    std::size_t cards = 0;
    std::size_t filesRead = 0;
    std::optional<FormatSession::Progress> stopped;
    bool reading = false;
    bool reviewing = false;
    std::string_view written; // the summary of the last writing of the fixed cards
    std::string_view problem;
    std::span<const FormatSession::FileNote> notes;
};
// The facts as the session holds them (valid while it is unchanged).
StatusFacts statusFacts(const FormatSession& session, std::size_t rowsShown, std::string_view written);

// The status line keeps to a line or two however many files it names (the
// first few of each list, then how many more); its tooltip holds every name.
struct StatusLine {
    std::string text;
    std::string tip;
};
StatusLine statusLine(const StatusFacts& facts);

// The status line's summary of a writing of the fixed cards that ended
// (error: why it failed as a whole, "" when it ran).
std::string writeSummary(const rewrite::FixedCardsSummary& written, std::string_view error);

// What the progress bar shows: one job's progress (reading first, then a
// writing, then a copy), a bar that only moves while a job without a measure
// runs, or an empty bar.
struct ProgressFacts {
    std::optional<FormatSession::Progress> reading;
    std::optional<std::pair<std::size_t, std::size_t>> writing; // files done, in all
    std::optional<std::pair<std::size_t, std::size_t>> copying; // rows done, in all
    bool working = false;
};
ProgressFacts progressFacts(const FormatSession& session);

// maximum 0: busy, without a measure (value and text are left as they are).
struct ProgressFigures {
    int maximum = 1000;
    int value = 0;
    std::string format;
};
ProgressFigures progressFigures(const ProgressFacts& facts);

// The Save As dialog for a save format: its file types and proposed name.
FileDialogRequest saveAsRequest(contacts::SaveFormat format);

} // namespace qv
