#pragma once

#include "contacts/TextDecoding.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qv::rewrite {

// A unified diff with three lines of context, as `diff -u` prints it, built
// as a rewrite passes its text through: lines end at LF (a CR stays in the
// line), text outside UTF-8 is shown decoded as windows-1252.
class FileDiff {
public:
    void reset(bool utf8Text);
    // Text that is the same on both sides.
    void same(std::string_view text);
    // Text replaced: old on the left, now on the right.
    void changed(std::string_view old, std::string_view now);
    // The text has ended: returns the hunks ("" when nothing changed), to
    // follow the "---" and "+++" lines.
    std::string finish();

private:
    void lineDone(bool newline);
    void addContext(std::string line, bool newline);
    void addChange(bool newline);
    void closeHunk();
    void appendLine(char mark, std::string_view line, bool newline);

    bool m_utf8 = true;
    std::string m_old; // the line (or changed lines) read so far, left
    std::string m_now; // likewise, right
    bool m_dirty = false;
    std::uint64_t m_oldLine = 0; // lines done so far, left and right
    std::uint64_t m_newLine = 0;
    std::deque<std::pair<std::string, bool>> m_before; // up to three unchanged lines before a change
    std::vector<std::pair<std::string, bool>> m_after; // unchanged lines after the open hunk's last change
    bool m_open = false;
    std::uint64_t m_oldStart = 0;
    std::uint64_t m_newStart = 0;
    std::uint64_t m_oldCount = 0;
    std::uint64_t m_newCount = 0;
    std::string m_hunk;
    std::string m_out;
    std::string m_shown;
};

// "--- old\tTIME\n+++ new\tTIME\n" with diff's own time stamps.
std::string diffHeader(const std::string& oldName, std::int64_t oldSeconds, std::int64_t oldNanoseconds,
    const std::string& newName, std::int64_t newSeconds, std::int64_t newNanoseconds);

} // namespace qv::rewrite
