/*
 * Settings kept in a public map that tests can preset and inspect directly. A missing key reads as
 * the caller's default. The two fail flags make each call throw an errno-based Failure: EIO on
 * read, EACCES on write.
 */
#pragma once

#include "foundation/Failure.h"
#include "foundation/Settings.h"

#include <cerrno>
#include <map>
#include <string>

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
            throw Failure::fromErrno(EIO);
        auto it = values.find(key);
        return it == values.end() ? defaultValue : it->second;
    }
    void write(const std::string& key, const std::string& value) override
    {
        if (failWrites)
            throw Failure::fromErrno(EACCES);
        // Only successful writes are counted, so a failed write leaves both the count and the map
        // unchanged.
        ++writes;
        values[key] = value;
    }
};

} // namespace qv::test
