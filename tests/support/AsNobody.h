#pragma once

#include "ChildProcess.h"

#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qv::test {

// Runs `body` as the unprivileged user "nobody" in a child process and returns
// the text it produced, so permission failures can be tested although the
// tests run as root (which no permission bit stops). Without root the body
// runs in this process. The body must not use gtest assertions; an exception
// it throws comes back as a std::runtime_error naming it.
//
// The child's files belong in a TempDir, which that user can reach wherever
// the build tree is; folders made inside it belong to root: give each one the
// body needs the mode 0755 (or hand it to nobody) before the call.
inline std::string runAsNobody(const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return body();
    return runInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        return body();
    });
}

// For a body run as nobody: limits the user's processes to one, as
// `prlimit --nproc=1` does (root is exempt), so that no thread can start.
// Returns "" when the limit bites, else what went wrong.
inline std::string refuseNewThreads()
{
    const rlimit one { 1, 1 };
    if (::setrlimit(RLIMIT_NPROC, &one) != 0)
        return "setrlimit failed";
    try {
        std::thread probe([] {});
        probe.join();
        return "a thread started despite the limit";
    } catch (const std::system_error&) {
    }
    return {};
}

} // namespace qv::test
