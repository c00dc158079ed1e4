/*
 * Accepts loopback connections and turns each into an invitation that the delegate accepts or
 * declines. Starting binds a port, publishes it and runs a listener thread, which hands each
 * connection to a thread of its own; there answer() does the handshake and reads the invitation.
 * The delegate is then called on the serial queue with a handler that gives the channel to a
 * session or declines it. Connection threads and queued blocks hold the advertiser weakly, while
 * the listener uses it directly and is joined on stopping. mutex_ guards the delegate and the
 * steps of starting and stopping.
 */
#include "platform/peer/NearbyServiceAdvertiser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/DispatchQueue.h"
#include "platform/peer/Channel.h"
#include "platform/peer/Session.h"

namespace mc {

namespace advertiser_detail {

// The frame goes out before the close, so the inviting side can tell a refusal from a lost
// connection.
void decline(Channel& channel) {
    channel.send(FrameKind::decline, fnd::Data());
    channel.close();
}

// An invitation whose handler went without being called is declined.
struct PendingInvitation {
    std::shared_ptr<Channel> channel;
    // Atomic because the handler may be called from any thread.
    std::atomic<bool> answered{false};
    // Copies of the handler share this object, so it runs when the last copy is gone.
    ~PendingInvitation() {
        if (!answered.load()) decline(*channel);
    }
};

}  // namespace advertiser_detail

std::shared_ptr<NearbyServiceAdvertiser> NearbyServiceAdvertiser::make(std::shared_ptr<PeerID> myPeerID,
                                                                       std::string serviceType) {
    // The constructor is private, which rules out make_shared; weak_from_this needs the object to
    // be owned by a shared_ptr.
    return std::shared_ptr<NearbyServiceAdvertiser>(
        new NearbyServiceAdvertiser(std::move(myPeerID), std::move(serviceType)));
}

NearbyServiceAdvertiser::NearbyServiceAdvertiser(std::shared_ptr<PeerID> myPeerID, std::string serviceType)
    : myPeerID_(std::move(myPeerID)),
      serviceType_(std::move(serviceType)),
      delegateQueue_(fnd::DispatchQueue::makeSerial("mc.advertiser.delegate")) {}

// Joins the listener thread, which works on a plain `this`, before the members go.
NearbyServiceAdvertiser::~NearbyServiceAdvertiser() {
    stopAdvertisingPeer();
}

void NearbyServiceAdvertiser::setDelegate(std::weak_ptr<NearbyServiceAdvertiserDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// startAdvertisingPeer calls this with mutex_ held, so it only queues the report; the block takes
// the mutex later, on the queue.
void NearbyServiceAdvertiser::failed(const fnd::Error& error) {
    std::weak_ptr<NearbyServiceAdvertiser> weak = weak_from_this();
    delegateQueue_->async([weak, error] {
        auto advertiser = weak.lock();
        if (!advertiser) return;
        std::shared_ptr<NearbyServiceAdvertiserDelegate> delegate;
        {
            // Held just long enough to copy the pointer. The delegate is called with the mutex
            // free and may call setDelegate or start again from there.
            std::lock_guard lock(advertiser->mutex_);
            delegate = advertiser->delegate_.lock();
        }
        if (delegate) delegate->didNotStartAdvertisingPeer(*advertiser, error);
    });
}

void NearbyServiceAdvertiser::startAdvertisingPeer() {
    std::lock_guard lock(mutex_);
    if (listening_.load()) return;
    auto folder = DiscoveryFolder::forServiceType(serviceType_);
    if (!folder) {
        failed(folder.error());
        return;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system choose one; getsockname then reads the choice back
    // into this struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The socket listens before its port is published, so whoever reads the entry can connect at
    // once. pipe2 comes last, so on a failure here only the socket is left to close.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        if (fd >= 0) ::close(fd);
        failed(fnd::Error(kPeerErrorDomain, kPeerErrorUnknown,
                          {{fnd::kLocalizedDescriptionKey, "The advertiser could not listen."}}));
        return;
    }
    // The port is in network byte order: without ntohs, 40123 (0x9CBB) would read as 48028
    // (0xBB9C) on a little-endian machine.
    const int port = ntohs(address.sin_port);
    DiscoveryEntry entry{myPeerID_->uniqueId(), myPeerID_->displayName(), port, ::getpid()};
    if (auto published = folder->publish(entry); !published) {
        ::close(fd);
        for (int& end : wake_) {
            ::close(end);
            end = -1;
        }
        failed(published.error());
        return;
    }
    folder_ = std::move(folder.value());
    listenFd_ = fd;
    port_.store(port);
    // Set before the thread starts, since listen() ends as soon as it finds this false.
    listening_.store(true);
    listener_ = std::thread([this] { listen(); });
}

void NearbyServiceAdvertiser::stopAdvertisingPeer() {
    std::thread listener;
    {
        std::lock_guard lock(mutex_);
        // The exchange lets one caller do the stopping; a repeated call, or one without a start,
        // returns here.
        if (!listening_.exchange(false)) return;
        // Withdrawn first, so that no one newly finds a port about to close.
        if (folder_) folder_->withdraw(myPeerID_->uniqueId());
        folder_.reset();
        const char stop = 1;
        (void)!::write(wake_[1], &stop, 1);
        listener = std::move(listener_);
    }
    // Joined with mutex_ free, so delegate blocks that need it can go on. The descriptors are
    // closed only afterwards, because the listener polls them until it ends.
    if (listener.joinable()) listener.join();
    std::lock_guard lock(mutex_);
    ::close(listenFd_);
    listenFd_ = -1;
    for (int& end : wake_) {
        ::close(end);
        end = -1;
    }
    port_.store(0);
}

void NearbyServiceAdvertiser::listen() {
    while (listening_.load()) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        // No timeout: only a connection, the wake pipe or a signal ends the wait.
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[0].revents != 0) return;
        if ((fds[1].revents & POLLIN) == 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::weak_ptr<NearbyServiceAdvertiser> weak = weak_from_this();
        // A thread for each connection, because the wait for an invitation can last
        // kHandshakeSeconds and must not hold up other peers. The weak pointer lets the advertiser
        // go before the thread gets to run.
        std::thread([weak, fd] {
            if (auto advertiser = weak.lock()) {
                advertiser->answer(fd);
            } else {
                ::close(fd);
            }
        }).detach();
    }
}

void NearbyServiceAdvertiser::answer(int fd) {
    auto channel = Channel::handshake(fd, false);
    if (!channel) return;
    auto invite = channel.value()->receiveFrame(kHandshakeSeconds);
    if (!invite || invite->first != FrameKind::invite || invite->second.length() > 1024) {
        channel.value()->close();
        return;
    }
    const auto& nameBytes = invite->second;
    // The invitation carries only a name, so the peer gets a fresh random identifier: two inviters
    // named alike remain two peers.
    auto peer = PeerID::make(std::string(reinterpret_cast<const char*>(nameBytes.bytes()), nameBytes.length()));
    auto pending = std::make_shared<advertiser_detail::PendingInvitation>();
    pending->channel = channel.value();
    InvitationHandler handler = [pending, peer](bool accept, std::shared_ptr<Session> session) {
        // The first answer counts and later ones are ignored. This also switches off the
        // destructor's decline, so the paths below must decline by themselves.
        if (pending->answered.exchange(true)) return;
        // Accepting without a session, or with one that does not adopt the channel, ends as a
        // decline.
        if (accept && session && session->adoptAcceptedChannel(pending->channel, peer)) return;
        advertiser_detail::decline(*pending->channel);
    };
    const std::string code = pending->channel->confirmationCode();
    std::weak_ptr<NearbyServiceAdvertiser> weak = weak_from_this();
    delegateQueue_->async([weak, peer, code, handler] {
        auto advertiser = weak.lock();
        std::shared_ptr<NearbyServiceAdvertiserDelegate> delegate;
        // An invitation that reaches the queue after advertising has stopped is declined without
        // asking the delegate.
        if (advertiser && advertiser->listening_.load()) {
            std::lock_guard lock(advertiser->mutex_);
            delegate = advertiser->delegate_.lock();
        }
        if (!delegate) {
            handler(false, nullptr);
            return;
        }
        delegate->didReceiveInvitationFromPeer(*advertiser, peer, code, handler);
    });
}

}  // namespace mc
