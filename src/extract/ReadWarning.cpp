#include "extract/ReadWarning.h"

#include <algorithm>

namespace qv {

namespace {

bool oncePerFile(WarningKind kind)
{
    switch (kind) {
    case WarningKind::UnknownCharset:
    case WarningKind::LineTooLong:
    case WarningKind::CardTooBig:
    case WarningKind::TooDeep:
        return true;
    case WarningKind::Other:
    case WarningKind::NoCard:
    case WarningKind::CutOff:
    case WarningKind::NeverClosed:
        break;
    }
    return false;
}

} // namespace

std::optional<ReadWarning> PieceWarnings::take(ReadWarning warning, std::uint64_t cardsBefore)
{
    // A piece may start at a line that only looks like a card start: the
    // file has no card only when no piece before held one.
    if (warning.kind == WarningKind::NoCard && cardsBefore > 0)
        return std::nullopt;
    if (oncePerFile(warning.kind)) {
        if (std::find(m_kindsSeen.begin(), m_kindsSeen.end(), warning.kind) != m_kindsSeen.end())
            return std::nullopt;
        m_kindsSeen.push_back(warning.kind);
    }
    if (warning.card != 0)
        warning.card += cardsBefore;
    return warning;
}

} // namespace qv
