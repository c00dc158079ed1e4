#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/cloudkit/Operations.h"

namespace orv {

// A fetch of all the database's subscriptions that keeps them and its error for the step that
// depends on it.
class FetchSubscriptionsOperation : public ck::FetchSubscriptionsOperation {
public:
    FetchSubscriptionsOperation();

    std::map<std::string, std::shared_ptr<ck::Subscription>> subscriptionsBySubscriptionID() const;
    std::optional<fnd::Error> fetchCompletionError() const;

    // Installs the handler that fills the outcome; the constructor calls it.
    void setOpearationBlocks();

private:
    mutable std::mutex outcomeMutex_;
    std::map<std::string, std::shared_ptr<ck::Subscription>> subscriptions_;
    std::optional<fnd::Error> error_;
};

}  // namespace orv
