/*
 * Turns what a FormatSession reports into the Format window's texts. statusFacts and progressFacts
 * copy the session's state at one moment into plain structs; statusLine, progressFigures and
 * writeSummary build words and figures from those structs and a summary alone, never asking the
 * session. The status line runs through counts, either the stopped reading's progress or the files
 * read, the state, the writing note and the problem, then the file notes sorted into three lists,
 * each with its own paragraph of the tooltip. saveAsRequest picks the save dialog's filter and
 * default name by format.
 */
#include "commands/FormatTexts.h"

#include <cstdio>
#include <vector>

namespace qv {

namespace {

constexpr std::size_t kNamesShown = 3;
constexpr int kPerMille = 1000;

std::string fixed1(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Megabytes with a decimal while the total is small, whole ones after.
std::string megabytes(std::uint64_t bytes, std::uint64_t total)
{
    const double mb = static_cast<double>(bytes) / 1e6;
    // The total alone decides the style, so both sizes of one "x MB of y MB" agree: under
    // 10,000,000 bytes one decimal (2,345,678 gives "2.3"), otherwise whole megabytes rounded half
    // up (12,600,000 gives 12.6 + 0.5, cut to 13).
    return total < 10'000'000 ? fixed1(mb) : std::to_string(static_cast<std::uint64_t>(mb + 0.5));
}

int perMille(std::uint64_t done, std::uint64_t total)
{
    // Thousandths of the total, for a bar from 0 to 1000: 3 of 8 gives 3000 / 8 = 375. A zero
    // total gives 0 rather than dividing by zero.
    return total == 0 ? 0 : static_cast<int>(done * kPerMille / total);
}

std::string joined(const std::vector<std::string>& names, std::size_t count, std::string_view between)
{
    std::string out;
    // Stops at count or at the end of names, whichever comes first, so passing names.size() joins
    // them all.
    for (std::size_t i = 0; i < count && i < names.size(); ++i) {
        if (i > 0)
            out += between;
        out += names[i];
    }
    return out;
}

std::string firstFew(const std::vector<std::string>& names)
{
    std::string shown = joined(names, kNamesShown, ", ");
    // Five names give "a, b, c and 2 more"; three or fewer are shown whole with no tail.
    if (names.size() > kNamesShown)
        shown += " and " + std::to_string(names.size() - kNamesShown) + " more";
    return shown;
}

std::string withWhy(const std::string& path, const std::string& why)
{
    return path + " (" + why + ")";
}

} // namespace

std::string counted(std::uint64_t n, std::string_view one, std::string_view many)
{
    std::string out = std::to_string(n);
    out += ' ';
    // Only exactly one takes the singular: 0 gives "0 files".
    out += n == 1 ? one : many;
    return out;
}

StatusFacts statusFacts(const FormatSession& session, std::size_t rowsShown, std::string_view written)
{
    StatusFacts f;
    f.rowsShown = rowsShown;
    f.rows = session.store().size();
    f.cards = session.cards();
    f.filesRead = session.filesRead();
    f.stopped = session.stopped();
    f.reading = session.reading();
    f.reviewing = session.reviewing();
    f.written = written;
    f.problem = session.problem();
    f.notes = session.notes();
    return f;
}

StatusLine statusLine(const StatusFacts& f)
{
    StatusLine line;
    std::string& text = line.text;
    text = "Showing " + std::to_string(f.rowsShown) + " of " + counted(f.rows, "row", "rows") + "; "
        + counted(f.cards, "card", "cards");
    // A stopped reading shows how far it came instead of the files read.
    if (f.stopped) {
        text += ". Stopped: " + std::to_string(f.stopped->files) + " of " + std::to_string(f.stopped->filesTotal)
            + " files, " + megabytes(f.stopped->bytes, f.stopped->bytesTotal) + " MB of "
            + megabytes(f.stopped->bytesTotal, f.stopped->bytesTotal) + " MB read";
    } else {
        text += " in " + counted(f.filesRead, "file", "files") + " read";
    }
    // Reading wins over reviewing when both hold.
    if (f.reading)
        text += " (reading)";
    else if (f.reviewing)
        text += " (deciding the numbers)";
    if (!f.written.empty())
        text += std::string(". ").append(f.written);
    if (!f.problem.empty())
        text += std::string(". ").append(f.problem);

    std::vector<std::string> unread;
    std::vector<std::string> empty;
    std::vector<std::string> warned;
    // A warning counts as a warning whatever its text; otherwise a note whose text is exactly
    // kNoTelephoneEntry lists only its path, and any other is unread, given by its text alone when
    // the path is empty (a note on the whole reading).
    for (const FormatSession::FileNote& n : f.notes) {
        if (n.warning)
            warned.push_back(withWhy(n.path, n.what));
        else if (n.what == FormatSession::kNoTelephoneEntry)
            empty.push_back(n.path);
        else
            unread.push_back(n.path.empty() ? n.what : withWhy(n.path, n.what));
    }
    // Each list: its part of the line, and its paragraph of the tooltip.
    const auto add = [&line](const std::vector<std::string>& names, const std::string& said, const char* title) {
        // The line names the first three; the tooltip lists every name, paragraphs parted by a
        // blank line.
        if (names.empty())
            return;
        line.text += ". " + said + firstFew(names);
        if (!line.tip.empty())
            line.tip += "\n\n";
        line.tip += std::string(title) + "\n" + joined(names, names.size(), "\n");
    };
    // The order is fixed: unread files, then files without a telephone entry, then warnings.
    add(unread, "Could not read " + counted(unread.size(), "file", "files") + ": ", "Could not read:");
    add(empty, "No telephone entry in " + counted(empty.size(), "file", "files") + ": ", "No telephone entry in:");
    add(warned, "Warnings: ", "Warnings:");
    return line;
}

std::string writeSummary(const rewrite::FixedCardsSummary& w, std::string_view error)
{
    // An error replaces the counts, but the stopped mark and the refused files of the summary are
    // still added after it.
    std::string text = error.empty() ? "Fixed cards: " + counted(w.filesWritten, "file", "files") + " written, "
            + counted(w.numbersChanged, "number", "numbers") + " changed, " + std::to_string(w.leftAsWritten)
            + " left as written"
                                     : std::string("The fixed cards could not be written: ").append(error);
    if (w.stopped)
        text += " (stopped)";
    if (!w.refused.empty()) {
        std::vector<std::string> names;
        for (const auto& refused : w.refused)
            names.push_back(withWhy(refused.path, refused.why));
        text += "; not written: " + joined(names, names.size(), ", ");
    }
    return text;
}

ProgressFacts progressFacts(const FormatSession& session)
{
    ProgressFacts f;
    f.reading = session.readingProgress();
    if (session.writingCards())
        f.writing = session.writeProgress();
    if (session.copying())
        f.copying = session.copyProgress();
    f.working = session.working();
    return f;
}

ProgressFigures progressFigures(const ProgressFacts& f)
{
    ProgressFigures p;
    // Only one kind of progress is shown, in this order: reading, writing, copying, then bare
    // work.
    if (const auto& read = f.reading) {
        p.value = perMille(read->bytes, read->bytesTotal);
        p.format = std::to_string(read->files) + " of " + std::to_string(read->filesTotal) + " files, "
            + fixed1(static_cast<double>(read->bytes) / 1e6) + " of "
            + fixed1(static_cast<double>(read->bytesTotal) / 1e6) + " MB";
    } else if (const auto& write = f.writing) {
        p.value = perMille(write->first, write->second);
        p.format
            = "Writing fixed cards: " + std::to_string(write->first) + " of " + counted(write->second, "file", "files");
    } else if (const auto& copy = f.copying) {
        p.value = perMille(copy->first, copy->second);
        p.format = "Copying: " + std::to_string(copy->first) + " of " + counted(copy->second, "row", "rows");
    } else if (f.working) {
        // A long sort, or numbers read again, shows that it runs.
        p.maximum = 0;
    }
    return p;
}

FileDialogRequest saveAsRequest(contacts::SaveFormat format)
{
    using contacts::SaveFormat;
    const auto request = [](const char* filter, const char* fileName) {
        FileDialogRequest r;
        r.title = "Save As";
        r.filter = filter;
        r.fileName = fileName;
        return r;
    };
    constexpr const char* csv = "CSV (*.csv)|*.csv|All files|*";
    // Csv and ExcelCsv share the plain CSV request made after the switch; Changes keeps the CSV
    // filter but suggests its own name.
    switch (format) {
    case SaveFormat::Jsonl:
        return request("JSON Lines (*.jsonl)|*.jsonl|All files|*", "numbers.jsonl");
    case SaveFormat::Lines:
        return request("Text (*.txt)|*.txt|All files|*", "numbers.txt");
    case SaveFormat::Changes:
        return request(csv, "changes.csv");
    case SaveFormat::Csv:
    case SaveFormat::ExcelCsv:
        break;
    }
    return request(csv, "numbers.csv");
}

} // namespace qv
