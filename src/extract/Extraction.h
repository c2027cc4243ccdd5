#pragma once

#include "extract/LengthMask.h"
#include "extract/PhoneScanner.h"
#include "extract/TextFileReader.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Extracts the rows of files: each candidate whose digit count is ticked in the
// mask, in order of appearance, as the text of its digits. Rows are streamed to
// the caller as they are found; nothing of a file is collected.
//
// One extractor serves one thread and reuses its buffers from file to file.
class FileExtractor {
public:
    explicit FileExtractor(std::size_t bufferSize = TextFileReader::kDefaultBufferSize)
        : m_reader(bufferSize)
    {
    }

    // Streams the rows of the file at path to onRow(std::string_view digits).
    // Throws Failure when the file cannot be opened or read; rows handed over
    // before a read error stay handed over.
    template <class RowSink> void extractFile(const std::string& path, LengthMask mask, RowSink&& onRow)
    {
        mask &= kEveryRowLength;
        m_scanner.reset();
        auto sink = [&onRow](const PhoneCandidate& candidate) { onRow(candidate.digits); };
        m_reader.open(path);
        std::string_view chunk;
        while (m_reader.nextScanChunk(chunk)) {
            m_bytes += chunk.size();
            if (m_total != nullptr)
                m_total->fetch_add(chunk.size(), std::memory_order_relaxed);
            m_scanner.feed(chunk, mask, sink);
        }
        m_scanner.finish(mask, sink);
        m_reader.close();
    }

    // Text bytes scanned so far (after decoding to the scan form).
    std::uint64_t bytesScanned() const noexcept { return m_bytes; }
    // Also adds the bytes, as they are scanned, to a total other threads may
    // read (a progress display); nullptr stops that.
    void countInto(std::atomic<std::uint64_t>* total) noexcept { m_total = total; }

private:
    TextFileReader m_reader;
    PhoneScanner m_scanner;
    std::uint64_t m_bytes = 0;
    std::atomic<std::uint64_t>* m_total = nullptr;
};

} // namespace qv
