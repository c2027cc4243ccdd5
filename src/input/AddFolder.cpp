#include "input/AddFolder.h"

#include "foundation/Failure.h"
#include "input/CodePoints.h"
#include "input/TidyPath.h"

#include <algorithm>
#include <unordered_set>

namespace qv {

namespace {

constexpr char kSeparator = '/';

struct FolderId {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    // Inode numbers come in runs with regular gaps; the mix spreads them over
    // the buckets (splitmix64's finaliser), where a plain product let them
    // pile up in a few long chains.
    std::size_t operator()(const FolderId& id) const noexcept
    {
        std::uint64_t x = id.inode ^ (id.device * 0x9E3779B97F4A7C15ULL);
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBULL;
        x ^= x >> 31;
        return static_cast<std::size_t>(x);
    }
};

bool isFolder(const std::optional<PathInfo>& info)
{
    return info && (info->attributes & kAttrDirectory) != 0;
}

// Folders marked hidden + system (+ reparse point) are not walked; a root
// always is.
bool walkable(const PathInfo& info)
{
    return info.isRoot || (info.attributes != 22 && info.attributes != 1046);
}

std::string describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// One scan: the folders seen so far, so no physical folder is walked twice.
class Walk {
public:
    Walk(FolderLayer& layer, WalkEvents& events)
        : m_layer(layer)
        , m_events(events)
    {
    }

    // Walks one level and the levels below it. Returns, for each item of
    // `folders` as it was given (less the removed ones), whether it exists as
    // a folder that may be walked, as examined at its turn; the caller joins
    // the good ones to its own list without examining them again.
    std::vector<char> level(std::vector<std::string>& folders);

private:
    // Lists one folder's subfolders into newList. Failures end the work on the
    // folder; those of permission and missing paths also remove it.
    void listFolder(const std::string& folder, std::vector<std::string>& newList, std::vector<std::size_t>& removals,
        std::size_t index);

    FolderLayer& m_layer;
    WalkEvents& m_events;
    std::unordered_set<FolderId, FolderIdHash> m_seen;
    std::vector<std::string> m_names; // reused listing buffer
};

void Walk::listFolder(
    const std::string& folder, std::vector<std::string>& newList, std::vector<std::size_t>& removals, std::size_t index)
{
    try {
        m_layer.listSubfolders(folder, m_names);
        for (const std::string& name : m_names) {
            m_events.yield();
            if (characterCount(name) >= kWalkPathLimit || HasOddCharacters(name) || name.find('?') != std::string::npos
                || name == "." || name == "..")
                continue;
            std::string& path = newList.emplace_back();
            path.reserve(folder.size() + name.size() + 1);
            path.append(folder).append(name).push_back(kSeparator);
        }
    } catch (const Failure& failure) {
        if (failure.code() == Errc::PermissionDenied || failure.code() == Errc::PathNotFound)
            removals.push_back(index);
        m_events.cannotList(folder, failure.code(), failure.what());
    } catch (const std::exception& failure) {
        m_events.cannotList(folder, {}, failure.what());
    }
}

std::vector<char> Walk::level(std::vector<std::string>& folders)
{
    int statement = 104;
    std::vector<std::string> newList;
    std::vector<std::size_t> removals;
    std::vector<char> usable(folders.size(), 0);
    bool listingBegun = false;

    // Step 2: each listed folder gives its subfolders to the new list.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        try {
            statement = 108;
            const std::optional<PathInfo> info = m_layer.inspect(folder);
            if (!isFolder(info))
                continue; // stays in the list
            if (!m_seen.insert({ info->device, info->inode }).second) {
                removals.push_back(i); // reached again through a link
                continue;
            }
            usable[i] = walkable(*info);
            statement = 110;
            if (characterCount(folder) >= kWalkPathLimit)
                continue;
            statement = 114;
            m_events.yield();
            statement = 116;
            if (!walkable(*info))
                continue;
        } catch (const WindowClosing&) {
            throw;
        } catch (...) {
            // The trap reports only until the first listing has begun; after
            // that a failure just ends the work on the folder.
            if (!listingBegun)
                m_events.reportFailure(statement, folder, describe(std::current_exception()));
            continue;
        }
        listingBegun = true;
        statement = 118;
        listFolder(folder, newList, removals, i);
    }
    // Exactly the folders that failed leave the list. The positions were taken
    // before any removal, so they are marked first and the list is compacted
    // in one pass; removing one at a time would shift the later positions.
    if (!removals.empty()) {
        std::vector<char> removed(folders.size(), 0);
        for (const std::size_t index : removals)
            removed[index] = 1;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (removed[i])
                continue;
            if (kept != i) {
                folders[kept] = std::move(folders[i]);
                usable[kept] = usable[i];
            }
            ++kept;
        }
        folders.resize(kept);
        usable.resize(kept);
    }

    // Step 3: the deeper levels are appended to the new list.
    std::vector<char> newUsable;
    if (!newList.empty()) {
        try {
            statement = 150;
            newUsable = level(newList);
        } catch (const WindowClosing&) {
            throw;
        } catch (...) {
            m_events.reportFailure(statement, {}, describe(std::current_exception()));
        }
    }

    // Step 4: what exists and may be walked joins the caller's list. Folders
    // of the deeper levels were tested by the deeper call before it joined them.
    for (std::size_t j = 0; j < newList.size(); ++j) {
        try {
            statement = 154;
            if (j < newUsable.size() && !newUsable[j])
                continue;
            statement = 156;
            m_events.yield();
            statement = 160;
            folders.push_back(std::move(newList[j]));
        } catch (const WindowClosing&) {
            throw;
        } catch (...) {
            m_events.reportFailure(statement, newList[j], describe(std::current_exception()));
        }
    }
    return usable;
}

} // namespace

