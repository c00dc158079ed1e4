#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/peer/PeerID.h"

namespace fnd {
class DispatchQueue;
}

namespace mc {

class Channel;
class Session;

enum class SessionState : int64_t { notConnected = 0, connecting = 1, connected = 2 };
enum class SessionSendDataMode : int64_t { reliable = 0, unreliable = 1 };

// What a session tells its delegate: always on the session's own serial delegate queue, one
// callback at a time, in the order things happened.
class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;
    virtual void peerDidChangeState(Session&, const std::shared_ptr<PeerID>& /*peer*/, SessionState) {}
    virtual void didReceiveData(Session&, const fnd::Data&, const std::shared_ptr<PeerID>& /*peer*/) {}
};

// A session with at most one other peer over an encrypted channel (Channel). A peer is
// connecting from the handshake until the invited user accepts, connected after; whatever
// ends the channel (the peer leaving, a broken frame, disconnect()) reports not connected
// once. Thread-safe.
class Session : public std::enable_shared_from_this<Session> {
public:
    static std::shared_ptr<Session> make(std::shared_ptr<PeerID> myPeerID);
    ~Session();

    const std::shared_ptr<PeerID>& myPeerID() const { return myPeerID_; }
    // Held weakly; an empty pointer removes the delegate, and callbacks queued before then
    // are dropped.
    void setDelegate(std::weak_ptr<SessionDelegate> delegate);
    std::shared_ptr<SessionDelegate> delegate() const;
    fnd::DispatchQueue& delegateQueue() const { return *delegateQueue_; }

    std::vector<std::shared_ptr<PeerID>> connectedPeers() const;
    SessionState stateOfPeer(const PeerID& peer) const;
    // The confirmation code of the channel to `peer` once its handshake is done; empty before.
    std::string confirmationCode(const PeerID& peer) const;

    // Sends `data` to the peers, reliably and in order (both modes are reliable here); an
    // error when one of them is not connected or the data is too large for a frame.
    fnd::Status sendData(const fnd::Data& data, const std::vector<std::shared_ptr<PeerID>>& peers,
                         SessionSendDataMode mode);
    // The largest payload sendData takes.
    static size_t maximumDataLength();
    // Ends the channel to the peer, if any.
    void disconnect();

    // Connects to the advertiser listening on 127.0.0.1:`port` and invites it (used by the
    // browser). `onCode` hears the confirmation code once the handshake is done, on the
    // connecting thread. False when the session already has a peer.
    bool invitePeer(std::shared_ptr<PeerID> peer, int port, std::function<void(std::string)> onCode);
    // Takes a channel whose invitation this side accepted (used by the advertiser): answers
    // the peer and the peer is connected. False, leaving the channel alone, when the session
    // already has a peer.
    bool adoptAcceptedChannel(std::shared_ptr<Channel> channel, std::shared_ptr<PeerID> peer);
    // Both ends of an already-made channel pair joined at once, connected (tests without
    // discovery).
    static void connectPair(const std::shared_ptr<Session>& initiator, const std::shared_ptr<Session>& responder);

private:
    struct Link;
    explicit Session(std::shared_ptr<PeerID> myPeerID);
    void attach(const std::shared_ptr<Link>& link);
    void frameArrived(const std::shared_ptr<Link>& link, uint8_t kind, fnd::Data body);
    void linkClosed(const std::shared_ptr<Link>& link);
    void post(std::function<void(SessionDelegate&, Session&)> call);

    std::shared_ptr<PeerID> myPeerID_;
    std::shared_ptr<fnd::DispatchQueue> delegateQueue_;
    mutable std::mutex mutex_;
    std::weak_ptr<SessionDelegate> delegate_;
    uint64_t delegateGeneration_ = 0;
    std::shared_ptr<Link> link_;
};

}  // namespace mc
