/*
 * Gathers the file paths of a folder tree without a window. The root is checked first, then
 * GetSubDirectories2016 walks the folders below it and sends its failures through ReportingEvents
 * to the caller's handler. AddScannedFiles then adds each folder's matching files to a
 * PathCollector, whose texts become the result. The real-file-system overload builds a
 * SingleReadFolderLayer and stacks wrappers on it: HiddenReadingLayer keeps hidden files, and
 * EnteringLayer names folders that cannot be entered and stops listing once the stop flag is set.
 * The wrappers and ReportingEvents hold references, so the layer and handler they wrap must
 * outlive the call that uses them.
 */
#include "input/CollectFolderFiles.h"

#include "foundation/SingleReadFolderLayer.h"
#include "input/AddFolder.h"

#include <filesystem>

namespace qv {

namespace {

std::string_view patternFor(bool allFiles)
{
    // The layer's listing applies this pattern: with allFiles every name matching "*.*" is taken,
    // otherwise only "*.vcf" ones.
    return allFiles ? "*.*" : "*.vcf";
}

std::string withoutTrailingSeparator(const std::string& folder)
{
    // A lone "/" is kept as it is, while "/a/b/" becomes "/a/b", the form the error handler
    // receives.
    if (folder.size() > 1 && folder.back() == '/')
        return folder.substr(0, folder.size() - 1);
    return folder;
}

// The scan's file list without a window: one text per entry, no columns, and
// the texts handed over whole at the end.
class PathCollector : public ReportList {
public:
    std::size_t columnCount() const override { return 0; }
    std::string columnHeader(std::size_t) const override { return {}; }
    void addColumn(const std::string&, int) override { }
    std::size_t count() const override { return m_paths.size(); }
    // Positions are 1-based here, as in remove: text(1) is the first path, and index 0 wraps
    // around to a huge value that makes at() throw.
    std::string text(std::size_t index) const override { return m_paths.at(index - 1); }
    std::string subItem(std::size_t, std::size_t) const override { return {}; }
    bool checked(std::size_t) const override { return true; }
    void add(const std::string& text) override { m_paths.push_back(text); }
    void addDeferred(std::string_view text) override { m_paths.emplace_back(text); }
    void remove(std::size_t index) override
    {
        (void)m_paths.at(index - 1); // throws for a position out of range
        m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(index - 1));
    }
    void clear() override { m_paths.clear(); }
    std::size_t selectedIndex() const override { return 0; }

    // Moves the paths out and leaves the collector moved-from, so call it once, after the scan.
    std::vector<std::string> take() { return std::move(m_paths); }

private:
    std::vector<std::string> m_paths;
};

class ReportingEvents : public WalkEvents {
public:
    explicit ReportingEvents(const FolderErrorHandler& onError)
        : m_onError(onError)
    {
    }
    void yield() override { }
    void reportFailure(int statement, const std::string& folder, const std::string& description) override
    {
        (void)statement;
        if (m_onError)
            m_onError(withoutTrailingSeparator(folder), description);
    }
    // Trapped walk failures and listing failures reach the same handler, with the statement number
    // and error code dropped.
    void cannotList(const std::string& folder, std::error_code code, const std::string& description) override
    {
        (void)code;
        if (m_onError)
            m_onError(withoutTrailingSeparator(folder), description);
    }

private:
    // The handler is held by reference, so it must outlive these events, as it does inside
    // collectFolderFiles.
    const FolderErrorHandler& m_onError;
};

// The real layer of a walk that names the folders it finds but may not enter
// (below a folder it may list but not search): the walk takes them for
// missing ones and leaves them out. One deleted meanwhile stays unnamed.
class EnteringLayer final : public FolderLayer {
public:
    EnteringLayer(FolderLayer& layer, const FolderErrorHandler& onError, const std::atomic<bool>* stop)
        : m_layer(layer)
        , m_onError(onError)
        , m_stop(stop)
    {
    }
    std::optional<PathInfo> inspect(const std::string& path) override
    {
        std::optional<PathInfo> info = m_layer.inspect(path);
        // Only a failed inspect of a folder path (ending in "/") is looked into. symlink_status
        // then separates a missing entry, which stays unnamed, from one that exists but cannot be
        // reached, whose system message goes to the handler.
        if (!info && path.size() > 1 && path.back() == '/' && m_onError) {
            std::error_code error;
            (void)std::filesystem::symlink_status(path, error);
            if (error && error != std::errc::no_such_file_or_directory)
                m_onError(withoutTrailingSeparator(path), error.message());
        }
        return info;
    }
    void listSubfolders(const std::string& folder, std::vector<std::string>& names) override
    {
        // Once the flag is set, nothing more is listed and the call returns without asking the
        // wrapped layer.
        if (stopped())
            return;
        m_layer.listSubfolders(folder, names);
    }
    void listFiles(const std::string& folder, std::string_view pattern, std::vector<FileEntry>& files,
        const std::function<void()>& tick) override
    {
        if (stopped())
            return;
        m_layer.listFiles(folder, pattern, files, tick);
    }
    bool isOpenableFile(const std::string& path) override { return m_layer.isOpenableFile(path); }
    bool exists(const std::string& path) override { return m_layer.exists(path); }

private:
    // The flag is only read here, with relaxed order, and it guards no other data.
    bool stopped() const { return m_stop != nullptr && m_stop->load(std::memory_order_relaxed); }

