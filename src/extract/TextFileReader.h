#pragma once

#include "extract/ByteOrderMark.h"
#include "foundation/RawFile.h"
#include "foundation/UnitDecoder.h"
#include "foundation/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Reads one file at a time as text, in chunks, with a fixed buffer that is
// reused from file to file: no file of any size ever stands whole in memory,
// and reading a small file costs one open, fstat, read and close.
//
// The encoding comes from the byte-order mark (CheckByteOrderMark); the mark
// itself is not part of the text. A reader object serves one thread.
class TextFileReader {
public:
    static constexpr std::size_t kDefaultBufferSize = std::size_t { 256 } * 1024;

    explicit TextFileReader(std::size_t bufferSize = kDefaultBufferSize);

    // Opens path and reads its first chunk. Throws Failure when the file is
    // missing, cannot be opened or read, or is not a regular file.
    void open(const std::string& path);
    void close() noexcept;

    TextEncoding encoding() const noexcept { return m_encoding; }

    // The next chunk of the text in scan form (see PhoneScanner): ASCII
    // characters as themselves, every other character and every broken
    // sequence as bytes outside ASCII or NUL. The view stays valid until the
    // next call. Returns false at the end of the text. Throws Failure on a
    // read error.
    bool nextScanChunk(std::string_view& chunk);

    // The next characters of the text, decoded to Unicode code points (invalid
    // sequences become U+FFFD). Returns false at the end of the text.
    bool nextCodePoints(std::vector<char32_t>& codePoints);

private:
    // Makes [m_begin, m_end) hold the next raw bytes: whole code units, except
    // for a broken unit at the very end of the file. False at the end.
    bool nextRaw();
    void fill();

    RawFile m_file;
    std::vector<char> m_buffer;
    std::vector<char> m_scan; // scan form of 16- and 32-bit text
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_carry = 0; // bytes of a split code unit kept for the next read
    bool m_eof = true;
    bool m_firstChunkPending = false;
    std::uint64_t m_totalRead = 0;
    TextEncoding m_encoding = TextEncoding::Plain;

    // Decoder state carried across chunks.
    Utf8Decoder m_utf8;
    UnitDecoder m_units;
};

// Reads the file at path as text and hands it over, in order, as pieces of at
// most 65,536 characters (code points), UTF-8 encoded, one at a time: only one
// piece is held at once. An empty file, or one that is only its mark, gives one
// empty piece. Throws Failure as TextFileReader::open does.
//
// Pieces are for showing or checking text; extraction scans the whole text
// with PhoneScanner instead, so that numbers are never cut at a piece end.
template <class PieceSink> void ReadFileToPieces(const std::string& path, PieceSink&& onPiece);

inline constexpr std::size_t kPieceCharacters = 65536;

template <class PieceSink> void ReadFileToPieces(const std::string& path, PieceSink&& onPiece)
{
    TextFileReader reader(64 * 1024);
    reader.open(path);
    std::vector<char32_t> codePoints;
    std::string piece;
    std::size_t characters = 0;
    bool anyPiece = false;
    while (reader.nextCodePoints(codePoints)) {
        for (const char32_t cp : codePoints) {
            if (characters == kPieceCharacters) {
                onPiece(std::string_view(piece));
                anyPiece = true;
                piece.clear();
                characters = 0;
            }
            appendUtf8(piece, cp);
            ++characters;
        }
    }
    if (characters > 0 || !anyPiece)
        onPiece(std::string_view(piece));
}

} // namespace qv
