#pragma once

#include <array>
#include <phonenumbers/phonemetadata.pb.h>
#include <vector>

namespace qv::contacts {

// libphonenumber's compiled-in metadata, read once for the whole process;
// empty when the library does not offer it (or the build leaves it alone).
struct PhoneMetadataIndex {
    using Metadata = i18n::phonenumbers::PhoneMetadata;

    i18n::phonenumbers::PhoneMetadataCollection collection; // empty when it could not be read
    // Each calling code's regions ("001" for a non-geographical code) in the
    // order libphonenumber tries them: the main country for the code first,
    // then the others as the metadata lists them.
    std::array<std::vector<const Metadata*>, 1000> byCode;
};

const PhoneMetadataIndex& phoneMetadata();

} // namespace qv::contacts
