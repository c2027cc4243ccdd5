#pragma once

#include <string>

namespace qv {

// The per-user settings store: text values in the "Quorvane" section of the
// "Marlowen" application, addressed by key. Writes are immediate. A read or
// write that fails throws Failure, so it is reported by the calling command.
class Settings {
public:
    virtual ~Settings() = default;
    // The stored text, or defaultValue when the key is missing.
    virtual std::string read(const std::string& key, const std::string& defaultValue = {}) const = 0;
    virtual void write(const std::string& key, const std::string& value) = 0;
};

} // namespace qv
