#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/saltedge/loading/ConnectionStage.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeConnectionObserverDelegate.h"

namespace orv {

class OBBankProviderProtocol;

// Follows a connection the provider is still gathering: fetches it, five seconds (on
// fnd::Clock) after each answer, reports each new stage once, and ends with exactly one report:
// finished at "finish", or an error (a partial attempt, an interactive stage, an unreadable
// stage, the provider's own error, a stop, or 30 minutes without an ending).
class OBSaltedgeConnectionObserver : public OBConnectionDelegate,
                                     public std::enable_shared_from_this<OBSaltedgeConnectionObserver> {
public:
    static constexpr double kFetchInterval = 5;
    // How long an observation may last; a connection still working then is given up.
    static constexpr double kObservationLimit = 30 * 60;

    OBSaltedgeConnectionObserver(std::string connectionId, std::shared_ptr<OBBankProviderProtocol> provider,
                                 const std::shared_ptr<OBSaltedgeConnectionObserverDelegate>& delegate);

    const std::string& connectionId() const { return connectionId_; }
    const std::shared_ptr<OBBankProviderProtocol>& provider() const { return provider_; }
    std::shared_ptr<OBSaltedgeConnectionObserverDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<OBSaltedgeConnectionObserverDelegate>& delegate) { delegate_ = delegate; }
    std::optional<ConnectionStage> savedLastConnectionStage() const;
    bool isCancelled() const { return isCancelled_.load(); }
    void setIsCancelled(bool cancelled) { isCancelled_.store(cancelled); }

    // One fetch; the owner calls it once to start, the observer schedules the others.
    void fetchConnection();
    // Ends the observation at its next answer or step, with `operationsCancelled`.
    void stop();

    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override;
    void failedCreateConnectionWithError(const fnd::Error& error) override;

private:
    void successCreateConnection(const std::shared_ptr<OVAPIOnlineBankingConnection>& connection);
    void failedCreateConnection(const fnd::Error& error);
    void scheduleNextFetch();
    bool pastLimit() const;
    // True for the first ending only.
    bool claimEnding() { return !ended_.exchange(true); }

    std::string connectionId_;
    std::shared_ptr<OBBankProviderProtocol> provider_;
    std::weak_ptr<OBSaltedgeConnectionObserverDelegate> delegate_;
    mutable std::mutex mutex_;
    std::optional<ConnectionStage> savedLastConnectionStage_;
    std::optional<double> startedAt_;
    std::atomic<bool> isCancelled_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace orv
