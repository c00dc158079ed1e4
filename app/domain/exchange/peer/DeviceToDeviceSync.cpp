/*
 * Sets up and ends the connection around an exchange, which itself belongs to the PeerManager.
 * startBrowsing makes a backup, then a session, an advertiser and a browser, and hands the session
 * to the manager; the manager's news of a peer comes back through ManagerScreens to connected()
 * and lost(). The session, advertiser, browser and open invitation are shared between threads
 * under mutex_. Methods that end one of them move its pointer out under the lock and use it
 * afterwards, so a second call finds nothing to do.
 */
#include "app/domain/exchange/peer/DeviceToDeviceSync.h"

#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/peer/Session.h"

namespace orv {

// The manager's screens, passed on to the settings' screens; the connection also ends the
// browser and advertising.
class DeviceToDeviceSync::ManagerScreens : public PeerManagerScreens {
public:
    // The owner is held weakly because it holds the manager, which is given these screens; a
    // strong pointer back could keep all of them alive for good.
    ManagerScreens(std::weak_ptr<DeviceToDeviceSync> owner, std::shared_ptr<DeviceToDeviceScreens> screens)
        : owner_(std::move(owner)), screens_(std::move(screens)) {}
    void setWaitText(const std::string& text) override { screens_->setWaitText(text); }
    void showFirstSyncQuestion(std::function<void(Answer)> answer) override {
        screens_->showFirstSyncQuestion(std::move(answer));
    }
    void hideFirstSyncQuestion() override { screens_->hideFirstSyncQuestion(); }
    void showSuccess() override { screens_->showSuccess(); }
    void showError() override { screens_->showError(); }
    void showOldVersion() override { screens_->showOldVersion(); }
    // The owner reacts before the screens are told, so when browsing starts again presentBrowser
    // comes before peerLost.
    void peerLost() override {
        if (auto owner = owner_.lock()) owner->lost();
        screens_->peerLost();
    }
    void peerConnected() override {
        if (auto owner = owner_.lock()) owner->connected();
        screens_->peerConnected();
    }

private:
    std::weak_ptr<DeviceToDeviceSync> owner_;
    std::shared_ptr<DeviceToDeviceScreens> screens_;
};

// Built in two steps: the manager's screens need a weak pointer to the sync, which exists only
// once a shared pointer owns it. Until the second step manager_ is null.
std::shared_ptr<DeviceToDeviceSync> DeviceToDeviceSync::make(PeerProfile profile,
                                                             std::shared_ptr<DeviceToDeviceScreens> screens,
                                                             std::string displayName) {
    std::shared_ptr<DeviceToDeviceSync> sync(
        new DeviceToDeviceSync(std::move(profile), std::move(screens), std::move(displayName)));
    sync->manager_ = PeerManager::make(sync->profile_,
                                       std::make_shared<ManagerScreens>(sync, sync->screens_));
    return sync;
}

// Null screens are replaced by the base class, whose own methods do nothing, so the other methods
// call screens_ without a check. The peer id is made once and serves every later session.
DeviceToDeviceSync::DeviceToDeviceSync(PeerProfile profile, std::shared_ptr<DeviceToDeviceScreens> screens,
                                       std::string displayName)
    : profile_(std::move(profile)),
      screens_(screens ? std::move(screens) : std::make_shared<DeviceToDeviceScreens>()),
      peerId_(mc::PeerID::make(std::move(displayName))) {}

DeviceToDeviceSync::~DeviceToDeviceSync() {
    std::shared_ptr<mc::NearbyServiceAdvertiser> advertiser;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        advertiser = std::move(advertiser_);
    }
    if (advertiser) {
        advertiser->setDelegate({});
        advertiser->stopAdvertisingPeer();
    }
    // manager() hands out shared pointers, so the manager can outlive this object; its session is
    // therefore ended here and not left to its destructor.
    if (manager_) manager_->clearSession();
}

bool DeviceToDeviceSync::startBrowser() {
    return startBrowsing(false);
}

bool DeviceToDeviceSync::startBrowsing(bool afterLoss) {
    // Comes before the backup, so a failed backup also leaves the previous exchange ended.
    clearSession();
    // The way back from whatever the exchange merges.
    if (!profile_.createBackup || !profile_.createBackup()) {
        OV_LOG_ERROR("PeerManager: the backup before browsing failed");
        auto screens = screens_;
        // Queued, so the error is not shown from inside this call. The task holds the screens and
        // not this object, which may be gone by then.
        fnd::DispatchQueue::main().async([screens] { screens->showBackupError(); });
        return false;
    }
    auto session = mc::Session::make(peerId_);
    auto advertiser = mc::NearbyServiceAdvertiser::make(peerId_, kServiceType);
    auto browser = std::make_shared<mc::BrowserViewController>(kServiceType, session);
    browser->setMaximumNumberOfPeers(kMaximumPeers);
    {
        // The members are set before the manager and the delegates are connected, because their
        // callbacks read them: an invitation that found no session_ would be declined.
        std::lock_guard<std::mutex> hold(mutex_);
        session_ = session;
        advertiser_ = advertiser;
        browser_ = browser;
    }
    // The manager hears everything the session reports from before the first peer.
    manager_->adoptSession(session, afterLoss);
    advertiser->setDelegate(weak_from_this());
    browser->setDelegate(weak_from_this());
    advertiser->startAdvertisingPeer();
    browser->loadViewIfNeeded();
    browser->reloadFoundPeers();
    screens_->presentBrowser(browser);
    return true;
}

