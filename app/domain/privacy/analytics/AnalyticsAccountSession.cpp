#include "app/domain/privacy/analytics/AnalyticsAccountSession.h"

#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv {

namespace analytics_session_detail {

class CloudSessionForAnalytics : public AnalyticsAccountSession {
public:
    explicit CloudSessionForAnalytics(std::shared_ptr<CloudAccountSession> session)
        : session_(std::move(session)) {}
    bool isLoggedIn() const override { return session_ && session_->isLoggedIn(); }
    std::optional<std::string> cognitoUserId() const override {
        return isLoggedIn() ? session_->userId() : std::nullopt;
    }

private:
    std::shared_ptr<CloudAccountSession> session_;
};

}  // namespace analytics_session_detail

std::shared_ptr<AnalyticsAccountSession> AnalyticsAccountSession::overCloudAccountSession(
    std::shared_ptr<CloudAccountSession> session) {
    return std::make_shared<analytics_session_detail::CloudSessionForAnalytics>(std::move(session));
}

}  // namespace orv
