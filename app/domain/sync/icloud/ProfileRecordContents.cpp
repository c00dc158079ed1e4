/*
 * Unpacks a fetched profile record in two independent steps: one decodes the keyed archive held
 * under its object key, the other collects record ids from its references. Missing or wrongly
 * typed values give empty results rather than an error.
 */
#include "app/domain/sync/icloud/ProfileRecordContents.h"

#include <variant>

#include "app/core/model/UserAccount.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {

ProfileRecordContents ProfileRecordContents::read(const ck::Record& record) {
    ProfileRecordContents result;
    const ck::RecordValue* value = record.objectForKey(icloud_record::kObjectKey);
    // get_if yields null when the variant holds another type, so an absent key and a wrongly typed
    // value both end in the empty result below.
    const auto* data = value ? std::get_if<fnd::Data>(value) : nullptr;
    if (data == nullptr || data->empty()) {
        return result;
    }
    auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(*data);
    if (!unarchiver) {
        return result;
    }
    result.profile = unarchiver->decodeObject("profile").objectAs<UserAccount>();
    result.settings = unarchiver->decodeObject("settings");
    return result;
}

std::vector<ck::RecordID> ProfileRecordContents::fileRecordIDs(const ck::Record& record) {
    std::vector<ck::RecordID> ids;
    const ck::RecordValue* value = record.objectForKey(icloud_record::kBaseDataKey);
    if (const auto* references = value ? std::get_if<std::vector<ck::Reference>>(value) : nullptr) {
        for (const auto& reference : *references) {
            // Duplicates are kept: references to A, B, A give the ids A, B, A.
            ids.push_back(reference.recordID());
        }
    } else if (const auto* reference = value ? std::get_if<ck::Reference>(value) : nullptr) {
        ids.push_back(reference->recordID());
    }
    return ids;
}

}  // namespace orv
