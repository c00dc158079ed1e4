/*
 * Declares the callbacks by which a connection observer tells its listener about progress and
 * outcome. Reaching the finish stage is first reported as a stage change, then as an ending. Calls
 * can arrive on a background queue, because the observer's delayed steps run on one.
 */
#pragma once

#include <memory>
#include <string>

#include "app/domain/banking/saltedge/loading/ConnectionStage.h"
#include "platform/foundation/Error.h"

namespace orv {

class OBSaltedgeConnectionObserver;
class OVAPIOnlineBankingConnection;

// Hears an observed connection: each new stage, then exactly one ending.
class OBSaltedgeConnectionObserverDelegate {
public:
    virtual ~OBSaltedgeConnectionObserverDelegate() = default;
    virtual void connectionStageChanged(OBSaltedgeConnectionObserver& observer,
                                        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection,
                                        ConnectionStage stage) = 0;
    virtual void connectionFinished(OBSaltedgeConnectionObserver& observer,
                                    const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) = 0;
    // Carries the id instead of a connection, since a failure may come without one.
    virtual void connectionError(OBSaltedgeConnectionObserver& observer, const std::string& connectionId,
                                 const fnd::Error& error) = 0;
};

}  // namespace orv
