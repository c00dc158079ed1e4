/*
 * Registers the maker-side user id under the key "KestrixUserId" and uses that same text for the
 * JSON mapping and the default mapping, so a rename has to reach every one of them.
 */
#include "app/domain/sync/cloud/store/OVCUserLogin.h"

namespace orv {

ORV_CLASS(OVCUserLogin, fnd::Object) {
    p.add("KestrixUserId", &OVCUserLogin::kestrixUserId_);
}

OVObjectMapping OVCUserLogin::jsonObjectMapping() const {
    return OVObjectMapping::mappingForClass(&registerClassInfo(), [](OVObjectMapping& mapping) {
        mapping.mapKeyPath("KestrixUserId", "KestrixUserId");
    });
}

std::shared_ptr<OVMapping> OVCUserLogin::defaultMapping() const {
    auto mapping = OVMapping::mappingWithObjectClass(&registerClassInfo());
    mapping->addAttributeWithProperty("KestrixUserId", "KestrixUserId");
    return mapping;
}

}  // namespace orv
