#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/peer/Discovery.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class Label;
class StackView;
}  // namespace ui

namespace mc {

class BrowserViewController;
class DiscoveryWatcher;
class Session;

class BrowserViewControllerDelegate {
public:
    virtual ~BrowserViewControllerDelegate() = default;
    // "peer.done" (enabled once a peer is connected).
    virtual void browserViewControllerDidFinish(BrowserViewController&) = 0;
    // "peer.cancel".
    virtual void browserViewControllerWasCancelled(BrowserViewController&) = 0;
};

// Lists the advertisers of one service type found in the discovery folder, this session's own
// peer left out, as rows "peer.row.<n>" (the display name; "peer.row.<n>.state" and, once the
// handshake is done, "peer.row.<n>.code" beside it). Tapping a row invites that peer into the
// session; the code shown is the one the invited side's user must see too. At most
// maximumNumberOfPeers() peers take part, this one included. Main thread only.
class BrowserViewController : public ui::ViewController {
public:
    BrowserViewController(std::string serviceType, std::shared_ptr<Session> session);
    ~BrowserViewController() override;

    const std::shared_ptr<Session>& session() const { return session_; }
    const std::string& serviceType() const { return serviceType_; }
    void setDelegate(std::weak_ptr<BrowserViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    int64_t maximumNumberOfPeers() const { return maximumNumberOfPeers_; }
    void setMaximumNumberOfPeers(int64_t count) { maximumNumberOfPeers_ = count; }

    // What the rows show.
    struct FoundPeer {
        DiscoveryEntry entry;
        std::string state;  // "", "Connecting", "Connected", "Not connected"
        std::string code;
    };
    const std::vector<FoundPeer>& foundPeers() const { return found_; }
    // Reads the discovery folder again (the watcher does this on every change).
    void reloadFoundPeers();
    // Taps row `index` (the row's action).
    void invitePeerAtIndex(size_t index);

    void loadView() override;
    void viewDidLoad() override;

private:
    void refreshRows();
    void updatePeer(const std::string& id, std::string state, std::string code);
    void sessionPeerChanged();

    std::string serviceType_;
    std::shared_ptr<Session> session_;
    std::weak_ptr<BrowserViewControllerDelegate> delegate_;
    int64_t maximumNumberOfPeers_ = 8;
    std::vector<FoundPeer> found_;
    std::string invitedId_;
    std::shared_ptr<ui::StackView> rows_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> doneButton_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::unique_ptr<DiscoveryWatcher> watcher_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mc
