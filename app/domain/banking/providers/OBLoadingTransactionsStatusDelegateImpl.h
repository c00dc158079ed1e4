#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

class OBErrorStorage;
class OVAnalyticSystemConnectOnlineBankingDataSource;

// The application's one status delegate: shows a load's status on the account, keeps the
// account's last error, reloads the accounts screens once 200 ms after the first ended load
// (later ends fold into that reload), gives an unowned online account to the signed-in user
// and tells the connect funnel of ended loads.
//
// Status changes arrive on any thread and are handled on the caller's; the test-and-set of the
// pending reload is exclusive on "OBStatusQueue"; the reload itself runs on the main queue.
class OBLoadingTransactionsStatusDelegateImpl : public OBLoadTransactionsStatusDelegate {
public:
    static constexpr double kReloadDelay = 0.2;

    explicit OBLoadingTransactionsStatusDelegateImpl(std::shared_ptr<OBErrorStorage> errorStorage);

    void loadingStatusChangedWithBalance(const std::shared_ptr<Balance>& balance,
                                         OBLoadTransactionsStatus status,
                                         const std::optional<fnd::Error>& error) override;

    const std::shared_ptr<OBErrorStorage>& errorStorage() const { return errorStorage_; }
    // Set by the screens that connect accounts; kept weakly.
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analyticsConnectOnlineBankingDataSource() const;
    void setAnalyticsConnectOnlineBankingDataSource(
        const std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource>& source);
    // A reload of the accounts is scheduled.
    bool isUpdateDelayed() const;

private:
    void scheduleReload();
    void claimOwnerIfNeeded(const std::shared_ptr<Balance>& balance,
                            const std::optional<fnd::Error>& error);

    std::shared_ptr<OBErrorStorage> errorStorage_;
    std::shared_ptr<fnd::DispatchQueue> updateQueue_;
    // Read and written on updateQueue_ only; shared with a scheduled reload, which may run after
    // this object is gone.
    struct ReloadState {
        bool isUpdateDelayed = false;
    };
    std::shared_ptr<ReloadState> reload_ = std::make_shared<ReloadState>();
    mutable std::mutex analyticsMutex_;
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analyticsSource_;
};

}  // namespace orv
