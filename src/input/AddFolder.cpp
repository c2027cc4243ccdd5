#include "input/AddFolder.h"

#include "foundation/Failure.h"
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

// How the walk reached one folder of its lists.
struct Reach {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::uint32_t parent = kNone; // kNone for the folders the walk was given
    bool throughLink = false; // its path passes through a symbolic link below them
    bool superseded = false; // reached again without a link: it leaves the list with all below it
};

// One scan: which physical folder each reach stands for, so that no folder is
// walked twice and the one reached without a link is the one listed.
class Walk {
public:
    Walk(FolderLayer& layer, WalkEvents& events)
        : m_layer(layer)
        , m_events(events)
    {
    }

    // The reach of a folder the walk was given.
    std::uint32_t givenReach()
    {
        m_reaches.emplace_back();
        return static_cast<std::uint32_t>(m_reaches.size() - 1);
    }

    // Walks the given folders and every level below them, appending the
    // deeper levels to `folders`; `reaches` runs beside it. The levels are
    // kept on the heap, not in nested calls, so a deep tree cannot exhaust
    // the stack.
    void run(std::vector<std::string>& folders, std::vector<std::uint32_t>& reaches);

private:
    // One level below the given folders, with how each folder was reached
    // and, once examined, whether it may join the level above.
    struct Level {
        std::vector<std::string> folders;
        std::vector<std::uint32_t> reaches;
        std::vector<char> usable;
    };

    // Step 2 for one level: examines and lists each folder, its subfolders
    // going to `below`, then removes the folders that failed. Returns, for
    // each folder left, whether it exists as a folder that may be walked, as
    // examined at its turn.
    std::vector<char> examine(std::vector<std::string>& folders, std::vector<std::uint32_t>& reaches, Level& below);

    // Step 4: the folders of `level` (its own, then the deeper ones already
    // joined to it) that exist and may be walked join the level above.
    void join(Level& level, std::vector<std::string>& folders, std::vector<std::uint32_t>& reaches);

    // Lists one folder's subfolders into newList. Failures end the work on the
    // folder; those of permission and missing paths also remove it.
    void listFolder(const std::string& folder, std::uint32_t reach, std::vector<std::string>& newList,
        std::vector<std::uint32_t>& newReaches, std::vector<std::size_t>& removals, std::size_t index);

    // True when the reach, or one it came through, was superseded.
    bool cutOff(std::uint32_t reach) const;

    // Takes the physical folder for `reach`: true when it was not taken yet,
    // when its holder was cut off, or when the holder came through a link and
    // this reach did not (the holder is then superseded).
    bool claim(const FolderId& id, std::uint32_t reach);

    FolderLayer& m_layer;
    WalkEvents& m_events;
    std::vector<Reach> m_reaches;
    std::unordered_map<FolderId, std::uint32_t, FolderIdHash> m_holders;
    std::vector<std::string> m_names; // reused listing buffer
};

bool Walk::cutOff(std::uint32_t reach) const
{
    // Only a reach through a link is ever superseded, and what lies above the
    // first link is not.
    while (reach != Reach::kNone && m_reaches[reach].throughLink) {
        if (m_reaches[reach].superseded)
            return true;
        reach = m_reaches[reach].parent;
    }
    return false;
}

bool Walk::claim(const FolderId& id, std::uint32_t reach)
{
    const auto [it, inserted] = m_holders.try_emplace(id, reach);
    if (inserted)
        return true;
    const std::uint32_t holder = it->second;
    if (!cutOff(holder) && (m_reaches[reach].throughLink || !m_reaches[holder].throughLink))
        return false;
    m_reaches[holder].superseded = true;
    it->second = reach;
    return true;
}

