/*
 * Answers desktop calls from per-prompt deques filled by the test. Every prompt is first appended
 * to shown through record, which then calls onShown. If a deque has run empty, the call records a
 * non-fatal gtest failure and returns an empty string or false, so the command under test goes on.
 * Clipboard calls fail while clipboardBusyCalls lasts. drawPercent and yieldToEvents count every
 * call.
 */
#include "ScriptedDesktop.h"

#include <gtest/gtest.h>

namespace qv::test {

namespace {
template <class T> T takeAnswer(std::deque<T>& answers, const std::string& what, T fallback)
{
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected " << what;
        return fallback;
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
}
} // namespace

void ScriptedDesktop::record(Shown s)
{
    shown.push_back(std::move(s));
    // The handler runs before takeAnswer, so it may push the very answer this prompt then takes.
    if (onShown)
        onShown(shown.back());
}

std::string ScriptedDesktop::openFilesDialog(const FileDialogRequest& request)
{
    record({ "openFiles", request.title, request, {} });
    return takeAnswer<std::string>(openFilesAnswers, "open-files dialog: " + request.title, {});
}

std::string ScriptedDesktop::saveFileDialog(const FileDialogRequest& request)
{
    record({ "saveFile", request.title, request, {} });
    return takeAnswer<std::string>(saveFileAnswers, "save dialog: " + request.title, {});
}

std::string ScriptedDesktop::pickFolder(const std::string& prompt, const std::string& startFolder)
{
    record({ "pickFolder", prompt, {}, startFolder });
    return takeAnswer<std::string>(pickFolderAnswers, "folder dialog: " + prompt, {});
}

std::string ScriptedDesktop::chooseItem(const std::string& title, const std::string& prompt,
    const std::vector<std::string>& items, const std::string& current)
{
    // Title and prompt are joined into one text, current goes into startFolder, and the offered
    // items are kept in lastItems for assertions.
    record({ "chooseItem", title + ": " + prompt, {}, current });
    lastItems = items;
    return takeAnswer<std::string>(chooseItemAnswers, "list to choose from: " + prompt, {});
}

void ScriptedDesktop::information(const std::string& text)
{
    record({ "information", text, {}, {} });
}

bool ScriptedDesktop::question(const std::string& text)
{
    record({ "question", text, {}, {} });
    return takeAnswer<bool>(questionAnswers, "question: " + text, false);
}

void ScriptedDesktop::errorReport(const std::string& text)
{
    record({ "error", text, {}, {} });
}

int ScriptedDesktop::drawPercent()
{
    // Counts every call, whether or not a scripted draw was left.
    ++drawsTaken;
    if (draws.empty())
        return 1;
    const int draw = draws.front();
    draws.pop_front();
    return draw;
}

bool ScriptedDesktop::openUrl(const std::string& url)
{
    record({ "openUrl", url, {}, {} });
    return openUrlResult;
}

bool ScriptedDesktop::openFolder(const std::string& path)
{
    record({ "openFolder", path, {}, {} });
    return openFolderResult;
}

bool ScriptedDesktop::clipboardClear()
{
    // Busy calls are shared by both clipboard methods: with clipboardBusyCalls at 2, a clear and
    // then a set both fail and leave the clipboard untouched, and the third call succeeds.
    if (clipboardBusyCalls > 0) {
        --clipboardBusyCalls;
        return false;
    }
    clipboard.clear();
    clipboardHasText = false;
    return true;
}

bool ScriptedDesktop::clipboardSetText(const std::string& text)
{
    if (clipboardBusyCalls > 0) {
        --clipboardBusyCalls;
        return false;
    }
    clipboard = text;
    clipboardHasText = true;
    return true;
}

void ScriptedDesktop::setPointer(Pointer pointer)
{
    m_pointer = pointer;
    // Keeps every setting, including repeats of the same pointer, while pointer() answers only the
    // last one.
    pointerHistory.push_back(pointer);
}

void ScriptedDesktop::yieldToEvents()
{
    // The first yield hands onYield the number 1.
    ++yields;
    if (onYield)
        onYield(yields);
}

// Returns recorded texts of one kind in the order shown; for chooseItem each text is the title and
// prompt joined by ": ".
std::vector<std::string> ScriptedDesktop::texts(const std::string& kind) const
{
    std::vector<std::string> out;
    for (const auto& s : shown)
        if (s.kind == kind)
            out.push_back(s.text);
    return out;
}

} // namespace qv::test