// Advertising and the browser end first, so that no new invitation comes in through them while the
// rest is taken down. session_ is emptied before the manager is cleared, so if a loss is reported
// as a result, lost() finds no session and does not start browsing again.
void DeviceToDeviceSync::clearSession() {
    stopAdvertising();
    closeBrowser();
    std::shared_ptr<mc::InvitationHandler> pending;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        pending = std::move(pendingInvitation_);
        session_.reset();
    }
    if (pending && *pending) {
        (*pending)(false, nullptr);
        screens_->hideInvitation();
    }
    if (manager_) manager_->clearSession();
}

void DeviceToDeviceSync::stopAdvertising() {
    std::shared_ptr<mc::NearbyServiceAdvertiser> advertiser;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        advertiser = std::move(advertiser_);
    }
    if (!advertiser) return;
    advertiser->setDelegate({});
    advertiser->stopAdvertisingPeer();
}

// Since the pointer is moved out, dismissBrowser is called once for each browser, however many of
// Done, Cancel and a connection lead here. The local pointer keeps the browser alive through both
// calls, which matters when the browser's own callback led here.
void DeviceToDeviceSync::closeBrowser() {
    std::shared_ptr<mc::BrowserViewController> browser;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        browser = std::move(browser_);
    }
    if (!browser) return;
    browser->setDelegate({});
    screens_->dismissBrowser();
}

std::shared_ptr<mc::BrowserViewController> DeviceToDeviceSync::browser() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return browser_;
}

bool DeviceToDeviceSync::isAdvertising() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return advertiser_ && advertiser_->isAdvertising();
}

// Takes the first connected peer that has a code; without a session, or before such a peer is
// there, the result is empty.
std::string DeviceToDeviceSync::confirmationCode() const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!session_) return {};
    for (const auto& peer : session_->connectedPeers()) {
        const std::string code = session_->confirmationCode(*peer);
        if (!code.empty()) return code;
    }
    return {};
}

// The session stays. The closed browser is also what lost() goes by later: with browser_ empty, a
// loss starts a new round of browsing.
void DeviceToDeviceSync::connected() {
    // Main queue: the peer is in the session, so nobody else is to find or invite this device.
    stopAdvertising();
    closeBrowser();
}

void DeviceToDeviceSync::lost() {
    // Main queue. A peer that declined or left while the browser is still shown: the session
    // takes another invitation. Otherwise browsing starts again, with a new backup.
    std::shared_ptr<mc::Session> session;
    bool browsing = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        session = session_;
        browsing = browser_ != nullptr;
    }
    // Either way the loss stays the outcome until another peer connects.
    if (browsing && session) {
        manager_->adoptSession(session, true);
        return;
    }
    // No session means clearSession has already ended the exchange, so a loss reported after that
    // reopens nothing.
    if (session) startBrowsing(true);
}

void DeviceToDeviceSync::didReceiveInvitationFromPeer(mc::NearbyServiceAdvertiser&,
                                                      const std::shared_ptr<mc::PeerID>& peer,
                                                      const std::string& confirmationCode,
                                                      mc::InvitationHandler handler) {
    // The shared pointer gives the invitation an identity: the answer compares it with
    // pendingInvitation_ to see whether it is still the one being asked about.
    auto shared = std::make_shared<mc::InvitationHandler>(std::move(handler));
    std::shared_ptr<mc::InvitationHandler> replaced;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!session_) {
            (*shared)(false, nullptr);
            return;
        }
        // One invitation at a time: a second one declines the first.
        replaced = std::move(pendingInvitation_);
        pendingInvitation_ = shared;
    }
    if (replaced && *replaced) (*replaced)(false, nullptr);
    std::weak_ptr<DeviceToDeviceSync> weak = weak_from_this();
    const std::string name = peer ? peer->displayName() : std::string();
    auto screens = screens_;
    // The name and code are copied into the task, as the references are good only for this call.
    // The sync is held weakly, so an unanswered question does not keep it alive.
    fnd::DispatchQueue::main().async([weak, screens, name, confirmationCode, shared] {
        screens->showInvitation(name, confirmationCode, [weak, shared](bool accept) {
            auto sync = weak.lock();
            std::shared_ptr<mc::Session> session;
            {
                if (!sync) return;
                std::lock_guard<std::mutex> hold(sync->mutex_);
                // Answered already (by clearSession or a later invitation).
                if (sync->pendingInvitation_ != shared) return;
                sync->pendingInvitation_.reset();
                session = sync->session_;
            }
            // The session is the one current at the time of the answer. If the user accepts but it
            // is gone, the handler gets false and null, the same as a refusal.
            if (*shared) (*shared)(accept && session, accept ? session : nullptr);
        });
    });
}

// Only logged: the browser and session stay, so this device can still invite the other one.
void DeviceToDeviceSync::didNotStartAdvertisingPeer(mc::NearbyServiceAdvertiser&, const fnd::Error& error) {
    OV_LOG_ERROR("PeerManager: advertising did not start: " + error.localizedDescription());
}

// Done closes just the browser; the session and advertising go on. Cancel, below, ends the whole
// exchange.
void DeviceToDeviceSync::browserViewControllerDidFinish(mc::BrowserViewController&) {
    closeBrowser();
}

void DeviceToDeviceSync::browserViewControllerWasCancelled(mc::BrowserViewController&) {
    clearSession();
}

}  // namespace orv
