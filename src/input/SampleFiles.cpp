#include "input/SampleFiles.h"

#include "foundation/ErrorTrap.h"
#include "foundation/Failure.h"
#include "foundation/Utf8.h"
#include "input/AddFolder.h"
#include "input/CodePoints.h"

#include <algorithm>
#include <vector>

#ifndef QUORVANE_SCRAMBLE_KEY
#error "QUORVANE_SCRAMBLE_KEY must be set by the build"
#endif

namespace qv {

namespace {

constexpr std::string_view kBuiltKey = QUORVANE_SCRAMBLE_KEY;
static_assert(!kBuiltKey.empty(), "the sample list key must not be empty");

// The shared walk of the scramble pair; `shift` maps (code, key code) to the
// new code, both within 1 to 255.
template <class Shift> std::string shiftText(std::string_view text, std::string_view key, Desktop* desktop, Shift shift)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t keyPos = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (desktop)
            desktop->yieldToEvents();
        const CodePoint c = decodeAt(text, pos);
        const bool shifted = !key.empty() && c.valid && c.code >= 1 && c.code <= 255;
        if (shifted) {
            const unsigned k = static_cast<unsigned char>(key[keyPos]);
            appendUtf8(out, static_cast<char32_t>(shift(static_cast<unsigned>(c.code), k)));
        } else {
            out.append(text.substr(pos, c.length));
        }
        if (!key.empty())
            keyPos = (keyPos + 1) % key.size();
        pos += c.length;
    }
    return out;
}

} // namespace

std::string_view sampleListKey()
{
    return kBuiltKey;
}

std::string samplesFolder(const std::string& programFolder)
{
    return programFolder + "/Samples";
}

std::string ScrambleText(std::string_view text, std::string_view key, Desktop* desktop)
{
    return shiftText(text, key, desktop, [](unsigned c, unsigned k) { return c + k > 255 ? c + k - 255 : c + k; });
}

std::string UnscrambleText(std::string_view text, std::string_view key, Desktop* desktop)
{
    return shiftText(text, key, desktop, [](unsigned c, unsigned k) { return c > k ? c - k : c + 255 - k; });
}

bool IsListed(const ReportList& list, std::string_view text)
{
    const std::size_t count = list.count();
    for (std::size_t i = 1; i <= count; ++i) {
        if (list.text(i) == text)
            return true;
    }
    return false;
}

namespace {

// The full paths of the files now in this copy's samples folder, joined by "|".
std::string currentSampleList(const std::string& programFolder, FolderLayer& layer)
{
    const std::string prefix = samplesFolder(programFolder) + "/";
    std::string joined;
    for (const std::string& name : ListFiles(samplesFolder(programFolder), "*.*", layer)) {
        joined.append(prefix).append(name).push_back('|');
    }
    if (!joined.empty())
        joined.pop_back();
    return joined;
}

std::vector<std::string> splitAtBars(const std::string& joined)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < joined.size()) {
        std::size_t end = joined.find('|', start);
        if (end == std::string::npos)
            end = joined.size();
        paths.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

} // namespace

void RecordSampleList(Settings& settings, const std::string& programFolder, Desktop* desktop, FolderLayer& layer)
{
    settings.write("Snapshot", ScrambleText(currentSampleList(programFolder, layer), sampleListKey(), desktop));
}

void LoadSampleFiles(ReportList& list, Desktop& desktop, Settings& settings, const std::string& programFolder,
    FolderLayer& layer, ErrorTrap* trap)
{
    std::vector<std::string> paths
        = splitAtBars(UnscrambleText(settings.read("Snapshot", "False"), sampleListKey(), &desktop));
    // A list that names a file outside this copy's samples folder was
    // recorded by another copy of the program (a build tree run before the
    // installed package, or a copy moved elsewhere), or damaged; one that
    // names no existing file is of no use either. This copy's samples are
    // then recorded again, as at a first start, and loaded even when the
    // store cannot keep them.
    const std::string ownPrefix = samplesFolder(programFolder) + "/";
    const auto ownSample = [&](const std::string& path) {
        return path.size() > ownPrefix.size() && path.starts_with(ownPrefix)
            && path.find('/', ownPrefix.size()) == std::string::npos;
    };
    if (!std::all_of(paths.begin(), paths.end(), ownSample)
        || std::none_of(paths.begin(), paths.end(), [&](const std::string& path) { return layer.exists(path); })) {
        const std::string current = currentSampleList(programFolder, layer);
        paths = splitAtBars(current);
        const auto record = [&] { settings.write("Snapshot", ScrambleText(current, sampleListKey(), &desktop)); };
        if (trap)
            trap->run(trap->statement(), record);
        else
            record();
    }
    for (const std::string& path : paths) {
        if (layer.exists(path) && !IsListed(list, path))
            list.add(path);
    }
    if (desktop.question(std::string(kOpenSamplesQuestion))) {
        const std::string folder = samplesFolder(programFolder) + "/";
        if (!desktop.openFolder(folder))
            throw Failure(Errc::InvalidCall, "No application could open " + folder);
    }
}

void PushButton11_Click(
    Desktop& desktop, Settings& settings, ReportList& list, const std::string& programFolder, FolderLayer& layer)
{
    ErrorTrap trap(desktop, std::string(kLoadSamplesLocation));
    trap.run(100, [&] { LoadSampleFiles(list, desktop, settings, programFolder, layer, &trap); });
}

} // namespace qv
