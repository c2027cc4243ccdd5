#pragma once

#include "contacts/ContactRows.h"
#include "contacts/NumberKind.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::contacts {

// The rows of many files, compactly: a row's texts lie together in large
// blocks that never move, and the row itself is a few numbers (48 bytes) that
// say where. Rows are appended and never changed; the store is cleared whole.
// Not thread-safe: readers may share a store no one appends to.
class ContactStore {
public:
    enum Text : std::uint8_t { Name, Type, Label, Number, E164, Extension };
    static constexpr int kTexts = 6;
    enum class Validity : std::uint8_t { None, Yes, No };
    // What rewriting the cards does with a row's number, once decided (see
    // the rewrite's review): None until then, and for a value with no number.
    enum class Change : std::uint8_t { None, WillChange, LeftAsWritten, AlreadyInternational };

    // blockBytes: the size of the blocks texts are kept in (a text longer than
    // that gets a block of its own).
    explicit ContactStore(std::size_t blockBytes = kBlockBytes)
        : m_blockBytes(blockBytes)
    {
    }

    std::size_t size() const noexcept { return m_rows.size(); }
    bool empty() const noexcept { return m_rows.empty(); }

    // Appends a row read from the file numbered `file` (its place in the list
    // of files read).
    void append(std::uint32_t file, const ContactRow& row, Change change = Change::None);
    // Appends every row of another store, their file numbers raised by fileBase.
    void append(const ContactStore& other, std::uint32_t fileBase = 0);
    // Takes every row of another store, leaving it empty: its blocks move
    // over, so no text is copied (the room left in this store's last block
    // stays unused; blocks of small stores are best taken this way).
    void absorb(ContactStore&& other);
    void clear();
    void reserve(std::size_t rows) { m_rows.reserve(rows); }

    std::string_view text(std::size_t row, Text which) const noexcept
    {
        const Row& r = m_rows[row];
        const char* base = m_blocks[r.block].get() + r.offset;
        std::uint32_t start = 0;
        for (int i = 0; i < which; ++i)
            start += r.lengths[static_cast<std::size_t>(i)];
        return { base + start, r.lengths[which] };
    }
    std::uint32_t file(std::size_t row) const noexcept { return m_rows[row].file; }
    std::uint64_t card(std::size_t row) const noexcept { return m_rows[row].card; }
    Validity validity(std::size_t row) const noexcept
    {
        return static_cast<Validity>(m_rows[row].validityAndChange & kValidityBits);
    }
    Change change(std::size_t row) const noexcept
    {
        return static_cast<Change>(m_rows[row].validityAndChange >> kChangeShift);
    }
    NumberKind kind(std::size_t row) const noexcept { return m_rows[row].kind; }
    // How the number was read (see ContactRow::context and uriExtension).
    std::string_view context(std::size_t row) const noexcept
    {
        const Row& r = m_rows[row];
        std::uint32_t start = 0;
        for (const std::uint32_t length : r.lengths)
            start += length;
        return { m_blocks[r.block].get() + r.offset + start, static_cast<std::size_t>(r.context & kContextLength) };
    }
    bool uriExtension(std::size_t row) const noexcept { return (m_rows[row].context & kUriExtension) != 0; }

    // The row as the reader made it.
    ContactRow row(std::size_t row) const;

    // Memory held beyond the texts themselves, in bytes (rows, block slack).
    std::size_t overheadBytes() const noexcept;
    std::size_t textBytes() const noexcept { return m_textBytes; }

private:
    struct Row {
        std::uint64_t card;
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t file;
        std::array<std::uint32_t, kTexts> lengths;
        std::uint8_t validityAndChange; // Validity in the low bits, Change above kChangeShift
        NumberKind kind;
        // The length of the context, stored after the other texts, and
        // kUriExtension. A context is clipped to kContextLength bytes: no
        // number is read from a text that long, clipped or not.
        std::uint16_t context;
    };
    static constexpr std::uint8_t kValidityBits = 0x0F;
    static constexpr unsigned kChangeShift = 4;
    static constexpr std::uint16_t kUriExtension = 0x8000;
    static constexpr std::uint16_t kContextLength = 0x7FFF;
    static constexpr std::size_t kBlockBytes = std::size_t { 4 } << 20;

    char* room(std::size_t bytes, std::uint32_t& block, std::uint32_t& offset);
    void add(std::uint32_t file, std::uint64_t card, const std::array<std::string_view, kTexts>& texts,
        Validity validity, NumberKind kind, std::string_view context, bool uriExtension, Change change);

    std::vector<Row> m_rows;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::size_t> m_blockSizes;
    std::size_t m_blockBytes;
    std::size_t m_used = 0; // bytes used of the last block
    std::size_t m_textBytes = 0;
};

} // namespace qv::contacts
