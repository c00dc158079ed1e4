/*
 * Joins one local peer to at most one other over a channel, either by dialling and inviting it or
 * by adopting a channel whose invitation was accepted. The link in link_, guarded by mutex_, is
 * the state that callers, channel callbacks and the connecting thread share; late work compares
 * its own link with link_ to learn whether it still counts. Arriving frames go through
 * frameArrived, and the end of a link goes through linkClosed. Both hand their reports to post,
 * which runs the delegate on a serial queue without the lock held.
 */
#include "platform/peer/Session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/peer/Channel.h"

namespace mc {

// One attempt to reach a peer, from its start to its close. The object's address is its identity,
// so a second link to the same peer is never taken for the first. Once the link is stored in
// link_, its state changes only under mutex_.
struct Session::Link {
    std::shared_ptr<PeerID> peer;
    std::shared_ptr<Channel> channel;  // none while the handshake runs
    SessionState state = SessionState::connecting;
    // Set by the first linkClosed, so a failed dial, a disconnect and the channel's close callback
    // together give a single notConnected report.
    bool reportedClosed = false;
};

namespace session_detail {

fnd::Error sessionError(int64_t code, const std::string& description) {
    return fnd::Error(kPeerErrorDomain, code, {{fnd::kLocalizedDescriptionKey, description}});
}

// The frame's kind byte and a frame's fixed cost: counter, kind, tag.
constexpr size_t kFrameOverhead = 8 + 1 + 16;

// Returns a connected socket which the caller then owns, or -1 on failure, with nothing left open.
int connectLoopback(int port) {
    // SOCK_CLOEXEC keeps programs started by this process from inheriting the socket.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace session_detail

using namespace session_detail;

// The private constructor is out of reach for make_shared, hence the plain new. A session has to
// be owned by a shared_ptr, because post and attach depend on weak_from_this.
std::shared_ptr<Session> Session::make(std::shared_ptr<PeerID> myPeerID) {
    return std::shared_ptr<Session>(new Session(std::move(myPeerID)));
}

Session::Session(std::shared_ptr<PeerID> myPeerID)
    : myPeerID_(std::move(myPeerID)), delegateQueue_(fnd::DispatchQueue::makeSerial("mc.session.delegate")) {}

Session::~Session() {
    // The link is moved out under the lock and its channel closed after it. No delegate hears of
    // this close, since the weak pointers held by the callbacks can no longer be locked once
    // destruction has begun.
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        link = std::move(link_);
    }
    if (link && link->channel) link->channel->close();
}

void Session::setDelegate(std::weak_ptr<SessionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    // Calls already queued carry the old number and are dropped when they run, even if the same
    // delegate is set again.
    ++delegateGeneration_;
}

std::shared_ptr<SessionDelegate> Session::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// Stamps the call with the present generation and queues it. A report queued at generation 3 is
// dropped if setDelegate has made it 4 by the time it runs; it is also dropped if the session or
// the delegate is gone.
void Session::post(std::function<void(SessionDelegate&, Session&)> call) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = delegateGeneration_;
    }
    std::weak_ptr<Session> weak = weak_from_this();
    delegateQueue_->async([weak, generation, call = std::move(call)] {
        auto session = weak.lock();
        if (!session) return;
        std::shared_ptr<SessionDelegate> delegate;
        {
            std::lock_guard lock(session->mutex_);
            if (session->delegateGeneration_ != generation) return;
            delegate = session->delegate_.lock();
        }
        // mutex_ is free again here, so the delegate may call back into the session without a
        // deadlock.
        if (delegate) call(*delegate, *session);
    });
}

std::vector<std::shared_ptr<PeerID>> Session::connectedPeers() const {
    std::lock_guard lock(mutex_);
    if (link_ && link_->state == SessionState::connected) return {link_->peer};
    return {};
}

// Peers are matched with isEqual rather than by pointer. No link, or a link to someone else, gives
// notConnected.
SessionState Session::stateOfPeer(const PeerID& peer) const {
    std::lock_guard lock(mutex_);
    return link_ && link_->peer->isEqual(peer) ? link_->state : SessionState::notConnected;
}

std::string Session::confirmationCode(const PeerID& peer) const {
    std::lock_guard lock(mutex_);
    return link_ && link_->peer->isEqual(peer) && link_->channel ? link_->channel->confirmationCode()
                                                                  : std::string();
}

