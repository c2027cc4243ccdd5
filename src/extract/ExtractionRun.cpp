#include "extract/ExtractionRun.h"

#include <charconv>
#include <chrono>

namespace qv {

namespace {
constexpr int kLengthBoxes = 16;

// Candidates that a length box could ever select; the scanner hands over all of
// them, and the run tests each against the boxes as they are at that moment.
constexpr LengthMask kSelectable = kEveryRowLength;

// A list view lays out all its rows again after each batch it is told of, so
// announcing a batch costs in proportion to the whole list. Batches are
// announced at most once per this much time per row already listed, which
// keeps that cost a small share of the run however long the list grows (1
// million rows: every quarter second; a short list: at every event round).
constexpr std::chrono::nanoseconds kAnnounceIntervalPerRow { 250 };
} // namespace

LengthMask tickedLengthMask(const OptionBoxes& boxes)
{
    LengthMask mask = 0;
    for (int index = 0; index < kLengthBoxes; ++index) {
        if (!boxes.ticked(index))
            continue;
        const std::string caption = boxes.caption(index);
        unsigned length = 0;
        const char* end = caption.data() + caption.size();
        const auto [stop, error] = std::from_chars(caption.data(), end, length);
        if (error == std::errc() && stop == end && !caption.empty() && length <= kMaxRowDigits)
            mask |= LengthMask { 1 } << length;
    }
    return mask;
}

ExtractionRun::ExtractionRun(Desktop& desktop, ReportList& inputList, ReportList& results, const OptionBoxes& boxes)
    : m_desktop(desktop)
    , m_inputList(inputList)
    , m_results(results)
    , m_boxes(boxes)
{
}

void ExtractionRun::PushButton7_Click()
{
    ErrorTrap trap(m_desktop, std::string(kExtractionLocation));
    trap.mark(100);
    if (m_running)
        return;
    trap.mark(102);
    m_running = true;
    // Also when the run unwinds because the window is closing.
    struct ClearRunning {
        bool& running;
        ~ClearRunning() { running = false; }
    } clearRunning { m_running };

    std::size_t entries = 0;
    trap.run(104, [&] { entries = m_inputList.count(); });
    if (entries == 0) {
        trap.run(158, [&] { m_desktop.information(std::string(kNoFilesAddedMessage)); });
        trap.mark(160);
        m_running = false;
        return;
    }

    trap.mark(106);
    // The boxes as they are now; read again after every yield that let events run.
    trap.run(134, [&] { m_mask = tickedLengthMask(m_boxes); });
    m_rounds = m_desktop.eventRounds();

    std::size_t last = 0;
    trap.run(108, [&] { last = m_inputList.count(); }); // entries added during the run are not visited
    for (std::size_t i = 1; i <= last; ++i) {
        trap.mark(110);
        yieldOnce(trap);
        trap.run(112, [&] { showBusy(); });
        std::string path;
        if (!trap.run(114, [&] { path = m_inputList.text(i); }))
            continue;
        trap.run(116, [&] { showBusy(); });
        extractFile(trap, path);
        trap.mark(152);
    }

    trap.run(140, [&] { m_results.flushAdded(); });
    trap.run(154, [&] { m_desktop.information(std::string(kDoneMessage)); });
    trap.run(156, [&] { m_desktop.setPointer(Pointer::Default); });
    trap.mark(160);
    m_running = false;
}

void ExtractionRun::extractFile(ErrorTrap& trap, const std::string& path)
{
    m_scanner.reset();
    if (!trap.run(118, [&] { m_reader.open(path); }))
        return;

    auto onCandidate = [&](const PhoneCandidate& candidate) {
        trap.mark(130);
        yieldOnce(trap);
        trap.mark(134);
        if (!wantsLength(m_mask, candidate.digitCount))
            return;
        trap.mark(140);
        try {
            m_results.addDeferred(candidate.digits);
        } catch (const std::exception& failure) {
            trap.report(failure.what());
        } catch (...) {
            trap.report("Unknown error");
        }
    };

    for (;;) {
        std::string_view chunk;
        bool more = false;
        if (!trap.run(118, [&] { more = m_reader.nextScanChunk(chunk); })) {
            // What was read before the failure has given its rows; a run left
            // open at the break is not a whole number and gives none.
            m_scanner.reset();
            m_reader.close();
            return;
        }
        if (!more)
            break;
        trap.mark(124);
        m_bytesScanned += chunk.size();
        m_scanner.feed(chunk, kSelectable, onCandidate);
        yieldOnce(trap); // the extra per-chunk yield point
    }
    trap.mark(124);
    m_scanner.finish(kSelectable, onCandidate);
    m_reader.close();
    trap.mark(146);
}

void ExtractionRun::yieldOnce(ErrorTrap& trap)
{
    m_desktop.yieldToEvents();
    const std::uint64_t rounds = m_desktop.eventRounds();
    if (rounds != m_rounds) {
        m_rounds = rounds;
        catchUpAfterEvents(trap);
    }
}

void ExtractionRun::catchUpAfterEvents(ErrorTrap& trap)
{
    const int statement = trap.statement();
    trap.run(130, [&] { showBusy(); });
    trap.run(134, [&] { m_mask = tickedLengthMask(m_boxes); });
    const auto now = std::chrono::steady_clock::now();
    trap.run(140, [&] {
        if (now - m_lastAnnounced >= kAnnounceIntervalPerRow * m_results.count()) {
            m_results.flushAdded();
            m_lastAnnounced = now;
        }
    });
    trap.mark(statement);
}

void ExtractionRun::showBusy()
{
    if (m_desktop.pointer() != Pointer::Busy)
        m_desktop.setPointer(Pointer::Busy);
}

} // namespace qv
