/*
 * Keeps rows as fixed Row records whose six texts and clipped context lie back to back in one run
 * of a char block. room hands out space from the last block and starts a new block when too little
 * is left; add records the lengths and copies the bytes. The header's accessors find each text by
 * summing the lengths before it. Rows come in from a ContactRow, from another store by copying, or
 * by absorb, which moves the blocks and renumbers their indexes. clear releases everything.
 */
#include "contacts/ContactStore.h"

#include <algorithm>
#include <cstring>

namespace qv::contacts {

namespace {

ContactStore::Validity validityOf(std::string_view valid)
{
    // Any string other than "yes" or "no", the empty one included, reads as None.
    return valid == "yes" ? ContactStore::Validity::Yes
        : valid == "no"   ? ContactStore::Validity::No
                          : ContactStore::Validity::None;
}

} // namespace

char* ContactStore::room(std::size_t bytes, std::uint32_t& block, std::uint32_t& offset)
{
    // Space left in the old block is abandoned, and blocks are never reallocated, so texts already
    // stored keep their addresses until clear. Example: with 4 MiB blocks and 10 bytes left, a
    // 30-byte row gets a new 4 MiB block, and a 5 MiB row gets a block of exactly 5 MiB.
    if (m_blocks.empty() || m_blockSizes.back() - m_used < bytes) {
        const std::size_t size = std::max(bytes, m_blockBytes);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_blockSizes.push_back(size);
        m_used = 0;
    }
    block = static_cast<std::uint32_t>(m_blocks.size() - 1);
    offset = static_cast<std::uint32_t>(m_used);
    char* at = m_blocks.back().get() + m_used;
    m_used += bytes;
    return at;
}

void ContactStore::add(std::uint32_t file, std::uint64_t card, const std::array<std::string_view, kTexts>& texts,
    Validity validity, NumberKind kind, std::string_view context, bool uriExtension, Change change)
{
    // The context is clipped so that its length fits the low 15 bits of flags; the top bit carries
    // the URI-extension flag.
    context = context.substr(0, kContextLength);
    const auto flags = static_cast<std::uint16_t>(context.size() | (uriExtension ? kUriExtension : 0U));
    // Validity takes the low four bits and Change the bits above kChangeShift.
    const auto both
        = static_cast<std::uint8_t>(static_cast<unsigned>(validity) | static_cast<unsigned>(change) << kChangeShift);
    Row r { card, 0, 0, file, {}, both, kind, flags };
    std::size_t bytes = context.size();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A kept line is at most a few megabytes: a length always fits.
        r.lengths[i] = static_cast<std::uint32_t>(texts[i].size());
        bytes += texts[i].size();
    }
    char* at = room(bytes, r.block, r.offset);
    for (const std::string_view t : texts) {
        // Empty texts are skipped, and the context is copied after the six texts, where context(i)
        // looks for it.
        if (!t.empty())
            std::memcpy(at, t.data(), t.size());
        at += t.size();
    }
    if (!context.empty())
        std::memcpy(at, context.data(), context.size());
    m_textBytes += bytes;
    m_rows.push_back(r);
}

void ContactStore::append(std::uint32_t file, const ContactRow& row, Change change)
{
    add(file, row.card, { row.name, row.type, row.label, row.number, row.e164, row.extension }, validityOf(row.valid),
        row.kind, row.context, row.uriExtension, change);
}

void ContactStore::append(const ContactStore& other, std::uint32_t fileBase)
{
    for (std::size_t i = 0; i < other.size(); ++i) {
        add(fileBase + other.file(i), other.card(i),
            { other.text(i, Name), other.text(i, Type), other.text(i, Label), other.text(i, Number),
                other.text(i, E164), other.text(i, Extension) },
            other.validity(i), other.kind(i), other.context(i), other.uriExtension(i), other.change(i));
    }
}

void ContactStore::absorb(ContactStore&& other)
{
    if (other.m_rows.empty())
        return;
    // Absorbed rows keep their offsets, but their block numbers shift by the number of blocks
    // already held.
    const auto blockBase = static_cast<std::uint32_t>(m_blocks.size());
    const std::size_t first = m_rows.size();
    m_rows.insert(m_rows.end(), other.m_rows.begin(), other.m_rows.end());
    for (std::size_t i = first; i < m_rows.size(); ++i)
        m_rows[i].block += blockBase;
    for (std::size_t b = 0; b < other.m_blocks.size(); ++b) {
        m_blocks.push_back(std::move(other.m_blocks[b]));
        m_blockSizes.push_back(other.m_blockSizes[b]);
    }
    // The last block is now the other store's last block, so the bytes used come from that store.
    m_used = other.m_used;
    m_textBytes += other.m_textBytes;
    other.clear();
}

void ContactStore::clear()
{
    // Swapped with empty vectors, their room goes too (assigning {} keeps it).
    std::vector<Row>().swap(m_rows);
    std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
    std::vector<std::size_t>().swap(m_blockSizes);
    m_used = 0;
    m_textBytes = 0;
}

ContactRow ContactStore::row(std::size_t i) const
{
    // region is not stored, so it comes back empty.
    ContactRow r;
    r.card = card(i);
    r.name = text(i, Name);
    r.type = text(i, Type);
    r.label = text(i, Label);
    r.number = text(i, Number);
    r.e164 = text(i, E164);
    r.extension = text(i, Extension);
    const Validity v = validity(i);
    r.valid = v == Validity::Yes ? "yes" : v == Validity::No ? "no" : "";
    r.kind = kind(i);
    r.context = context(i);
    r.uriExtension = uriExtension(i);
    return r;
}

std::size_t ContactStore::overheadBytes() const noexcept
{
    std::size_t blocks = 0;
    for (const std::size_t s : m_blockSizes)
        blocks += s;
    // Adds the rows' capacity, the unused bytes of every block, and one pointer and one size entry
    // per slot of block capacity.
    return m_rows.capacity() * sizeof(Row) + (blocks - m_textBytes)
        + m_blocks.capacity() * (sizeof(std::unique_ptr<char[]>) + sizeof(std::size_t));
}

} // namespace qv::contacts
