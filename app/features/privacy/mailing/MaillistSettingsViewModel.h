#pragma once

#include <functional>
#include <memory>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVAPIClientProtocol;
class OVAPIMailingSubscribeResponse;
class OVCUser;

// The user's consent to two kinds of e-mail: tips and recommendations, sales and promotions.
// Signed in (at the model's making) the flags are the session user's, changed locally and sent
// to "/notifications/subscribe" when the screen is left (the user then stored); signed out
// they are the app-wide settings, written at once (tips on and sales off when never set).
// Opening the screen reads the server's flags: a signed-in user takes them and is marked as
// changed, so leaving sends them back; signed out they are written to the settings. A failure
// shows its alert and keeps the local values. Main thread; replies are handled on the main
// queue.
class MaillistSettingsViewModel : public OVViewModel,
                                  public std::enable_shared_from_this<MaillistSettingsViewModel> {
public:
    // The account session and the interface; each unset one is the application's.
    struct Dependencies {
        // The signed-in user, or none.
        std::function<std::shared_ptr<OVCUser>()> signedInUser;
        std::function<void(const std::shared_ptr<OVCUser>&)> saveUser;
        std::function<std::shared_ptr<OVAPIClientProtocol>()> client;
    };

    explicit MaillistSettingsViewModel(Dependencies dependencies = {});

    const std::shared_ptr<OVCUser>& ovcUser() const { return ovcUser_; }
    bool needUpdateUser() const { return needUpdateUser_; }

    bool isTipsAndRecommendationsEnabled() const;
    bool isSalesAndPromotionsEnabled() const;
    void setIsTipsAndRecommendationsEnabled(bool enabled);
    void setIsSalesAndPromotionsEnabled(bool enabled);

    // Reads the server's flags; the completion runs in every case.
    void checkParameters(std::function<void()> completion);
    // Sends the flags when a signed-in user's changed; the completion runs in every case.
    void updateUserIfNeeded(std::function<void()> completion);

private:
    void send(bool withFlags, std::function<void(const OVAPIMailingSubscribeResponse&)> onSuccess,
              std::function<void()> completion);

    Dependencies dependencies_;
    std::shared_ptr<OVCUser> ovcUser_;
    bool needUpdateUser_ = false;
};

}  // namespace orv
