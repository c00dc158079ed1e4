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
    // The question and its answer in one place, so the block holds two pointers and needs no
    // allocation of its own: a look-up runs for every loaded transaction.
    struct Lookup {
        const std::string& bankCode;
        std::optional<std::string> answer;
    } lookup{*bankCode, std::nullopt};
    synchronizeDispatchQueue_->sync([this, &lookup] {
        if (const auto found = connectionIds_->find(lookup.bankCode); found != connectionIds_->end()) {
            lookup.answer = found->second;
            return;
        }
        const auto session = ovcAuth_ ? ovcAuth_ : CloudAccountSession::shared();
        const std::string userId = session ? session->userId().value_or("") : std::string();
        lookup.answer = loginsDataManager_->connectionId(lookup.bankCode, profilePrimaryKey_, userId);
        if (lookup.answer) {
            // Queued behind this block: a synchronous change from inside the queue could never run.
            updateConnectionId(lookup.bankCode, lookup.answer);
        }
    });
    return std::move(lookup.answer);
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
