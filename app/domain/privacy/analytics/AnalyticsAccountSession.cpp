/*
 * Adapts the cloud engine's session to the narrow view analytics reads. Each question fetches the
 * session anew and answers signed out, or no id, when there is none; the remaining answers stay
 * the defaults of the base class.
 */
#include "app/domain/privacy/analytics/AnalyticsAccountSession.h"

#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv {

namespace analytics_session_detail {

class CloudSessionForAnalytics : public AnalyticsAccountSession {
public:
    explicit CloudSessionForAnalytics(std::shared_ptr<CloudAccountSession> session)
        : session_(std::move(session)) {}
    bool isLoggedIn() const override {
        const auto session = current();
        return session && session->isLoggedIn();
    }
    std::optional<std::string> cognitoUserId() const override {
        // Held in a local so that the check and the id come from the same session, even if another
        // is registered in between.
        const auto session = current();
        return session && session->isLoggedIn() ? session->userId() : std::nullopt;
    }

private:
    // The given session, else the one registered when asked.
    std::shared_ptr<CloudAccountSession> current() const {
        return session_ ? session_ : CloudAccountSession::shared();
    }

    std::shared_ptr<CloudAccountSession> session_;
};

}  // namespace analytics_session_detail

std::shared_ptr<AnalyticsAccountSession> AnalyticsAccountSession::overCloudAccountSession(
    std::shared_ptr<CloudAccountSession> session) {
    return std::make_shared<analytics_session_detail::CloudSessionForAnalytics>(std::move(session));
}

}  // namespace orv
