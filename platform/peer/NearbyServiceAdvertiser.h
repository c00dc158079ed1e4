#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/Error.h"
#include "platform/peer/Discovery.h"
#include "platform/peer/PeerID.h"

namespace fnd {
class DispatchQueue;
}

namespace mc {

class NearbyServiceAdvertiser;
class Session;

// Answers an invitation: accept with the session that takes the peer, or decline. Call it
// once, from any thread; an invitation whose handler is dropped without a call is declined.
using InvitationHandler = std::function<void(bool accept, std::shared_ptr<Session> session)>;

// What an advertiser tells its delegate, on the advertiser's own serial queue.
class NearbyServiceAdvertiserDelegate {
public:
    virtual ~NearbyServiceAdvertiserDelegate() = default;
    // `confirmationCode` is the code the inviting side shows beside this peer: the user
    // compares the two before accepting. Nothing but the invitation has passed yet.
    virtual void didReceiveInvitationFromPeer(NearbyServiceAdvertiser&, const std::shared_ptr<PeerID>& peer,
                                              const std::string& confirmationCode, InvitationHandler handler) = 0;
    virtual void didNotStartAdvertisingPeer(NearbyServiceAdvertiser&, const fnd::Error&) {}
};

// Makes this peer findable for one service type: listens on 127.0.0.1 at a port the system
// picks and publishes it in the discovery folder (Discovery.h) while advertising. Each
// connection runs the handshake and must send its invitation within kHandshakeSeconds.
class NearbyServiceAdvertiser : public std::enable_shared_from_this<NearbyServiceAdvertiser> {
public:
    static std::shared_ptr<NearbyServiceAdvertiser> make(std::shared_ptr<PeerID> myPeerID,
                                                         std::string serviceType);
    ~NearbyServiceAdvertiser();

    const std::shared_ptr<PeerID>& myPeerID() const { return myPeerID_; }
    const std::string& serviceType() const { return serviceType_; }
    // Held weakly; an empty pointer removes it.
    void setDelegate(std::weak_ptr<NearbyServiceAdvertiserDelegate> delegate);
    // Starts listening and publishing; didNotStartAdvertisingPeer follows when it cannot.
    void startAdvertisingPeer();
    // Withdraws the discovery file and stops listening (idempotent).
    void stopAdvertisingPeer();
    bool isAdvertising() const { return listening_.load(); }
    // The port while advertising; 0 otherwise.
    int port() const { return port_.load(); }

private:
    NearbyServiceAdvertiser(std::shared_ptr<PeerID> myPeerID, std::string serviceType);
    void listen();
    void answer(int fd);
    void failed(const fnd::Error& error);

    std::shared_ptr<PeerID> myPeerID_;
    std::string serviceType_;
    std::shared_ptr<fnd::DispatchQueue> delegateQueue_;
    mutable std::mutex mutex_;
    std::weak_ptr<NearbyServiceAdvertiserDelegate> delegate_;
    std::optional<DiscoveryFolder> folder_;
    std::atomic<bool> listening_{false};
    std::atomic<int> port_{0};
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread listener_;
};

}  // namespace mc
