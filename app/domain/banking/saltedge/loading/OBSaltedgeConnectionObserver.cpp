/*
 * Polls a bank connection until it reaches an ending. Each fetch passes the observer to the
 * provider as delegate; the answer returns through the two overrides, and successCreateConnection
 * then reports a new stage, ends the observation or schedules another fetch. Endings may come from
 * an answer, a delayed step or the provider's error, and claimEnding lets only the first through.
 * The mutex guards the saved stage and the start time, and is released before the provider or the
 * listener is called.
 */
#include "app/domain/banking/saltedge/loading/OBSaltedgeConnectionObserver.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeAttempt.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeStage.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

constexpr const char* kPrefix = "SaltedgeConnectionObserver: ";

fnd::Error observerError(OBPartnersProviderError::Case errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

}  // namespace

OBSaltedgeConnectionObserver::OBSaltedgeConnectionObserver(
    std::string connectionId, std::shared_ptr<OBBankProviderProtocol> provider,
    const std::shared_ptr<OBSaltedgeConnectionObserverDelegate>& delegate)
    : connectionId_(std::move(connectionId)), provider_(std::move(provider)), delegate_(delegate) {}

std::optional<ConnectionStage> OBSaltedgeConnectionObserver::savedLastConnectionStage() const {
    std::lock_guard lock(mutex_);
    return savedLastConnectionStage_;
}

// False until the first fetch has set the start time. The limit itself counts as past: at exactly
// 1800 seconds this is true.
bool OBSaltedgeConnectionObserver::pastLimit() const {
    std::lock_guard lock(mutex_);
    return startedAt_ && fnd::Clock::current()->monotonicSeconds() - *startedAt_ >= kObservationLimit;
}

void OBSaltedgeConnectionObserver::fetchConnection() {
    {
        std::lock_guard lock(mutex_);
        // Every later fetch comes through here too, so the start is set only once; otherwise each
        // poll would restart the 30 minutes and the limit would never be reached.
        if (!startedAt_) {
            startedAt_ = fnd::Clock::current()->monotonicSeconds();
        }
    }
    OVLogServiceFacade::obLogInfoWithMethodName("fetchConnection()", __LINE__,
                                                kPrefix + ("Try fetch connection with id: " + connectionId_));
    // shared_from_this throws unless a shared_ptr owns the observer. The provider may answer
    // within this call, and the answer locks the same mutex, which is why the block above has
    // already released it.
    if (provider_) {
        provider_->fetchConnection(connectionId_, shared_from_this(), 0);
    }
}

void OBSaltedgeConnectionObserver::stop() {
    OVLogServiceFacade::obLogWarnWithMethodName("stop()", __LINE__,
                                                kPrefix + ("Shedule cancel observe connection: " + connectionId_));
    // Only sets the flag; it neither interrupts a fetch under way nor reports anything. The next
    // answer or delayed step sees the flag and ends the observation.
    isCancelled_.store(true);
}

void OBSaltedgeConnectionObserver::successCreateConnectionWithConnection(
    const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) {
    successCreateConnection(connection);
}

void OBSaltedgeConnectionObserver::failedCreateConnectionWithError(const fnd::Error& error) {
    failedCreateConnection(error);
}

