/*
 * Holds a requested change of subscriptions and lets several requests be gathered into one.
 */
#include "app/domain/sync/icloud/FSModifySubscriptionsObject.h"

namespace orv {

FSModifySubscriptionsObject::FSModifySubscriptionsObject(
    std::optional<std::vector<std::shared_ptr<ck::Subscription>>> saveArray,
    std::optional<std::vector<std::string>> deleteArray)
    : saveArray_(saveArray.value_or(std::vector<std::shared_ptr<ck::Subscription>>{})),
      deleteArray_(deleteArray.value_or(std::vector<std::string>{})) {}

void FSModifySubscriptionsObject::addModifySubscriptionsObject(
    const FSModifySubscriptionsObject& other) {
    // Copied first: the other request may be this one.
    const auto saves = other.saveArray_;
    const auto deletes = other.deleteArray_;
    // Entries already listed are not looked for, so duplicates stay. The other request's
    // `firstDelete` and finish block are not taken over; this one keeps its own.
    saveArray_.insert(saveArray_.end(), saves.begin(), saves.end());
    deleteArray_.insert(deleteArray_.end(), deletes.begin(), deletes.end());
}

}  // namespace orv