// The frame limit less 8 + 1 + 16 = 25 bytes; a limit of 1000 would leave 975 for the payload.
size_t Session::maximumDataLength() {
    return kMaxFrameBytes - kFrameOverhead;
}

fnd::Status Session::sendData(const fnd::Data& data, const std::vector<std::shared_ptr<PeerID>>& peers,
                              SessionSendDataMode) {
    if (data.length() > maximumDataLength()) {
        return sessionError(kPeerErrorInvalidParameter, "The data is too large to send.");
    }
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(mutex_);
        if (peers.empty() || !link_ || link_->state != SessionState::connected) {
            return sessionError(kPeerErrorNotConnected, "Peers are not connected.");
        }
        // With one link there is one possible receiver, so a null entry or a stranger refuses the
        // whole call before anything is sent. Naming the connected peer twice still sends a single
        // frame.
        for (const auto& peer : peers) {
            if (!peer || !peer->isEqual(*link_->peer)) {
                return sessionError(kPeerErrorNotConnected, "Peers are not connected.");
            }
        }
        // This copy keeps the channel alive after the lock is dropped, so send runs without
        // holding up other calls on the session.
        channel = link_->channel;
    }
    if (!channel->send(FrameKind::data, data)) {
        return sessionError(kPeerErrorNotConnected, "The peer is no longer connected.");
    }
    return {};
}

void Session::disconnect() {
    std::shared_ptr<Link> link;
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(mutex_);
        link = link_;
        if (link) channel = link->channel;
    }
    // A channel still in its handshake is closed by the connecting thread once it sees the
    // link gone.
    if (channel) {
        // The report is left to the close callback that attach gave the channel.
        channel->close();
    } else if (link) {
        // Reports at once instead of waiting for the handshake to end, and frees link_ for another
        // invitation.
        linkClosed(link);
    }
}

// Needs link->channel to be set already. Both callbacks hold the session and the link weakly: the
// link owns the channel, so strong references kept there would form a cycle.
void Session::attach(const std::shared_ptr<Link>& link) {
    std::weak_ptr<Session> weak = weak_from_this();
    std::weak_ptr<Link> weakLink = link;
    link->channel->start(
        [weak, weakLink](FrameKind kind, fnd::Data body) {
            auto session = weak.lock();
            auto held = weakLink.lock();
            if (session && held) session->frameArrived(held, static_cast<uint8_t>(kind), std::move(body));
        },
        [weak, weakLink] {
            auto session = weak.lock();
            auto held = weakLink.lock();
            if (session && held) session->linkClosed(held);
        });
}

void Session::frameArrived(const std::shared_ptr<Link>& link, uint8_t kind, fnd::Data body) {
    std::shared_ptr<PeerID> peer;
    std::shared_ptr<Channel> channel;
    SessionState state;
    {
        std::lock_guard lock(mutex_);
        // A frame from a link that has been closed or replaced is dropped without a report.
        if (link_ != link) return;
        peer = link->peer;
        channel = link->channel;
        state = link->state;
    }
    const auto frameKind = static_cast<FrameKind>(kind);
    // Only the initiator waits for an accept. One that comes when already connected, or to the
    // accepting side, falls through to the close at the end.
    if (state == SessionState::connecting && channel->isInitiator() && frameKind == FrameKind::accept) {
        {
            std::lock_guard lock(mutex_);
            // The lock was released since the first check, so a disconnect may have come between;
            // without this second look a closed link would turn connected.
            if (link_ != link) return;
            link->state = SessionState::connected;
        }
        post([peer](SessionDelegate& delegate, Session& session) {
            delegate.peerDidChangeState(session, peer, SessionState::connected);
        });
        return;
    }
    if (state == SessionState::connected && frameKind == FrameKind::data) {
        post([peer, body = std::move(body)](SessionDelegate& delegate, Session& session) {
            delegate.didReceiveData(session, body, peer);
        });
        return;
    }
    // A decline, or anything out of turn (data before the invitation was accepted): the end.
    channel->close();
}

void Session::linkClosed(const std::shared_ptr<Link>& link) {
    std::shared_ptr<PeerID> peer;
    {
        std::lock_guard lock(mutex_);
        if (link->reportedClosed) return;
        link->reportedClosed = true;
        link->state = SessionState::notConnected;
        // A late close of an old link must leave a newer one in place.
        if (link_ == link) link_.reset();
        peer = link->peer;
    }
    post([peer](SessionDelegate& delegate, Session& session) {
        delegate.peerDidChangeState(session, peer, SessionState::notConnected);
    });
}

