#pragma once

#include <map>
#include <string>

#include "Failure.h"
#include "Settings.h"

namespace qv::test {

// Settings held in a map; can be told to fail reads or writes.
class MemorySettings : public Settings {
public:
    std::map<std::string, std::string> values;
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;

    std::string read(const std::string& key, const std::string& defaultValue = {}) const override
    {
        if (failReads)
            throw Failure(5, "Input/output error");
        auto it = values.find(key);
        return it == values.end() ? defaultValue : it->second;
    }
    void write(const std::string& key, const std::string& value) override
    {
        if (failWrites)
            throw Failure(13, "Permission denied");
        ++writes;
        values[key] = value;
    }
};

}  // namespace qv::test
