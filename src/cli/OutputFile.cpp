#include "cli/OutputFile.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace qv::cli {

namespace {

constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What the signal handler may touch: fixed buffers holding the temporary
// file's path, or (in place) the target's and its old content's copy with
// the descriptor written through, published by the flag, and the
// dispositions to put back.
char g_tempPath[8192];
char g_targetPath[8192];
char g_copyPath[8192];
bool g_inPlace = false;
int g_writing = -1;
std::atomic<bool> g_armed { false };
std::atomic<bool> g_inUse { false };
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];

static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void removeTemporaryAndEnd(int signal)
{
    if (g_armed.load(std::memory_order_acquire)) {
        if (g_inPlace)
            putBackOldContent(g_writing, g_targetPath, g_copyPath);
        else
            ::unlink(g_tempPath);
    }
    struct sigaction fallback { };
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal); // delivered, with its usual effect, as the handler returns
}

sigset_t guardedSignals()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal : kSignals)
        ::sigaddset(&set, signal);
    return set;
}

// Installs the handler for each signal that is not ignored (a run under nohup
// keeps ignoring SIGHUP).
void install()
{
    struct sigaction action { };
    action.sa_handler = removeTemporaryAndEnd;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        g_installed[i] = false;
        if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0 || g_previous[i].sa_handler == SIG_IGN)
            continue;
        g_installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

void uninstall()
{
    g_armed.store(false, std::memory_order_release);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (g_installed[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
}

} // namespace

OutputFile::OutputFile(const std::string& path)
{
    bool expected = false;
    if (!g_inUse.compare_exchange_strong(expected, true)) {
        m_writer.emplace(path);
        return;
    }
    // The signals wait while the temporary file is made and recorded, so none
    // can end the process between the two.
    const sigset_t guarded = guardedSignals();
    sigset_t previousMask;
    ::pthread_sigmask(SIG_BLOCK, &guarded, &previousMask);
    install();
    try {
        m_writer.emplace(path);
    } catch (...) {
        uninstall();
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        g_inUse.store(false);
        throw;
    }
    const auto record = [](char* buffer, const std::string& text) {
        if (text.empty() || text.size() >= sizeof g_tempPath)
            return false;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return true;
    };
    g_inPlace = m_writer->inPlace();
    g_writing = m_writer->descriptor();
    if (g_inPlace ? record(g_targetPath, m_writer->targetPath()) && record(g_copyPath, m_writer->oldContentCopy())
                  : record(g_tempPath, m_writer->temporaryPath())) {
        g_armed.store(true, std::memory_order_release);
        m_guarded = true;
    } else {
        uninstall();
        g_inUse.store(false);
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

OutputFile::~OutputFile()
{
    // The temporary file goes first: a signal in between finds nothing to remove.
    m_writer.reset();
    if (m_guarded) {
        uninstall();
        g_inUse.store(false);
    }
}

void OutputFile::write(std::string_view bytes)
{
    m_writer->write(bytes);
}

void OutputFile::commit()
{
    m_writer->commit();
    if (m_guarded) {
        uninstall();
        g_inUse.store(false);
        m_guarded = false;
    }
}

} // namespace qv::cli