    FolderLayer& m_layer;
    const FolderErrorHandler& m_onError;
    const std::atomic<bool>* m_stop;
};

// The real layer of a walk that reads hidden files: they are listed as plain
// ones, so the scan's step that leaves hidden files out keeps them.
class HiddenReadingLayer final : public FolderLayer {
public:
    explicit HiddenReadingLayer(FolderLayer& layer)
        : m_layer(layer)
    {
    }
    std::optional<PathInfo> inspect(const std::string& path) override { return m_layer.inspect(path); }
    void listSubfolders(const std::string& folder, std::vector<std::string>& names) override
    {
        m_layer.listSubfolders(folder, names);
    }
    void listFiles(const std::string& folder, std::string_view pattern, std::vector<FileEntry>& files,
        const std::function<void()>& tick) override
    {
        m_layer.listFiles(folder, pattern, files, tick);
        // Clearing the hidden bit turns the value 34 (hidden + archive), which AddScannedFiles
        // leaves out, into plain archive (32), so those files are added.
        for (FileEntry& file : files)
            file.attributes &= ~kAttrHidden;
    }
    bool isOpenableFile(const std::string& path) override { return m_layer.isOpenableFile(path); }
    bool exists(const std::string& path) override { return m_layer.exists(path); }

private:
    FolderLayer& m_layer;
};

} // namespace

std::vector<std::string> collectFolderFiles(
    const std::string& root, bool allFiles, const FolderErrorHandler& onError, FolderLayer& layer)
{
    // A root that is missing or not a folder gives one error and an empty result, and the walk
    // never starts.
    if (!FolderExists(root, layer)) {
        if (onError)
            onError(root, "Path not found");
        return {};
    }
    // Folder lists hold paths ending in "/", so the root gets one, and each result is folder + "/"
    // + name.
    std::vector<std::string> folders { root + "/" };
    ReportingEvents events(onError);
    GetSubDirectories2016(folders, layer, events);
    PathCollector found;
    // With no trap and no yield, a failure skips the rest of that folder silently.
    AddScannedFiles(folders, patternFor(allFiles), found, layer, nullptr, {});
    return found.take();
}

std::vector<std::string> collectFolderFiles(const std::string& root, bool allFiles, const FolderErrorHandler& onError,
    unsigned helpers, UnopenableFiles unopenable, HiddenFiles hidden, const std::atomic<bool>* stop)
{
    SingleReadFolderLayer real { std::string(patternFor(allFiles)), helpers, {}, unopenable };
    HiddenReadingLayer hiddenReading(real);
    // The cast gives both branches of the conditional the base type, so the reference can bind to
    // either layer.
    FolderLayer& layer = hidden == HiddenFiles::Read ? static_cast<FolderLayer&>(hiddenReading) : real;
    // With nothing to name and no stop flag, an EnteringLayer would only pass calls through, so it
    // is left out.
    if (unopenable == UnopenableFiles::Leave && stop == nullptr)
        return collectFolderFiles(root, allFiles, onError, layer);
    // With UnopenableFiles::Leave nothing is unopenable to name: only the stop counts.
    const FolderErrorHandler noEntering;
    // noEntering is declared before entering, so the empty handler it refers to outlives it, and
    // with that handler inspect names nothing.
    EnteringLayer entering(layer, unopenable == UnopenableFiles::List ? onError : noEntering, stop);
    return collectFolderFiles(root, allFiles, onError, entering);
}

} // namespace qv
