#pragma once

#include "extract/FilePieces.h"
#include "extract/LengthMask.h"
#include "extract/PhoneScanner.h"
#include "extract/TextFileReader.h"
#include "foundation/RawFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    // Streams the rows of one piece of the file at path (see FilePiece) and
    // returns the next piece whose reading counts. A line end ends every
    // candidate, so each piece reads just its own range. A file that cannot be
    // cut (UTF-16, UTF-32) is read whole as its first piece. Throws as
    // extractFile does.
    template <class RowSink>
    std::size_t extractPiece(const std::string& path, const FilePiece& piece, LengthMask mask, RowSink&& onRow)
    {
        mask &= kEveryRowLength;
        RawFile file(path);
        const PieceFileStart start = inspectPieceFile(file);
        if (!start.splittable) {
            if (piece.index == 0) {
                file.close();
                extractFile(path, mask, onRow);
            }
            return piece.count;
        }
        std::uint64_t at = pieceStart(file, piece, piece.index);
        if (at == FilePiece::kToEnd)
            return piece.index + 1;
        if (piece.index == 0)
            at = start.markLength;
        const std::uint64_t end = pieceEnd(file, piece, piece.index);
        m_scanner.reset();
        auto sink = [&onRow](const PhoneCandidate& candidate) { onRow(candidate.digits); };
        m_pieceBuffer.resize(TextFileReader::kDefaultBufferSize);
        while (at < end) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_pieceBuffer.size(), end - at));
            const std::size_t n = file.readAt(m_pieceBuffer.data(), want, at);
            if (n == 0)
                break;
            m_bytes += n;
            if (m_total != nullptr)
                m_total->fetch_add(n, std::memory_order_relaxed);
            at += n;
            m_scanner.feed(std::string_view(m_pieceBuffer.data(), n), mask, sink);
        }
        m_scanner.finish(mask, sink);
        return end == FilePiece::kToEnd ? piece.count : piece.pieceAt(end);
    }

    // Text bytes scanned so far (after decoding to the scan form).
    std::uint64_t bytesScanned() const noexcept { return m_bytes; }
    // Also adds the bytes, as they are scanned, to a total other threads may
    // read (a progress display); nullptr stops that.
    void countInto(std::atomic<std::uint64_t>* total) noexcept { m_total = total; }

private:
    TextFileReader m_reader;
    PhoneScanner m_scanner;
    std::vector<char> m_pieceBuffer;
    std::uint64_t m_bytes = 0;
    std::atomic<std::uint64_t>* m_total = nullptr;
};

} // namespace qv
