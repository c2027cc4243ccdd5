#pragma once

#include "foundation/Desktop.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// A Desktop that answers what the test scripted and records what was shown.
// A prompt the test did not expect (no scripted answer left) fails the test
// instead of blocking on a real dialog.
class ScriptedDesktop : public Desktop {
public:
    // One shown prompt, in the order shown.
    struct Shown {
        std::string kind; // "openFiles", "saveFile", "pickFolder", "chooseItem", "information", "question", "error",
                          // "openUrl", "openFolder"
        std::string text; // message text, dialog title or folder prompt, address or path
        FileDialogRequest request; // for the file dialogs
        std::string startFolder; // for pickFolder; for chooseItem, the item chosen at first
    };

    // Scripted answers, taken in order.
    std::deque<std::string> openFilesAnswers;
    std::deque<std::string> saveFileAnswers;
    std::deque<std::string> pickFolderAnswers;
    std::deque<std::string> chooseItemAnswers;
    std::vector<std::string> lastItems; // the items of the last chooseItem
    std::deque<bool> questionAnswers;

    // Clipboard state and how many calls fail before they succeed.
    std::string clipboard;
    bool clipboardHasText = false;
    int clipboardBusyCalls = 0;

    // Runs at every yield (after the count is taken): lets a test act "while
    // the command yields", for example change the list or tick a box.
    std::function<void(int yieldNumber)> onYield;
    int yields = 0;

    // Called after each message box is recorded (the user's "meanwhile").
    std::function<void(const Shown&)> onShown;

    // Answers of drawPercent(), taken in order; once they run out every draw
    // answers 1, so a test never meets the start-up's home page visit unless
    // it scripts a 7.
    std::deque<int> draws;
    int drawsTaken = 0;

    bool openUrlResult = true;
    bool openFolderResult = true;
    ScreenPoint cursor;

    std::vector<Shown> shown;
    std::vector<Pointer> pointerHistory;

    std::string openFilesDialog(const FileDialogRequest& request) override;
    std::string saveFileDialog(const FileDialogRequest& request) override;
    std::string pickFolder(const std::string& prompt, const std::string& startFolder) override;
    std::string chooseItem(const std::string& title, const std::string& prompt, const std::vector<std::string>& items,
        const std::string& current) override;
    void information(const std::string& text) override;
    bool question(const std::string& text) override;
    void errorReport(const std::string& text) override;
    bool openUrl(const std::string& url) override;
    bool openFolder(const std::string& path) override;
    bool clipboardClear() override;
    bool clipboardSetText(const std::string& text) override;
    void setPointer(Pointer pointer) override;
    Pointer pointer() const override { return m_pointer; }
    ScreenPoint cursorPos() const override { return cursor; }
    int drawPercent() override;
    void yieldToEvents() override;
    // Every scripted yield counts as one that let events run.
    std::uint64_t eventRounds() override { return static_cast<std::uint64_t>(yields); }

    // Helpers for assertions.
    std::vector<std::string> texts(const std::string& kind) const;
    std::vector<std::string> errorReports() const { return texts("error"); }
    std::vector<std::string> informations() const { return texts("information"); }

private:
    void record(Shown s);
    Pointer m_pointer = Pointer::Default;
};

} // namespace qv::test
