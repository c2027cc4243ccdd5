#pragma once

#include "contacts/ContactFileReader.h"
#include "extract/ReadWarning.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace qv::test {

// Reads the file at path as a run with several jobs reads it, cut into pieces
// of pieceBytes, but one piece after another on this thread and only the
// pieces whose readings count; hands the rows over with their card numbers
// counted from the file's start, as a whole reading gives them; the same for
// the warnings.
inline void readFileInPieces(contacts::ContactFileReader& reader, const std::string& path, std::uint64_t pieceBytes,
    const contacts::ContactFileReader::RowHandler& onRow,
    const contacts::ContactFileReader::WarningHandler& onWarning = {})
{
    struct stat st { };
    const std::uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    FilePiece plan;
    plan.pieceBytes = pieceBytes;
    plan.count = static_cast<std::size_t>(std::max<std::uint64_t>(1, (size + pieceBytes - 1) / pieceBytes));
    contacts::SharedFileDecision decision;
    std::uint64_t base = 0;
    contacts::ContactRow moved;
    PieceWarnings warnings;
    std::vector<ReadWarning> told;
    for (std::size_t i = 0; i < plan.count;) {
        plan.index = i;
        const auto result = reader.readPiece(
            path, plan, decision,
            [&](const contacts::ContactRow& row) {
                moved = row;
                moved.card += base;
                onRow(moved);
            },
            [&](const ReadWarning& warning) {
                if (std::optional<ReadWarning> kept = warnings.take(warning, base))
                    told.push_back(std::move(*kept));
            });
        base += result.cards;
        i = result.next;
    }
    if (onWarning) {
        for (const ReadWarning& warning : told)
            onWarning(warning);
    }
}

} // namespace qv::test
