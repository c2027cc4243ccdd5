#pragma once

// Shared pieces of the fuzz targets: the property check that aborts (so both
// libFuzzer and the corpus replay report the input), a reader of the fuzz
// bytes, and a desktop that answers nothing and records error reports.

#include "foundation/Desktop.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fuzz {

[[noreturn]] inline void propertyViolated(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, condition);
    std::abort();
}

// Hands out the fuzz bytes front to back; past the end every read is empty.
class ByteSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size)
        : m_data(reinterpret_cast<const char*>(data), size)
    {
    }

    bool empty() const { return m_data.empty(); }
    unsigned byte()
    {
        if (m_data.empty())
            return 0;
        const auto b = static_cast<unsigned char>(m_data.front());
        m_data.remove_prefix(1);
        return b;
    }
    // A text of up to maxLength bytes, its length told by the next byte.
    std::string text(std::size_t maxLength)
    {
        const std::size_t n = std::min<std::size_t>(byte() % (maxLength + 1), m_data.size());
        std::string out(m_data.substr(0, n));
        m_data.remove_prefix(n);
        return out;
    }
    std::string_view rest()
    {
        const std::string_view out = m_data;
        m_data = {};
        return out;
    }

private:
    std::string_view m_data;
};

// A desktop with nobody at it: no dialog is answered, questions get the preset
// answer, error reports are recorded, and a hook may act at every yield (to
// change a list while a command yields).
class QuietDesktop : public Desktop {
public:
    std::vector<std::string> reports;
    bool answer = true;
    int busyClipboardCalls = 0; // clipboard calls that fail before it frees up
    std::string clipboard;
    std::function<void()> onYield;

    std::string openFilesDialog(const FileDialogRequest&) override { return {}; }
    std::string saveFileDialog(const FileDialogRequest&) override { return {}; }
    std::string pickFolder(const std::string&, const std::string&) override { return {}; }
    void information(const std::string&) override { }
    bool question(const std::string&) override { return answer; }
    void errorReport(const std::string& text) override { reports.push_back(text); }
    bool openUrl(const std::string&) override { return false; }
    bool openFolder(const std::string&) override { return false; }
    bool clipboardClear() override
    {
        if (busyClipboardCalls > 0) {
            --busyClipboardCalls;
            return false;
        }
        clipboard.clear();
        return true;
    }
    bool clipboardSetText(const std::string& text) override
    {
        if (busyClipboardCalls > 0) {
            --busyClipboardCalls;
            return false;
        }
        clipboard = text;
        return true;
    }
    void setPointer(Pointer pointer) override { m_pointer = pointer; }
    Pointer pointer() const override { return m_pointer; }
    ScreenPoint cursorPos() const override { return {}; }
    void yieldToEvents() override
    {
        if (onYield)
            onYield();
    }

private:
    Pointer m_pointer = Pointer::Default;
};

} // namespace qv::fuzz

// Aborts with the failed condition when a property does not hold.
#define QV_FUZZ_REQUIRE(condition)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::qv::fuzz::propertyViolated(#condition, __FILE__, __LINE__);                                              \
    } while (false)
