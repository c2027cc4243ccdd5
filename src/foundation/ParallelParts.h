#pragma once

#include <cstddef>
#include <functional>

namespace qv {

// Runs part(0) to part(parts - 1), each once: part 0 on the calling thread,
// each other part on a thread of its own. A part whose thread the system will
// not start (a limit on processes, no memory for a stack) runs on the calling
// thread once part 0 is done, so every part runs whatever the system allows.
// Returns when every part has ended; then, when parts threw, throws what the
// lowest-numbered of them threw.
void runParts(std::size_t parts, const std::function<void(std::size_t)>& part);

} // namespace qv
