#pragma once

#include <functional>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Runs `body` as the unprivileged user "nobody" in a child process and returns
// the text it produced, so permission failures can be tested although the
// tests run as root (which no permission bit stops). Without root the body
// runs in this process. The body must not use gtest assertions; an exception
// it throws comes back as a std::runtime_error naming it.
//
// The child works below the test's temporary folders, which are made for
// root: give each folder the body needs the mode 0755 (or hand it to nobody)
// before the call.
inline std::string runAsNobody(const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return body();
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        std::string out;
        int status = 0;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("exception in the unprivileged child: ") + e.what();
            status = 5;
        } catch (...) {
            out = "exception in the unprivileged child";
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
        throw std::runtime_error("the unprivileged child failed: "
            + (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status))));
    return out;
}

}  // namespace qv::test
