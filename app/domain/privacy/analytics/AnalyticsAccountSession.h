#pragma once

#include <memory>
#include <optional>
#include <string>

namespace orv {

class CloudAccountSession;

// What analytics needs of the account session: whether a user is signed in, the user's Cognito
// id (the endpoint's user and the e-mail endpoint's id), e-mail address and its verification,
// and the mailing choices. The account session implements it (or hands its objects to
// `overCloudAccountSession`); "OVCAuthChangedNotification" says when it changed.
class AnalyticsAccountSession {
public:
    virtual ~AnalyticsAccountSession() = default;
    virtual bool isLoggedIn() const = 0;
    virtual std::optional<std::string> cognitoUserId() const = 0;
    virtual std::optional<std::string> email() const { return std::nullopt; }
    virtual bool isEmailVerified() const { return false; }
    virtual bool tipsAndRecommendations() const { return false; }
    virtual bool salesAndPromotions() const { return false; }

    // The session of the cloud engine as analytics reads it: signed-in state and user id; no
    // e-mail address or mailing choices (none are known there). Without a session, the one
    // registered (CloudAccountSession::shared) when asked.
    static std::shared_ptr<AnalyticsAccountSession> overCloudAccountSession(
        std::shared_ptr<CloudAccountSession> session);
};

}  // namespace orv
