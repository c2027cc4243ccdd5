#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Runs `body` in a forked child process and returns the text it produced, for
// tests that change what a process may do (its user, its limits) without
// changing the test process itself. The body must not use gtest assertions;
// when it cannot set itself up it ends the child with ::_exit(non-zero), and
// runInChild throws.
inline std::string runInChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        // An exception must not unwind into the parent's copy of the test:
        // the child reports it and ends.
        std::string out;
        int status = 0;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("exception in the child process: ") + e.what();
            status = 5;
        } catch (...) {
            out = "exception in the child process";
            status = 5;
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                ::_exit(4);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5)
        throw std::runtime_error(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process failed: "
            + (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status))));
    return out;
}

} // namespace qv::test
