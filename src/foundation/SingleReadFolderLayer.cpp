#include "foundation/SingleReadFolderLayer.h"

#include "foundation/FolderReading.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace qv {

using namespace folder_reading;

namespace {

// Checks waiting for a helper hold their folder open; past this many the
// walking thread tests the oldest itself, which bounds the open descriptors
// and shares the work when the helpers fall behind.
constexpr std::size_t kMaxWaitingChecks = 64;

// One read folder's entries that may be files, and what testing them found.
struct FileCheck {
    enum class State { Waiting, Running, Done };

    int dirFd = -1; // the folder, open until the check has run
    std::string names; // the entries' names, each ended by a NUL
    std::vector<std::pair<std::size_t, unsigned char>> entries; // where each name begins, listed type
    std::vector<FileEntry> files;
    std::exception_ptr failure;
    State state = State::Waiting;
    UnopenableFiles unopenable = UnopenableFiles::Leave;

    FileCheck() = default;
    ~FileCheck() { closeFolder(); }
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;

    void note(const dirent64& entry)
    {
        entries.emplace_back(names.size(), entry.d_type);
        names.append(entry.d_name).push_back('\0');
    }

    // Tests the noted entries and lets go of the folder. Never throws: a
    // failure (memory) is kept for the caller that takes the result. The
    // names stay: they go with the check, on the thread that made them.
    void run(const std::function<void()>& tick) noexcept
    {
        try {
            files.reserve(entries.size());
            std::size_t seen = 0;
            for (const auto& [at, type] : entries) {
                if (tick && (++seen & 255U) == 0)
                    tick();
                keepIfFile(dirFd, names.data() + at, type, files, unopenable);
            }
            sortFiles(files);
        } catch (...) {
            failure = std::current_exception();
        }
        closeFolder();
    }

    void closeFolder()
    {
        if (dirFd >= 0)
            ::close(dirFd);
        dirFd = -1;
    }
};

using CheckPtr = std::shared_ptr<FileCheck>;

} // namespace

// Waking a sleeping thread costs far more than testing a few files, so
// threads are woken only when one sleeps, and the thread that wants a result
// a helper is still working on first takes other waiting checks itself.
struct SingleReadFolderLayer::Shared {
    std::mutex mutex;
    std::condition_variable queued; // a check is waiting, or the layer is closing
    std::condition_variable finished; // a helper finished the check the taker waits for
    std::deque<CheckPtr> waiting; // checks no thread has taken yet, oldest first
    std::unordered_map<std::string, CheckPtr> byFolder; // folder (no trailing "/") -> its check
    std::size_t sleepingHelpers = 0;
    bool takerSleeping = false;
    bool closing = false;
    std::vector<std::thread> helpers;

    void helperLoop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            while (!closing && waiting.empty()) {
                ++sleepingHelpers;
                queued.wait(lock);
                --sleepingHelpers;
            }
            if (closing)
                return; // checks still waiting go with the layer
            CheckPtr check = takeOldest();
            runTaken(lock, *check, {});
            if (takerSleeping)
                finished.notify_one();
        }
    }

    void add(CheckPtr check)
    {
        waiting.push_back(std::move(check));
        if (sleepingHelpers > 0)
            queued.notify_one();
    }

    CheckPtr takeOldest()
    {
        CheckPtr check = std::move(waiting.front());
        waiting.pop_front();
        return check;
    }

    // Runs a check taken off the waiting queue, with the lock released.
    static void runTaken(std::unique_lock<std::mutex>& lock, FileCheck& check, const std::function<void()>& tick)
    {
        check.state = FileCheck::State::Running;
        lock.unlock();
        check.run(tick);
        lock.lock();
        check.state = FileCheck::State::Done;
    }

    // Waits until a helper has finished `check`, meanwhile testing waiting
    // checks itself and ticking for a caller that keeps a window alive.
    void awaitDone(std::unique_lock<std::mutex>& lock, const FileCheck& check, const std::function<void()>& tick)
    {
        while (check.state != FileCheck::State::Done) {
            if (!waiting.empty()) {
                CheckPtr other = takeOldest();
                runTaken(lock, *other, tick);
                continue;
            }
            takerSleeping = true;
            if (!tick) {
                finished.wait(lock);
            } else if (finished.wait_for(lock, std::chrono::milliseconds(10)) == std::cv_status::timeout) {
                lock.unlock();
                tick();
                lock.lock();
            }
            takerSleeping = false;
        }
    }
};