void OBSaltedgeConnectionObserver::successCreateConnection(
    const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) {
    constexpr const char* kMethod = "successCreateConnection(connection:)";
    // Checked before the stage is read, so after a stop even an answer at "finish" ends as
    // operationsCancelled and reports no stage.
    if (isCancelled_.load()) {
        OVLogServiceFacade::obLogWarnWithMethodName(kMethod, __LINE__,
                                                    kPrefix + ("Stop observe connection: " + connectionId_));
        failedCreateConnection(observerError(OBPartnersProviderError::Case::operationsCancelled));
        return;
    }
    // Each link may be absent: the connection, its Salt Edge record, the attempt, the last stage
    // or its name. A gap anywhere, or a name that is not a known stage, leaves the stage empty.
    const auto saltedge =
        connection ? std::dynamic_pointer_cast<OVSaltedgeConnection>(connection->saltedgeConnection) : nullptr;
    const auto attempt = saltedge ? saltedge->lastAttempt() : nullptr;
    const auto lastStage = attempt ? attempt->lastStage() : nullptr;
    const auto stage = lastStage && lastStage->name() ? connectionStageWithRawValue(*lastStage->name()) : std::nullopt;
    // An unreadable stage ends the observation at once instead of being polled again, and the
    // saved stage keeps its last readable value.
    if (!stage) {
        if (claimEnding()) {
            if (const auto listener = delegate()) {
                listener->connectionError(*this, connectionId_,
                                          OBPartnersProviderError::unknown("Can't get connection stage!").error());
            }
        }
        return;
    }
    bool changed = false;
    {
        // The comparison and the update happen under one lock, while the listener is called after
        // it, so it can ask for savedLastConnectionStage() without a deadlock. Answers of start,
        // fetch_accounts, fetch_accounts, finish give three reports.
        std::lock_guard lock(mutex_);
        changed = savedLastConnectionStage_ != stage;
        savedLastConnectionStage_ = stage;
    }
    if (changed) {
        OVLogServiceFacade::obLogInfoWithMethodName(
            kMethod, __LINE__,
            kPrefix + ("Connection with id " + connectionId_ + " state changed: " + rawValue(*stage)));
        if (const auto listener = delegate()) {
            listener->connectionStageChanged(*this, connection, *stage);
        }
    }
    if (*stage == ConnectionStage::finish) {
        // A missing partial value counts as 0, a complete fetch. The listener has already heard
        // the finish stage by now, so a partial attempt gives that stage followed by an error.
        if (attempt->partial().value_or(0) != 0) {
            OVLogServiceFacade::obLogWarnWithMethodName(
                kMethod, __LINE__, kPrefix + ("Connection with id " + connectionId_ + " is partial fetch!"));
            failedCreateConnection(observerError(OBPartnersProviderError::Case::partialFetchConnection));
            return;
        }
        if (!claimEnding()) {
            return;
        }
        // The provider lets go of its delegate before the listener is told, so a delegate that the
        // listener sets from its callback is not cleared again.
        if (provider_) {
            provider_->setConnectionDelegate(nullptr);
        }
        if (const auto listener = delegate()) {
            listener->connectionFinished(*this, connection);
        }
        return;
    }
    if (*stage == ConnectionStage::interactive) {
        failedCreateConnection(observerError(OBPartnersProviderError::Case::interactiveStageRequired));
        return;
    }
    // Tested after the finish stage, so a connection that finishes in a late answer still counts
    // as finished.
    if (pastLimit()) {
        failedCreateConnection(observerError(OBPartnersProviderError::Case::connectionDoesNotReceived));
        return;
    }
    scheduleNextFetch();
}

void OBSaltedgeConnectionObserver::scheduleNextFetch() {
    // The delayed step holds only a weak reference, so waiting does not keep the observer alive.
    // If its owner drops it meanwhile, the polling stops without a report.
    const std::weak_ptr<OBSaltedgeConnectionObserver> weak = weak_from_this();
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated).asyncAfter(kFetchInterval, [weak] {
        const auto observer = weak.lock();
        if (!observer) {
            return;
        }
        // Both the stop flag and the limit are tested again because either can change during the
        // five-second wait; ending here saves one more fetch.
        if (observer->isCancelled()) {
            OVLogServiceFacade::obLogWarnWithMethodName("successCreateConnection(connection:)", __LINE__,
                                                        std::string(kPrefix) + "Stop observe connection");
            observer->failedCreateConnection(observerError(OBPartnersProviderError::Case::operationsCancelled));
            return;
        }
        if (observer->pastLimit()) {
            observer->failedCreateConnection(observerError(OBPartnersProviderError::Case::connectionDoesNotReceived));
            return;
        }
        observer->fetchConnection();
    });
}

void OBSaltedgeConnectionObserver::failedCreateConnection(const fnd::Error& error) {
    // Provider errors, stops, the limit, partial fetches and interactive stages all meet here.
    // Whichever arrives after an ending is dropped before it can log, clear the provider's
    // delegate or reach the listener.
    if (!claimEnding()) {
        return;
    }
    OVLogServiceFacade::obLogWarnWithMethodName(
        "failedCreateConnection(error:)", __LINE__,
        kPrefix + ("Connection with id " + connectionId_ + " failed with error: " + error.localizedDescription()));
    if (provider_) {
        provider_->setConnectionDelegate(nullptr);
    }
    if (const auto listener = delegate()) {
        listener->connectionError(*this, connectionId_, error);
    }
}

}  // namespace orv
