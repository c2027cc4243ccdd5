#include "rewrite/NumberDecision.h"

namespace qv::rewrite {

std::string_view statusName(Status status)
{
    switch (status) {
    case Status::Changed:
        return "changed";
    case Status::International:
        return "international";
    case Status::Invalid:
        return "invalid";
    case Status::Ambiguous:
        return "ambiguous";
    case Status::Special:
        return "special";
    case Status::Empty:
        return "empty";
    }
    return {};
}

std::string_view sourceName(RegionSource source)
{
    switch (source) {
    case RegionSource::None:
        return "";
    case RegionSource::Written:
        return "written";
    case RegionSource::Chosen:
        return "chosen";
    case RegionSource::Address:
        return "address";
    case RegionSource::CardNumbers:
        return "card-numbers";
    case RegionSource::Default:
        return "default";
    }
    return {};
}

} // namespace qv::rewrite
