#pragma once

#include "MemorySettings.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "window/Form1.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// The window over a scripted desktop and settings in memory, with an empty
// folder as the program's own: where the window's command tests start.
class WindowFixture : public ::testing::Test {
protected:
    ScriptedDesktop desktop;
    MemorySettings settings;
    TempDir programFolder;
    std::unique_ptr<Form1> form;

    void makeWindow()
    {
        form = std::make_unique<Form1>(desktop, settings, QString::fromStdString(programFolder.path().string()));
    }
    // Makes the window and runs its load step, as the program does at start.
    void loadWindow()
    {
        makeWindow();
        form->Form_Load();
    }
    // The texts of a list's entries, first to last.
    static std::vector<std::string> textsOf(const ReportList& list)
    {
        std::vector<std::string> texts;
        for (std::size_t i = 1; i <= list.count(); ++i)
            texts.push_back(list.text(i));
        return texts;
    }
};

} // namespace qv::test
