#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "app/domain/privacy/analytics/AnalyticsAccountSession.h"
#include "app/domain/privacy/analytics/OBAnalyticsDataProtocol.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"
#include "platform/foundation/Error.h"

namespace orv {

class Balance;

// Type 5: one attempt to connect a bank, from the first tap to the end of the first loads,
// each step an event with the same attributes ("Source", "OrvaneAccount", "Platform",
// "OnlineBanking", "Version", "Action"). It has no endpoint attributes. The flow marks it
// `needsDeallocate` before its last event; the manager releases it after passing that on.
class OVAnalyticSystemConnectOnlineBankingDataSource : public OVAnalyticSystemDataSource {
public:
    OVAnalyticSystemConnectOnlineBankingDataSource(std::shared_ptr<OBAnalyticsDataProtocol> data,
                                                   std::shared_ptr<AnalyticsAccountSession> auth);
    ~OVAnalyticSystemConnectOnlineBankingDataSource() override;

    int64_t type() const override { return 5; }
    std::vector<std::string> supportedKeys() const override;
    std::optional<std::string> attributeForEvent(const std::string& event,
                                                 const std::string& key) override;

    void startSetupWithSource(uint64_t source);
    void searchBankCompleteWithResult(uint64_t result);
    void orvaneAccountRequiredWithType(uint64_t type);
    void trustedProviderWithActionType(uint64_t type);
    void bankAuthWithActionType(uint64_t type);
    void selectBankAccountWithActionType(uint64_t type,
                                         std::vector<std::shared_ptr<Balance>> createdBalances);
    void completedWithActionType(uint64_t type);
    // The first load of an account ended (with `error` when it failed).
    void updateLoadingTransactionsStatusForBalance(const std::shared_ptr<Balance>& balance,
                                                   const std::optional<fnd::Error>& error);

    const std::vector<std::string>& baseAttributes() const { return baseAttributes_; }
    std::vector<std::shared_ptr<Balance>> createdBalances() const;
    bool loadingFailed() const;

private:
    // Sets `action` (none leaves it out) and reports `event`.
    void report(const std::string& event, std::optional<std::string> action);

    std::shared_ptr<OBAnalyticsDataProtocol> obAnalyticsData_;
    std::shared_ptr<AnalyticsAccountSession> ovcAuth_;
    const std::vector<std::string> baseAttributes_;
    const std::string version_ = "A";
    std::string platform_;
    mutable std::mutex mutex_;
    std::string source_;
    std::string orvaneAccountState_;
    std::string onlineBankingState_;
    std::optional<std::string> action_;
    std::vector<std::shared_ptr<Balance>> createdBalances_;
    bool loadingFailed_ = false;
};

}  // namespace orv