void Walk::listFolder(const std::string& folder, std::uint32_t reach, std::vector<std::string>& newList,
    std::vector<std::uint32_t>& newReaches, std::vector<std::size_t>& removals, std::size_t index)
{
    try {
        m_layer.listSubfolders(folder, m_names);
        const bool throughLink = m_reaches[reach].throughLink;
        for (const std::string& name : m_names) {
            m_events.yield();
            if (name == "." || name == "..")
                continue;
            std::string& path = newList.emplace_back();
            path.reserve(folder.size() + name.size() + 1);
            path.append(folder).append(name);
            // Below a link everything comes through it; elsewhere the entry
            // itself is asked (without the trailing "/", which would follow it).
            bool link = throughLink;
            if (!link) {
                const std::optional<PathInfo> own = m_layer.inspect(path);
                link = own && (own->attributes & kAttrReparsePoint) != 0;
            }
            path.push_back(kSeparator);
            m_reaches.push_back({ reach, link, false });
            newReaches.push_back(static_cast<std::uint32_t>(m_reaches.size() - 1));
        }
    } catch (const Failure& failure) {
        if (failure.code() == Errc::PermissionDenied || failure.code() == Errc::PathNotFound)
            removals.push_back(index);
        m_events.cannotList(folder, failure.code(), failure.what());
    } catch (const std::exception& failure) {
        m_events.cannotList(folder, {}, failure.what());
    }
}

std::vector<char> Walk::examine(std::vector<std::string>& folders, std::vector<std::uint32_t>& reaches, Level& below)
{
    int statement = 104;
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
            // Reached again (through a link, a second mount, or below a
            // folder since found without a link): not walked twice.
            if (cutOff(reaches[i]) || !claim({ info->device, info->inode }, reaches[i])) {
                removals.push_back(i);
                continue;
            }
            usable[i] = walkable(*info);
            statement = 110;
            if (folder.size() >= kWalkPathLimit)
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
        listFolder(folder, reaches[i], below.folders, below.reaches, removals, i);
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
                reaches[kept] = reaches[i];
                usable[kept] = usable[i];
            }
            ++kept;
        }
        folders.resize(kept);
        reaches.resize(kept);
        usable.resize(kept);
    }
    return usable;
}

void Walk::join(Level& level, std::vector<std::string>& folders, std::vector<std::uint32_t>& reaches)
{
    // The level's own folders were examined at their turn; the deeper ones
    // were tested before they joined it. A folder found again without a link
    // after it was walked through one leaves now, with everything reached
    // through it.
    int statement = 152;
    for (std::size_t j = 0; j < level.folders.size(); ++j) {
        try {
            statement = 154;
            if ((j < level.usable.size() && !level.usable[j]) || cutOff(level.reaches[j]))
                continue;
            statement = 156;
            m_events.yield();
            statement = 160;
            folders.push_back(std::move(level.folders[j]));
            reaches.push_back(level.reaches[j]);
        } catch (const WindowClosing&) {
            throw;
        } catch (...) {
            m_events.reportFailure(statement, level.folders[j], describe(std::current_exception()));
        }
    }
}

void Walk::run(std::vector<std::string>& folders, std::vector<std::uint32_t>& reaches)
{
    // Step 3, level by level: each level is examined and listed (step 2)
    // before the next one below it, as the nested walk of the algorithm does;
    // then, from the deepest up, each level joins the one above (step 4).
    std::vector<Level> below(1);
    (void)examine(folders, reaches, below.front());
    while (!below.back().folders.empty()) {
        Level next;
        try {
            below.back().usable = examine(below.back().folders, below.back().reaches, next);
        } catch (const WindowClosing&) {
            throw;
        } catch (...) {
            // Reported under the level above, which goes on joining what it has.
            m_events.reportFailure(150, {}, describe(std::current_exception()));
            break;
        }
        below.push_back(std::move(next));
    }
    while (!below.empty()) {
        Level level = std::move(below.back());
        below.pop_back();
        if (below.empty())
            join(level, folders, reaches);
        else
            join(level, below.back().folders, below.back().reaches);
    }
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
    std::vector<std::uint32_t> reaches;
    reaches.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i)
        reaches.push_back(walk.givenReach());
    walk.run(folders, reaches);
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

} // namespace qv
