#pragma once

#include <atomic>

#include "app/domain/banking/providers/OBConnectionListService.h"

namespace orv {

// A connection-list service without network: after 2 s of the run loop's clock, on the main
// queue, an empty list and a successful delete, or (switched to failing) the invalid-parameter
// error "serviceProviderId" for both. Nothing in the application makes one.
class OBTestServiceProvider : public OBConnectionListService {
public:
    static constexpr double kAnswerDelay = 2.0;

    std::string serviceProviderId() const override { return "FailedServiceProvider"; }
    void connectionListWithCompletionHandler(ListCompletion completion) override;
    void deleteConnectionWithId(const std::string& connectionId, DeleteCompletion completion) override;

    bool isFailed() const { return failed_.load(); }
    void setFailed(bool failed) { failed_.store(failed); }

private:
    std::atomic<bool> failed_{false};
};

}  // namespace orv