// Claims link_ before the thread starts, so of two calls at once only one succeeds. True means the
// attempt has begun; a failed dial or handshake comes later as notConnected.
bool Session::invitePeer(std::shared_ptr<PeerID> peer, int port, std::function<void(std::string)> onCode) {
    auto link = std::make_shared<Link>();
    link->peer = peer;
    {
        std::lock_guard lock(mutex_);
        if (link_) return false;
        link_ = link;
    }
    post([peer](SessionDelegate& delegate, Session& session) {
        delegate.peerDidChangeState(session, peer, SessionState::connecting);
    });
    std::weak_ptr<Session> weak = weak_from_this();
    // The thread holds the session weakly, so a slow dial does not keep an abandoned session
    // alive.
    std::thread([weak, link, port, onCode = std::move(onCode)] {
        int fd = connectLoopback(port);
        auto channel = fd >= 0 ? Channel::handshake(fd, true)
                               : fnd::Result<std::shared_ptr<Channel>>(
                                     sessionError(kPeerErrorNotConnected, "No connection."));
        auto session = weak.lock();
        if (!session) return;
        if (!channel) {
            session->linkClosed(link);
            return;
        }
        {
            std::lock_guard lock(session->mutex_);
            link->channel = channel.value();
            // A disconnect during the handshake has already cleared link_ and reported, so all
            // that remains is to close the new channel.
            if (session->link_ != link) {
                channel.value()->close();
                return;
            }
        }
        if (onCode) onCode(channel.value()->confirmationCode());
        const std::string& name = session->myPeerID_->displayName();
        channel.value()->send(FrameKind::invite, fnd::Data(name.data(), name.size()));
        session->attach(link);
    }).detach();
    return true;
}

bool Session::adoptAcceptedChannel(std::shared_ptr<Channel> channel, std::shared_ptr<PeerID> peer) {
    auto link = std::make_shared<Link>();
    link->peer = std::move(peer);
    link->channel = std::move(channel);
    link->state = SessionState::connected;
    {
        std::lock_guard lock(mutex_);
        if (link_) return false;
        link_ = link;
    }
    // The accept goes out before the connected report is posted, because that report may prompt
    // the delegate to send, and the initiator closes the channel on data that precedes the accept.
    link->channel->send(FrameKind::accept, fnd::Data());
    auto connectedPeer = link->peer;
    post([connectedPeer](SessionDelegate& delegate, Session& session) {
        delegate.peerDidChangeState(session, connectedPeer, SessionState::connected);
    });
    attach(link);
    return true;
}

void Session::connectPair(const std::shared_ptr<Session>& initiator, const std::shared_ptr<Session>& responder) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    fnd::Result<std::shared_ptr<Channel>> responderChannel =
        sessionError(kPeerErrorNotConnected, "No connection.");
    // The two halves of the handshake run at the same time, one of them on this thread. The join
    // makes responderChannel ready to be read.
    std::thread answering([&] { responderChannel = Channel::handshake(fds[1], false); });
    auto initiatorChannel = Channel::handshake(fds[0], true);
    answering.join();
    if (!initiatorChannel || !responderChannel) return;
    auto link = std::make_shared<Link>();
    link->peer = PeerID::make(responder->myPeerID()->displayName(), responder->myPeerID()->uniqueId());
    link->channel = initiatorChannel.value();
    {
        std::lock_guard lock(initiator->mutex_);
        if (initiator->link_) return;
        initiator->link_ = link;
    }
    const std::string& name = initiator->myPeerID()->displayName();
    link->channel->send(FrameKind::invite, fnd::Data(name.data(), name.size()));
    initiator->attach(link);
    // The responder's channel is not attached yet, so the invite is read by hand. Adopting the
    // channel then sends the accept that turns the initiator connected, possibly after this
    // function has returned.
    auto invite = responderChannel.value()->receiveFrame(kHandshakeSeconds);
    if (!invite || invite->first != FrameKind::invite) return;
    responder->adoptAcceptedChannel(responderChannel.value(),
                                    PeerID::make(initiator->myPeerID()->displayName(),
                                                 initiator->myPeerID()->uniqueId()));
}

}  // namespace mc
