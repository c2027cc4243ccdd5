#include "contacts/PhoneMetadata.h"

#if QUORVANE_PHONE_FASTPATH
namespace i18n::phonenumbers {
// The library's compiled-in metadata (serialised PhoneMetadataCollection); the
// library exports these without installing their header, and newer releases
// no longer have them: the build tries them first (src/contacts/CMakeLists.txt).
int metadata_size();
const void* metadata_get();
} // namespace i18n::phonenumbers
#endif

namespace qv::contacts {

const PhoneMetadataIndex& phoneMetadata()
{
    static const PhoneMetadataIndex instance = [] {
        PhoneMetadataIndex index;
#if QUORVANE_PHONE_FASTPATH
        if (!index.collection.ParseFromArray(i18n::phonenumbers::metadata_get(), i18n::phonenumbers::metadata_size())) {
            index.collection.Clear();
            return index;
        }
#endif
        for (const PhoneMetadataIndex::Metadata& m : index.collection.metadata()) {
            const auto code = static_cast<std::size_t>(m.country_code());
            if (code == 0 || code >= index.byCode.size() || m.id() == "ZZ")
                continue;
            std::vector<const PhoneMetadataIndex::Metadata*>& regions = index.byCode[code];
            if (m.main_country_for_code())
                regions.insert(regions.begin(), &m);
            else
                regions.push_back(&m);
        }
        return index;
    }();
    return instance;
}

} // namespace qv::contacts
