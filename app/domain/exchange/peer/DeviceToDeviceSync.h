#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/domain/exchange/peer/PeerManager.h"
#include "platform/peer/BrowserViewController.h"
#include "platform/peer/NearbyServiceAdvertiser.h"

namespace orv {

// What the sync settings show around an exchange, beyond the manager's own screens. Called on
// the main queue.
class DeviceToDeviceScreens : public PeerManagerScreens {
public:
    // The browser of nearby devices ("peer.row.<n>", "peer.done", "peer.cancel"), and its end.
    virtual void presentBrowser(const std::shared_ptr<mc::BrowserViewController>& browser) {
        (void)browser;
    }
    virtual void dismissBrowser() {}
    // A device invites this one: "PeerInvitationMessage" with the inviting device's name and
    // the confirmation code both devices show; the user accepts or declines through `answer`.
    virtual void showInvitation(const std::string& displayName, const std::string& code,
                                std::function<void(bool accept)> answer) {
        (void)displayName;
        (void)code;
        (void)answer;
    }
    virtual void hideInvitation() {}
    // The backup before browsing failed: "ErrorDirectConnectHeader".
    virtual void showBackupError() {}
};

// Device-to-device sync as the sync settings start it: this device advertised under the
// service type, the browser to invite another device, the invitation to accept, and once the
// two are connected the manager's exchange over the session. A session and an advertiser serve
// one exchange; startBrowser makes new ones. Call from the main queue.
class DeviceToDeviceSync : public mc::NearbyServiceAdvertiserDelegate,
                           public mc::BrowserViewControllerDelegate,
                           public std::enable_shared_from_this<DeviceToDeviceSync> {
public:
    static constexpr const char* kServiceType = "kestrix-orvane";
    // This device and one other.
    static constexpr int64_t kMaximumPeers = 2;

    static std::shared_ptr<DeviceToDeviceSync> make(PeerProfile profile,
                                                    std::shared_ptr<DeviceToDeviceScreens> screens,
                                                    std::string displayName);
    ~DeviceToDeviceSync() override;

    // A silent backup of the open profile first (its failure shows the backup error and ends
    // here), then advertising and the browser. False when it could not start.
    bool startBrowser();
    // Ends everything: the exchange, the session, advertising, the browser, an open invitation.
    void clearSession();

    const std::shared_ptr<PeerManager>& manager() const { return manager_; }
    std::shared_ptr<mc::BrowserViewController> browser() const;
    bool isAdvertising() const;
    // The confirmation code of the connected or connecting peer, or "".
    std::string confirmationCode() const;

    void didReceiveInvitationFromPeer(mc::NearbyServiceAdvertiser&, const std::shared_ptr<mc::PeerID>& peer,
                                      const std::string& confirmationCode,
                                      mc::InvitationHandler handler) override;
    void didNotStartAdvertisingPeer(mc::NearbyServiceAdvertiser&, const fnd::Error& error) override;
    void browserViewControllerDidFinish(mc::BrowserViewController&) override;
    void browserViewControllerWasCancelled(mc::BrowserViewController&) override;

private:
    class ManagerScreens;
    DeviceToDeviceSync(PeerProfile profile, std::shared_ptr<DeviceToDeviceScreens> screens,
                       std::string displayName);
    // startBrowser; `afterLoss` keeps the manager's outcome (the lost peer) until the next
    // exchange starts.
    bool startBrowsing(bool afterLoss);
    void stopAdvertising();
    void closeBrowser();
    void connected();
    void lost();

    PeerProfile profile_;
    std::shared_ptr<DeviceToDeviceScreens> screens_;
    std::shared_ptr<mc::PeerID> peerId_;
    std::shared_ptr<PeerManager> manager_;
    mutable std::mutex mutex_;
    std::shared_ptr<mc::Session> session_;
    std::shared_ptr<mc::NearbyServiceAdvertiser> advertiser_;
    std::shared_ptr<mc::BrowserViewController> browser_;
    // The invitation waiting for its user, answered at most once.
    std::shared_ptr<mc::InvitationHandler> pendingInvitation_;
};

}  // namespace orv
