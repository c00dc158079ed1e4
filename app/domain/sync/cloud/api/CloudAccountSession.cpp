/*
 * Holds the process's one registered session behind a mutex, both made on first use, so static
 * initialisation order does not matter.
 */
#include "app/domain/sync/cloud/api/CloudAccountSession.h"

#include <mutex>

namespace orv {

namespace cloud_account_session_detail {

std::mutex& mutex() {
    static std::mutex shared;
    return shared;
}

std::shared_ptr<CloudAccountSession>& registered() {
    static std::shared_ptr<CloudAccountSession> session;
    return session;
}

}  // namespace cloud_account_session_detail

void CloudAccountSession::setShared(std::shared_ptr<CloudAccountSession> session) {
    std::lock_guard lock(cloud_account_session_detail::mutex());
    cloud_account_session_detail::registered() = std::move(session);
}

std::shared_ptr<CloudAccountSession> CloudAccountSession::shared() {
    std::lock_guard lock(cloud_account_session_detail::mutex());
    // Returned by copy under the lock, so a session the caller holds survives a later setShared.
    return cloud_account_session_detail::registered();
}

}  // namespace orv
