#pragma once

#include "extract/LengthMask.h"
#include "extract/PhoneScanner.h"
#include "extract/TextFileReader.h"
#include "foundation/Desktop.h"
#include "foundation/ErrorTrap.h"
#include "foundation/OptionBoxes.h"
#include "foundation/ReportList.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kExtractionLocation = "in Tellimark2021/08/31.Form1.PushButton7_Click ";
inline constexpr std::string_view kNoFilesAddedMessage = "No files added.";
inline constexpr std::string_view kDoneMessage = "Done.";

// The lengths the option boxes select: bit n is set for every ticked length box
// (indexes 0 to 15; a greyed box does not count) whose caption is the number n.
// The caption is where a box's length is held. A caption that is no whole
// number from 0 to 20 selects nothing: no candidate with that many digits can
// become a row.
LengthMask tickedLengthMask(const OptionBoxes& boxes);

// "Start Extracting Phone Numbers": visits every entry of the input list in
// order, reads the file as text and appends every candidate number whose digit
// count is a ticked length to the results list, below any earlier rows. Ends
// with "Done." ("No files added." for an empty input list).
//
// One object lives with the window: it holds the run state (running() is the
// window's ExtractionRunning) and the reader and scanner, reused from file to
// file.
//
// Yields: once per file, once per candidate of 5 to 20 digits (the candidates
// whose length a box could select), and once per chunk read from a file. The
// last is an extra yield point that only keeps the window responsive during a
// long stretch without such candidates (photo data, a file without digits); it
// changes no result. A yield is cheap when the desktop lets events run only now
// and then; whenever it did let them run, the run reads the boxes again (a box
// changed meanwhile applies to the candidates after it), shows the busy pointer
// again (another command may have restored the default) and announces the rows
// found so far to the views of the results list (less often as the list grows
// long, since a view lays out every row again for each announcement).
//
// A file is scanned as one text, so a number is never cut where a piece of
// 65,536 characters would end: the same rows as the command-line companion.
//
// Failures are reported under kExtractionLocation and the run goes on:
//   114  the entry cannot be read (the list shrank meanwhile): that entry is
//        skipped, rather than reading the previous path a second time;
//   118  the file cannot be opened or read: no further rows come from it (rows
//        found before a read error part-way stay), the run goes on with the
//        next entry;
//   134  the boxes cannot be read: the lengths read last stay in force;
//   140  a row cannot be appended.
class ExtractionRun {
public:
    ExtractionRun(Desktop& desktop, ReportList& inputList, ReportList& results, const OptionBoxes& boxes);

    // The click handler. A press while a run goes on (during one of its yields)
    // returns at once and changes nothing.
    void PushButton7_Click();

    bool running() const noexcept { return m_running; }

    // Text bytes scanned by all runs so far (for measurements).
    std::uint64_t bytesScanned() const noexcept { return m_bytesScanned; }

private:
    void extractFile(ErrorTrap& trap, const std::string& path);
    void yieldOnce(ErrorTrap& trap);
    void catchUpAfterEvents(ErrorTrap& trap);
    void showBusy();

    Desktop& m_desktop;
    ReportList& m_inputList;
    ReportList& m_results;
    const OptionBoxes& m_boxes;

    bool m_running = false;
    TextFileReader m_reader;
    PhoneScanner m_scanner;
    LengthMask m_mask = 0;
    std::uint64_t m_rounds = 0;
    std::chrono::steady_clock::time_point m_lastAnnounced;
    std::uint64_t m_bytesScanned = 0;
};

} // namespace qv