void DesktopWalkEvents::reportFailure(int statement, const std::string& folder, const std::string& description)
{
    (void)folder; // the report names the statement, not the folder
    m_trap.mark(statement);
    m_trap.report(description);
}

void GetSubDirectories2016(std::vector<std::string>& folders, FolderLayer& layer, WalkEvents& events)
{
    Walk walk(layer, events);
    (void)walk.level(folders);
}

void AddScannedFiles(const std::vector<std::string>& folders, std::string_view pattern, ReportList& list,
    FolderLayer& layer, ErrorTrap* trap, const std::function<void()>& yield)
{
    // Runs one numbered statement: under the caller's trap when there is one,
    // otherwise swallowing the failure.
    const auto step = [&](int statement, const auto& body) {
        if (trap)
            return trap->run(statement, body);
        try {
            body();
            return true;
        } catch (const WindowClosing&) {
            throw;
        } catch (...) {
            return false;
        }
    };
    std::vector<FileEntry> files;
    std::string base;
    std::string path;
    for (const std::string& folder : folders) {
        if (trap)
            trap->mark(116);
        // The entries go in with addDeferred, so a list on screen announces a
        // folder's entries in one batch, before the window gets to run.
        list.flushAdded();
        if (yield)
            yield();
        files.clear();
        if (!step(118, [&] { base.assign(folder, 0, folder.empty() ? 0 : folder.size() - 1); }) && !trap)
            continue;
        // The listing keeps only files that could be opened, and reads their
        // attributes at the same time, so each file is opened once.
        if (!step(120, [&] { layer.listFiles(base, pattern, files, yield); }) && !trap)
            continue;
        for (const FileEntry& file : files) {
            if (trap)
                trap->mark(124);
            if (!file.name.empty() && file.name.front() == '~')
                continue;
            step(126, [&] {
                path.assign(base);
                path.push_back(kSeparator);
                path.append(file.name);
            });
            const bool added = step(128, [&] {
                if (file.attributes != (kAttrHidden | kAttrArchive))
                    list.addDeferred(TidyPath(path, kSeparator));
            });
            if (!added && !trap)
                break;
        }
        if (trap)
            trap->mark(130);
    }
    list.flushAdded();
}

std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern, FolderLayer& layer)
{
    std::vector<FileEntry> files;
    layer.listFiles(folder, pattern, files);
    std::vector<std::string> names;
    names.reserve(files.size());
    for (FileEntry& file : files)
        names.push_back(std::move(file.name));
    return names;
}

bool IsOpenableFile(const std::string& path, FolderLayer& layer)
{
    return layer.isOpenableFile(path);
}

bool FolderExists(const std::string& path, FolderLayer& layer)
{
    return isFolder(layer.inspect(path));
}

bool HasOddCharacters(std::string_view name)
{
    for (std::size_t pos = 0; pos < name.size();) {
        const CodePoint c = decodeAt(name, pos);
        if (!c.valid || c.code < 32 || (c.code >= 127 && c.code <= 159) || c.code == '?')
            return true;
        pos += c.length;
    }
    return false;
}

} // namespace qv
