#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloudkit/Subscription.h"
#include "platform/foundation/Value.h"

namespace orv {

// One requested change of the database's subscriptions: those that must exist and the ids of
// those that must go, the latter deleted before anything is saved when `firstDelete` is set.
class FSModifySubscriptionsObject {
public:
    // Told the outcome of each step: subscriptions (fetched or saved), ids (not found or
    // deleted) and a dictionary (empty).
    using FinishBlock =
        std::function<void(const std::vector<std::shared_ptr<ck::Subscription>>&,
                           const std::vector<std::string>&, const fnd::Value::Dictionary&)>;

    FSModifySubscriptionsObject(
        std::optional<std::vector<std::shared_ptr<ck::Subscription>>> saveArray = std::nullopt,
        std::optional<std::vector<std::string>> deleteArray = std::nullopt);

    const std::vector<std::shared_ptr<ck::Subscription>>& saveArray() const { return saveArray_; }
    void setSaveArray(std::vector<std::shared_ptr<ck::Subscription>> subscriptions) {
        saveArray_ = std::move(subscriptions);
    }
    const std::vector<std::string>& deleteArray() const { return deleteArray_; }
    void setDeleteArray(std::vector<std::string> subscriptionIDs) {
        deleteArray_ = std::move(subscriptionIDs);
    }
    bool firstDelete() const { return firstDelete_; }
    void setFirstDelete(bool value) { firstDelete_ = value; }
    const FinishBlock& finishBlock() const { return finishBlock_; }
    void setFinishBlock(FinishBlock block) { finishBlock_ = std::move(block); }

    // Appends the other request's subscriptions and ids to this one's.
    void addModifySubscriptionsObject(const FSModifySubscriptionsObject& other);

private:
    std::vector<std::shared_ptr<ck::Subscription>> saveArray_;
    std::vector<std::string> deleteArray_;
    bool firstDelete_ = false;
    FinishBlock finishBlock_;
};

}  // namespace orv
