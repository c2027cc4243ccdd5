/*
 * Checks the texts the window shows for a formatting session, each built by a plain function from
 * plain facts. statusLine turns counts, state flags and per-file notes into a status line and a
 * tooltip. writeSummary turns a fixed-cards summary or an error into one sentence. progressFigures
 * picks a bar maximum, value and label from whichever job is under way. Each test is a table of
 * cases run in a loop, with the case name tagging any failure.
 */
#include "commands/FormatTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv {
namespace {

using Note = FormatSession::FileNote;
using Progress = FormatSession::Progress;

// One status case holds the facts without notes, the notes attached in the loop, and the expected
// line and tooltip; the tooltip is empty whenever there are no notes.
struct StatusCase {
    const char* name;
    StatusFacts facts;
    std::vector<Note> notes;
    const char* text;
    const char* tip;
};

// Fills only the four counts; every flag, the stop progress and the notes keep their defaults.
StatusFacts facts(std::size_t shown, std::size_t rows, std::size_t cards, std::size_t files)
{
    StatusFacts f;
    f.rowsShown = shown;
    f.rows = rows;
    f.cards = cards;
    f.filesRead = files;
    return f;
}

// Works on a copy, so a base such as one is never changed by the cases built from it; the auto
// parameter makes this a template that takes any callable.
StatusFacts with(StatusFacts f, auto change)
{
    change(f);
    return f;
}

TEST(FormatTextsTest, StatusLineAndTooltip)
{
    // All counts are 1, so the line must use the singular row, card and file.
    const StatusFacts one = facts(1, 1, 1, 1);
    const std::vector<StatusCase> cases = {
        { "one of each", one, {}, "Showing 1 of 1 row; 1 card in 1 file read", "" },
        { "none", facts(0, 0, 0, 0), {}, "Showing 0 of 0 rows; 0 cards in 0 files read", "" },
        { "many", facts(2, 918, 300, 12), {}, "Showing 2 of 918 rows; 300 cards in 12 files read", "" },
        { "reading", with(one, [](StatusFacts& f) { f.reading = f.reviewing = true; }), {},
            "Showing 1 of 1 row; 1 card in 1 file read (reading)", "" },
        { "deciding", with(one, [](StatusFacts& f) { f.reviewing = true; }), {},
            "Showing 1 of 1 row; 1 card in 1 file read (deciding the numbers)", "" },
        // Stopped: how far it came instead of the files read; whole megabytes
        // for a big reading (rounded), tenths for a small one.
        { "stopped big",
            with(facts(5, 5, 3, 312),
                [](StatusFacts& f) {
                    // The fields are files, total files, bytes and total bytes; 61,500,000 bytes
                    // is 61.5 MB, shown as 62.
                    f.stopped = Progress { 312, 918, 61'500'000, 220'000'000 };
                }),
            {}, "Showing 5 of 5 rows; 3 cards. Stopped: 312 of 918 files, 62 MB of 220 MB read", "" },
        { "stopped small",
            with(facts(0, 0, 0, 0),
                [](StatusFacts& f) {
                    f.stopped = Progress { 0, 1, 1'240'000, 3'360'000 };
                    // Reading is still shown after a stop, appended as "(reading)" after the
                    // Stopped clause.
                    f.reading = true;
                }),
            {}, "Showing 0 of 0 rows; 0 cards. Stopped: 0 of 1 files, 1.2 MB of 3.4 MB read (reading)", "" },
        { "written, then the problem",
            with(one,
                [](StatusFacts& f) {
                    // The written summary comes before the problem, each joined to the line with a
                    // full stop.
                    f.written = "Fixed cards: 1 file written";
                    f.problem = "A thread could not start";
                }),
            {}, "Showing 1 of 1 row; 1 card in 1 file read. Fixed cards: 1 file written. A thread could not start",
            "" },
        { "each list once", one,
            { { "a.vcf", "no telephone entry" }, { "b.vcf", "Permission denied" },
                { "c.vcf", "card never closed", true } },
            "Showing 1 of 1 row; 1 card in 1 file read. Could not read 1 file: b.vcf (Permission denied)"
            ". No telephone entry in 1 file: a.vcf. Warnings: c.vcf (card never closed)",
            "Could not read:\nb.vcf (Permission denied)\n\nNo telephone entry in:\na.vcf\n\n"
            "Warnings:\nc.vcf (card never closed)" },
        // Many files: the first three named, the rest counted; the tooltip
        // names every one. A note without a path is its words alone.
        { "many unread", one,
            { { "", "The folder walk failed" }, { "1.vcf", "gone" }, { "2.vcf", "gone" }, { "3.vcf", "gone" },
                { "4.vcf", "gone" } },
            "Showing 1 of 1 row; 1 card in 1 file read. Could not read 5 files: The folder walk failed, "
            "1.vcf (gone), 2.vcf (gone) and 2 more",
            "Could not read:\nThe folder walk failed\n1.vcf (gone)\n2.vcf (gone)\n3.vcf (gone)\n4.vcf (gone)" },
        { "a warning alone", one, { { "a.vcf", "no card", true } },
            "Showing 1 of 1 row; 1 card in 1 file read. Warnings: a.vcf (no card)", "Warnings:\na.vcf (no card)" },
        { "many empty and warned", one,
            { { "1.vcf", "no telephone entry" }, { "2.vcf", "no telephone entry" }, { "3.vcf", "no telephone entry" },
                { "4.vcf", "no telephone entry" }, { "W\xC3\xBC.vcf", "unknown charset", true } },
            "Showing 1 of 1 row; 1 card in 1 file read. No telephone entry in 4 files: 1.vcf, 2.vcf, 3.vcf and 1 "
            "more. Warnings: W\xC3\xBC.vcf (unknown charset)",
            "No telephone entry in:\n1.vcf\n2.vcf\n3.vcf\n4.vcf\n\nWarnings:\nW\xC3\xBC.vcf (unknown charset)" },
    };
    // In the "each list once" case the empty-file note comes first, yet "Could not read" is
    // written first. So the sections keep a fixed order (unreadable, then no telephone entry, then
    // warnings) whatever the order of the notes.
    for (const StatusCase& c : cases) {
        StatusFacts f = c.facts;
        f.notes = c.notes;
        const StatusLine line = statusLine(f);
        EXPECT_EQ(line.text, c.text) << c.name;
        EXPECT_EQ(line.tip, c.tip) << c.name;
    }
}

TEST(FormatTextsTest, WriteSummary)
{
    rewrite::FixedCardsSummary one;
    one.filesWritten = 1;
    one.numbersChanged = 1;
    rewrite::FixedCardsSummary many;
    many.filesWritten = 2;
    many.numbersChanged = 0;
    many.leftAsWritten = 1;
    // A stopped writing adds "(stopped)" after the counts, and the refused files follow after a
    // semicolon, each with its reason.
    rewrite::FixedCardsSummary refused = many;
    refused.stopped = true;
    refused.refused = { { "a.vcf", "read-only" }, { "b", "gone" } };
    const struct {
        const rewrite::FixedCardsSummary& written;
        // A non-empty error replaces the whole summary, counts included.
        const char* error;
        const char* text;
    } cases[] = {
        { one, "", "Fixed cards: 1 file written, 1 number changed, 0 left as written" },
        { many, "", "Fixed cards: 2 files written, 0 numbers changed, 1 left as written" },
        { refused, "",
            "Fixed cards: 2 files written, 0 numbers changed, 1 left as written (stopped); not written: a.vcf "
            "(read-only), b (gone)" },
        { one, "No space left", "The fixed cards could not be written: No space left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(writeSummary(c.written, c.error), c.text) << c.text;
}

TEST(FormatTextsTest, ProgressFigures)
{
    // Copying is set alongside the reading so that the cases prove the reading's figures win.
    const auto read = [](Progress p) {
        ProgressFacts f;
        f.reading = p;
        f.copying = std::pair<std::size_t, std::size_t> { 1, 2 }; // the reading is shown first
        return f;
    };
    // Working is set too, yet the writing's count is shown, so a writing outranks plain work.
    const auto writing = [](std::size_t done, std::size_t total) {
        ProgressFacts f;
        f.writing = std::pair { done, total };
        f.working = true;
        return f;
    };
    const auto copying = [](std::size_t done, std::size_t total) {
        ProgressFacts f;
        f.copying = std::pair { done, total };
        return f;
    };
    // Work without a measure gets maximum 0, which a QProgressBar draws as a busy bar; idle gets
    // an empty bar of 1000.
    ProgressFacts working;
    working.working = true;
    const struct {
        const char* name;
        ProgressFacts facts;
        int maximum;
        // The value is a per mille of bytes, not files: 17,450,000 of 34,900,000 bytes gives 500
        // though only 3 of 41 files are read, and 1 of 3 rows copied gives 333, rounded down.
        int value;
        // Reading labels show megabytes with one decimal, 17,450,000 bytes as 17.4, and a total of
        // zero still gives "0 of 0" with a value of 0.
        const char* format;
    } cases[] = {
        { "idle: an empty bar", {}, 1000, 0, "" },
        { "working without a measure", working, 0, 0, "" },
        { "reading", read({ 3, 41, 17'450'000, 34'900'000 }), 1000, 500, "3 of 41 files, 17.4 of 34.9 MB" },
        { "reading nothing yet", read({ 0, 0, 0, 0 }), 1000, 0, "0 of 0 files, 0.0 of 0.0 MB" },
        // Bytes past 4 GB do not overflow the per mille.
        { "reading a big file", read({ 0, 1, 6'000'000'000, 8'000'000'000 }), 1000, 750,
            "0 of 1 files, 6000.0 of 8000.0 MB" },
        { "writing", writing(1, 1), 1000, 1000, "Writing fixed cards: 1 of 1 file" },
        { "writing, none found yet", writing(0, 0), 1000, 0, "Writing fixed cards: 0 of 0 files" },
        { "copying", copying(1, 3), 1000, 333, "Copying: 1 of 3 rows" },
    };
    for (const auto& c : cases) {
        const ProgressFigures p = progressFigures(c.facts);
        EXPECT_EQ(p.maximum, c.maximum) << c.name;
        EXPECT_EQ(p.value, c.value) << c.name;
        EXPECT_EQ(p.format, c.format) << c.name;
    }
}

} // namespace
} // namespace qv
