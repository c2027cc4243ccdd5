#pragma once

#include "foundation/Settings.h"

#include <map>
#include <string>

namespace qv {

// Settings held in memory: they last as long as the object. Never fails.
class SessionSettings final : public Settings {
public:
    std::string read(const std::string& key, const std::string& defaultValue = {}) const override
    {
        const auto it = m_values.find(key);
        return it == m_values.end() ? defaultValue : it->second;
    }
    void write(const std::string& key, const std::string& value) override { m_values[key] = value; }

private:
    std::map<std::string, std::string> m_values;
};

} // namespace qv