SingleReadFolderLayer::SingleReadFolderLayer(
    std::string pattern, unsigned helpers, std::function<void()> tick, UnopenableFiles unopenable)
    : SystemFolderLayer(unopenable)
    , m_pattern(std::move(pattern))
    , m_tick(std::move(tick))
    , m_shared(std::make_unique<Shared>())
{
    // A helper the system will not start is simply not there: the calling
    // thread does its share.
    try {
        m_shared->helpers.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i)
            m_shared->helpers.emplace_back([shared = m_shared.get()] { shared->helperLoop(); });
    } catch (const std::exception&) {
    }
}

SingleReadFolderLayer::~SingleReadFolderLayer()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closing = true;
    }
    m_shared->queued.notify_all();
    for (std::thread& helper : m_shared->helpers)
        helper.join();
    // Checks still waiting close their folders as they go.
    if (m_inspectedFd >= 0)
        ::close(m_inspectedFd);
}

int SingleReadFolderLayer::takeInspected(const std::string& path)
{
    int fd = -1;
    if (m_inspectedFd >= 0 && path == m_inspectedPath)
        fd = m_inspectedFd;
    else if (m_inspectedFd >= 0)
        ::close(m_inspectedFd);
    m_inspectedFd = -1;
    m_inspectedPath.clear();
    return fd;
}

std::optional<PathInfo> SingleReadFolderLayer::inspect(const std::string& path)
{
    (void)takeInspected({});
    if (path.size() > 1 && path.back() == '/') {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        struct stat st { };
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            m_inspectedFd = fd;
            m_inspectedPath = path;
            return describePath(path, &st, st);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Not a folder, or one that cannot be opened: as the system layer does.
    return SystemFolderLayer::inspect(path);
}

void SingleReadFolderLayer::listSubfolders(const std::string& folder, std::vector<std::string>& names)
{
    // The file listing names the folder without its trailing "/"; "/" itself
    // would become "", which names no folder, so its files are not noted.
    std::string key = folder;
    if (key.size() > 1 && key.back() == '/')
        key.pop_back();
    const bool noteFiles = !key.empty() && key != "/";
    auto check = std::make_shared<FileCheck>();
    check->unopenable = m_unopenable;
    const int inspected = takeInspected(folder);
    DirStream dir
        = inspected >= 0 ? DirStream(inspected) : DirStream(folder); // nothing between the opening and its errno
    readSubfolders(dir, names, [&](const dirent64& entry) {
        if (noteFiles && mayBeFile(entry.d_type) && !isDotOrDotDot(entry.d_name)
            && matchesWildcard(entry.d_name, m_pattern))
            check->note(entry);
    });
    if (!noteFiles)
        return;

    Shared& shared = *m_shared;
    if (check->entries.empty() || shared.helpers.empty()) {
        check->dirFd = dir.release();
        check->run(m_tick);
        check->state = FileCheck::State::Done;
        std::lock_guard lock(shared.mutex);
        shared.byFolder.insert_or_assign(std::move(key), std::move(check));
        return;
    }
    check->dirFd = dir.release();
    std::unique_lock lock(shared.mutex);
    shared.add(check);
    shared.byFolder.insert_or_assign(std::move(key), std::move(check));
    while (shared.waiting.size() > kMaxWaitingChecks) {
        CheckPtr oldest = shared.takeOldest();
        Shared::runTaken(lock, *oldest, m_tick);
    }
}

void SingleReadFolderLayer::listFiles(const std::string& folder, std::string_view pattern,
    std::vector<FileEntry>& files, const std::function<void()>& tick)
{
    const std::function<void()>& ticking = tick ? tick : m_tick;
    if (pattern != m_pattern) {
        SystemFolderLayer::listFiles(folder, pattern, files, ticking);
        return;
    }
    Shared& shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    const auto it = shared.byFolder.find(folder);
    if (it == shared.byFolder.end()) {
        lock.unlock();
        SystemFolderLayer::listFiles(folder, pattern, files, ticking);
        return;
    }
    CheckPtr check = std::move(it->second);
    shared.byFolder.erase(it);
    if (check->state == FileCheck::State::Waiting) {
        shared.waiting.erase(std::find(shared.waiting.begin(), shared.waiting.end(), check));
        Shared::runTaken(lock, *check, ticking);
    }
    shared.awaitDone(lock, *check, ticking);
    lock.unlock();
    if (check->failure)
        std::rethrow_exception(check->failure);
    files = std::move(check->files);
}

unsigned defaultFolderHelpers()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? processors - 1 : 0;
}

} // namespace qv
