/*
 * Builds a unified diff while a rewrite streams its text through same() and changed(). Pieces of
 * each side gather in m_old and m_now until an LF in same() text ends the line; a line holding any
 * changed piece prints as '-' and '+' lines, any other as context. Context before a change waits
 * in m_before, and context after one gathers in m_after until the next change joins it to the hunk
 * or seven lines close it. reset() comes first and finish() last.
 */
#include "rewrite/FileDiff.h"

#include "foundation/Utf8.h"

#include <ctime>

namespace qv::rewrite {

namespace {

// Two changes with at most 2 * kContext unchanged lines between them share one hunk.
constexpr std::size_t kContext = 3;

std::string range(std::uint64_t start, std::uint64_t count)
{
    // diff prints "start,count", the count left out when it is 1, and a
    // count of 0 with the line before.
    if (count == 1)
        return std::to_string(start);
    // Example: range(5, 3) gives "5,3", range(5, 1) gives "5", and range(5, 0) gives "4,0".
    return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

} // namespace

void FileDiff::reset(bool utf8Text)
{
    *this = FileDiff();
    m_utf8 = utf8Text;
}

void FileDiff::appendLine(char mark, std::string_view line, bool newline)
{
    m_hunk.push_back(mark);
    m_shown.clear();
    // Text decoded from UTF-16 or UTF-32 is already UTF-8; 8-bit text shows as UTF-8 when the line
    // is valid UTF-8, otherwise as windows-1252, line by line.
    if (m_utf8)
        appendUtf8Lossy(m_shown, line);
    else
        contacts::appendDecoded(m_shown, line,
            contacts::isValidUtf8(line) ? contacts::FileDecoding::Utf8 : contacts::FileDecoding::Windows1252);
    m_hunk.append(m_shown);
    m_hunk.push_back('\n');
    if (!newline)
        m_hunk.append("\\ No newline at end of file\n");
}

void FileDiff::same(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        const std::string_view piece = text.substr(0, lf);
        m_old.append(piece);
        m_now.append(piece);
        // Text after the last LF begins a line that later pieces complete.
        if (lf == std::string_view::npos)
            return;
        lineDone(true);
        text.remove_prefix(lf + 1);
    }
}

void FileDiff::changed(std::string_view old, std::string_view now)
{
    m_old.append(old);
    m_now.append(now);
    m_dirty = true;
}

void FileDiff::lineDone(bool newline)
{
    if (m_dirty)
        addChange(newline);
    else
        addContext(std::move(m_old), newline);
    m_old.clear();
    m_now.clear();
    m_dirty = false;
}

void FileDiff::addContext(std::string line, bool newline)
{
    ++m_oldLine;
    ++m_newLine;
    if (!m_open) {
        m_before.emplace_back(std::move(line), newline);
        if (m_before.size() > kContext)
            m_before.pop_front();
        return;
    }
    m_after.emplace_back(std::move(line), newline);
    // With six or fewer lines, the next hunk's leading context would meet this hunk's trailing
    // context, so both stay one hunk; with seven, the middle line is left out.
    if (m_after.size() < 2 * kContext + 1)
        return;
    // Too far from the last change to join the next one: the hunk ends with
    // three lines of context, the last three wait before the next.
    for (std::size_t i = 0; i < kContext; ++i)
        appendLine(' ', m_after[i].first, m_after[i].second);
    m_oldCount += kContext;
    m_newCount += kContext;
    for (std::size_t i = m_after.size() - kContext; i < m_after.size(); ++i)
        m_before.push_back(std::move(m_after[i]));
    m_after.clear();
    closeHunk();
}

void FileDiff::addChange(bool newline)
{
    if (!m_open) {
        m_open = true;
        m_oldStart = m_oldLine + 1 - m_before.size();
        m_newStart = m_newLine + 1 - m_before.size();
        m_oldCount = m_newCount = m_before.size();
        for (const auto& [line, hasNewline] : m_before)
            appendLine(' ', line, hasNewline);
        m_before.clear();
    }
    for (const auto& [line, hasNewline] : m_after)
        appendLine(' ', line, hasNewline);
    m_oldCount += m_after.size();
    m_newCount += m_after.size();
    m_after.clear();
    // The changed text as lines (only its last may lack a newline).
    auto lines = [&](const std::string& text, char mark, std::uint64_t& count, std::uint64_t& number) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t lf = text.find('\n', start);
            // Only the last piece takes the line's own newline flag; earlier pieces ended at an LF
            // inside the changed text.
            if (lf == std::string::npos) {
                appendLine(mark, std::string_view(text).substr(start), newline);
                ++count;
                ++number;
                return;
            }
            appendLine(mark, std::string_view(text).substr(start, lf - start), true);
            ++count;
            ++number;
            start = lf + 1;
        }
    };
    lines(m_old, '-', m_oldCount, m_oldLine);
    lines(m_now, '+', m_newCount, m_newLine);
}

void FileDiff::closeHunk()
{
    m_out += "@@ -" + range(m_oldStart, m_oldCount) + " +" + range(m_newStart, m_newCount) + " @@\n";
    m_out += m_hunk;
    m_hunk.clear();
    m_open = false;
}

std::string FileDiff::finish()
{
    // A last line with no LF ends here and is marked as lacking its newline.
    if (!m_old.empty() || !m_now.empty() || m_dirty)
        lineDone(false);
    if (m_open) {
        const std::size_t keep = std::min(m_after.size(), kContext);
        for (std::size_t i = 0; i < keep; ++i)
            appendLine(' ', m_after[i].first, m_after[i].second);
        m_oldCount += keep;
        m_newCount += keep;
        closeHunk();
    }
    return std::move(m_out);
}

std::string diffHeader(const std::string& oldName, std::int64_t oldSeconds, std::int64_t oldNanoseconds,
    const std::string& newName, std::int64_t newSeconds, std::int64_t newNanoseconds)
{
    // Each stamp is local time with a nine-digit nanosecond fraction and a numeric zone offset; 5
    // nanoseconds print as .000000005.
    auto stamp = [](std::int64_t seconds, std::int64_t nanoseconds) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local {};
        ::localtime_r(&t, &local);
        char date[64];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
        char zone[16];
        std::strftime(zone, sizeof zone, "%z", &local);
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanoseconds));
        return std::string(date) + fraction + " " + zone;
    };
    return "--- " + oldName + "\t" + stamp(oldSeconds, oldNanoseconds) + "\n+++ " + newName + "\t"
        + stamp(newSeconds, newNanoseconds) + "\n";
}

} // namespace qv::rewrite
