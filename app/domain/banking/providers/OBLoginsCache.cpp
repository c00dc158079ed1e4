#include "app/domain/banking/providers/OBLoginsCache.h"

#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv {

OBLoginsCache::OBLoginsCache(std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                             std::shared_ptr<CloudAccountSession> ovcAuth,
                             std::string profilePrimaryKey)
    : loginsDataManager_(std::move(loginsDataManager)),
      ovcAuth_(std::move(ovcAuth)),
      profilePrimaryKey_(std::move(profilePrimaryKey)),
      synchronizeDispatchQueue_(fnd::DispatchQueue::makeSerial(kQueueLabel)) {}

std::optional<std::string> OBLoginsCache::connectionId(const std::optional<std::string>& bankCode) {
    if (!bankCode) {
        return std::nullopt;
    }
    std::optional<std::string> answer;
    synchronizeDispatchQueue_->sync([&] {
        if (const auto found = connectionIds_->find(*bankCode); found != connectionIds_->end()) {
            answer = found->second;
            return;
        }
        const auto session = ovcAuth_ ? ovcAuth_ : CloudAccountSession::shared();
        const std::string userId = session ? session->userId().value_or("") : std::string();
        answer = loginsDataManager_->connectionId(*bankCode, profilePrimaryKey_, userId);
        if (answer) {
            // Queued behind this block: a synchronous change from inside the queue could never run.
            updateConnectionId(bankCode, answer);
        }
    });
    return answer;
}

void OBLoginsCache::updateConnectionId(const std::optional<std::string>& bankCode,
                                       const std::optional<std::string>& connectionId) {
    if (!bankCode) {
        return;
    }
    synchronizeDispatchQueue_->async([ids = connectionIds_, code = *bankCode, connectionId] {
        if (connectionId) {
            (*ids)[code] = *connectionId;
        } else {
            ids->erase(code);
        }
    });
}

}  // namespace orv
