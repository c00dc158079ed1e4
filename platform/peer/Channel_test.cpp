/*
 * Drives real Channel objects over Unix socket pairs and checks codes, frame order, the single
 * close report and the refusal of altered input. handshakeOver() runs both ends of a handshake,
 * and ChannelLog collects what the reader threads report. For damaged frames, one relay thread
 * passes the handshake and rewrites what follows, while a second carries the answers back. Those
 * threads read until their stream ends, so the sockets must be shut down before they are joined.
 */
#include "platform/peer/Channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mc {
namespace {

using ChannelBytes = std::vector<uint8_t>;
// The initiator's two handshake frames, which a relay passes untouched.
constexpr size_t kInitiatorHandshakeBytes = 2 * (4 + 37);

struct ChannelEnds {
    std::shared_ptr<Channel> initiator;
    std::shared_ptr<Channel> responder;
};

// Each side blocks until the other answers, so the responder needs its own thread. Its result
// starts as a placeholder error and is read only after the join. An end that failed comes back
// null.
ChannelEnds handshakeOver(int initiatorFd, int responderFd) {
    fnd::Result<std::shared_ptr<Channel>> responder = fnd::Error("test", 0);
    std::thread answering([&] { responder = Channel::handshake(responderFd, false); });
    auto initiator = Channel::handshake(initiatorFd, true);
    answering.join();
    EXPECT_TRUE(initiator.ok());
    EXPECT_TRUE(responder.ok());
    return {initiator.ok() ? initiator.value() : nullptr, responder.ok() ? responder.value() : nullptr};
}

// What a started channel hands on, and how often it reported its end.
struct ChannelLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> frames;
    int closes = 0;

    // The handlers run on the channel's reader thread and capture `this`, so the log must outlive
    // them and its fields need the mutex.
    void start(Channel& channel) {
        channel.start(
            [this](FrameKind, fnd::Data body) {
                std::lock_guard lock(mutex);
                frames.emplace_back(reinterpret_cast<const char*>(body.bytes()), body.length());
                changed.notify_all();
            },
            [this] {
                std::lock_guard lock(mutex);
                ++closes;
                changed.notify_all();
            });
    }
    bool waitClosed() {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting, so an earlier close isn't missed; false means
        // five seconds passed without one.
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return closes > 0; });
    }
};

TEST(ChannelTest, BothEndsShowOneSixDigitCodeAndFramesArriveInOrderEachWay) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    auto ends = handshakeOver(fds[0], fds[1]);
    ASSERT_TRUE(ends.initiator && ends.responder);
    EXPECT_EQ(ends.initiator->confirmationCode(), ends.responder->confirmationCode());
    EXPECT_EQ(ends.initiator->confirmationCode().size(), 6u);

    ChannelLog initiatorLog, responderLog;
    initiatorLog.start(*ends.initiator);
    responderLog.start(*ends.responder);
    for (const char* text : {"first", "second", "third"}) {
        ASSERT_TRUE(ends.initiator->send(FrameKind::data, fnd::Data::fromString(text)));
    }
    ASSERT_TRUE(ends.responder->send(FrameKind::data, fnd::Data::fromString("back")));
    {
        std::unique_lock lock(responderLog.mutex);
        ASSERT_TRUE(responderLog.changed.wait_for(lock, std::chrono::seconds(5),
                                                  [&] { return responderLog.frames.size() == 3; }));
        EXPECT_EQ(responderLog.frames, (std::vector<std::string>{"first", "second", "third"}));
    }
    ends.initiator->close();
    EXPECT_TRUE(initiatorLog.waitClosed());
    EXPECT_TRUE(responderLog.waitClosed());
    // The pause gives a second close report time to show up before the counts are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(initiatorLog.closes, 1);
    EXPECT_EQ(responderLog.closes, 1);
    EXPECT_FALSE(ends.initiator->send(FrameKind::data, fnd::Data::fromString("late")));
}

TEST(ChannelTest, CodesComeFromTheTranscriptAndDifferWhenAKeyIsSwapped) {
    auto a = KeyPair::generate();
    auto b = KeyPair::generate();
    auto c = KeyPair::generate();
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    auto aWithB = a->derive(b->publicKey(), true);
    auto bWithA = b->derive(a->publicKey(), false);
    // A relay that answers with its own key gets its own code on each side.
    auto aWithC = a->derive(c->publicKey(), true);
    ASSERT_TRUE(aWithB.ok() && bWithA.ok() && aWithC.ok());
    EXPECT_EQ(aWithB->code, bWithA->code);
    // One side sends with the key the other receives with, and the two directions never share a
    // key.
    EXPECT_EQ(aWithB->sendKey, bWithA->receiveKey);
    EXPECT_EQ(aWithB->receiveKey, bWithA->sendKey);
    EXPECT_NE(aWithB->sendKey, aWithB->receiveKey);
    EXPECT_NE(aWithB->code, aWithC->code);
    EXPECT_EQ(aWithB->code, confirmationCodeFromTranscript(transcriptHash(a->publicKey(), b->publicKey())));
    // A low-order key (all zeros) would fix the secret: refused.
    EXPECT_FALSE(a->derive(PublicKey{}, true).ok());
}

// Copies one direction of a socket pair to another, letting `change` rewrite the bytes after the
// handshake, as a hostile relay or a damaged link would.
void relay(int from, int to, std::function<ChannelBytes(ChannelBytes)> change) {
    ChannelBytes passed;
    uint8_t buffer[4096];
    ssize_t n;
    // Two frames of 41 bytes, 'C' and 'I', make 82.
    size_t handshakeLeft = kInitiatorHandshakeBytes;
    while (handshakeLeft > 0 && (n = ::recv(from, buffer, sizeof buffer, 0)) > 0) {
        // One read may hold the end of the handshake and the start of the frames. With 41 bytes
        // left and 73 read, 41 go on now and 32 are kept for `change`.
        const size_t now = std::min(handshakeLeft, static_cast<size_t>(n));
        ::send(to, buffer, now, MSG_NOSIGNAL);
        handshakeLeft -= now;
        passed.insert(passed.end(), buffer + now, buffer + n);
    }
    // The rest is read whole until the sender stops, then rewritten and passed on.
    while ((n = ::recv(from, buffer, sizeof buffer, 0)) > 0) passed.insert(passed.end(), buffer, buffer + n);
    ChannelBytes changed = change(std::move(passed));
    ::send(to, changed.data(), changed.size(), MSG_NOSIGNAL);
    ::shutdown(to, SHUT_WR);
}

TEST(ChannelTest, BrokenFramesEndTheChannelOnceAndNothingOfThemIsHandedOn) {
    // Each frame "one", "two" is 4 + 8 + 1 + 3 + 16 = 32 bytes on the wire.
    constexpr size_t kFrame = 32;
    struct Damage {
        const char* what;
        std::function<ChannelBytes(ChannelBytes)> change;
        std::vector<std::string> handedOn;
    };
    const std::vector<Damage> damages = {
        {"untouched", [](ChannelBytes b) { return b; }, {"one", "two"}},
        {"a ciphertext byte flipped",
         [](ChannelBytes b) {
             // Byte 12 follows the 4 length and 8 counter bytes, so it is the first encrypted one.
             // The tag check fails and nothing is handed on.
             b[12] ^= 1;
             return b;
         },
         {}},
        {"a tag byte of the second frame flipped",
         [](ChannelBytes b) {
             // Index 63 is the last byte of the second frame's tag; the first frame is intact and
             // still arrives.
             b[2 * kFrame - 1] ^= 0x80;
             return b;
         },
         {"one"}},
        {"the first frame replayed",
         [](ChannelBytes b) {
             // The counters on the wire become 0, 0, 1. The second 0 comes where 1 is expected,
             // which ends the channel after "one".
             ChannelBytes replayed(b.begin(), b.begin() + kFrame);
             replayed.insert(replayed.end(), b.begin(), b.end());
             return replayed;
         },
         {"one"}},
        {"a frame skipped",
         [](ChannelBytes b) { return ChannelBytes(b.begin() + kFrame, b.end()); },
         {}},
        {"a length over the limit",
         [](ChannelBytes) {
             // 1048577 is sent as 00 10 00 01 with nothing behind it: the receiver refuses the
             // length before it reads further.
             const uint32_t length = kMaxFrameBytes + 1;
             return ChannelBytes{uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                 uint8_t(length)};
         },
         {}},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        // The initiator holds toRelay[0] and the responder fromRelay[1]; the relay threads work on
        // the two ends between them.
        int toRelay[2], fromRelay[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, toRelay), 0);
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fromRelay), 0);
        std::thread forward([&] { relay(toRelay[1], fromRelay[0], damage.change); });
        // The responder's answers go straight back.
        std::thread backward([&] {
            uint8_t buffer[4096];
            ssize_t n;
            while ((n = ::recv(fromRelay[0], buffer, sizeof buffer, 0)) > 0) {
                ::send(toRelay[1], buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
        });
        auto ends = handshakeOver(toRelay[0], fromRelay[1]);
        ASSERT_TRUE(ends.initiator && ends.responder);
        ChannelLog log;
        log.start(*ends.responder);
        ends.initiator->send(FrameKind::data, fnd::Data::fromString("one"));
        ends.initiator->send(FrameKind::data, fnd::Data::fromString("two"));
        ::shutdown(toRelay[0], SHUT_WR);
        // The relay holds the frames back until the shutdown above ends its input; without that,
        // this join would never return. Afterwards the altered bytes have been passed on.
        forward.join();
        EXPECT_TRUE(log.waitClosed());
        // Shutting down the responder's socket ends the backward thread's recv() loop, so this
        // must come before its join.
        ends.responder->close();
        ends.initiator->close();
        backward.join();
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.frames, damage.handedOn);
        EXPECT_EQ(log.closes, 1);
        ::close(toRelay[1]);
        ::close(fromRelay[0]);
    }
}

TEST(ChannelTest, AHandshakeWhoseKeyBreaksItsCommitmentFails) {
    // The responder learns the initiator's key only after its commitment; another key fails.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::thread liar([fd = fds[0]] {
        auto frame = [](char step, uint8_t fill) {
            ChannelBytes bytes = {0, 0, 0, 37, 'O', 'V', 'P', '1', uint8_t(step)};
            // The first nine bytes are length, magic and step; resizing to 41 fills the other 32
            // with `fill`.
            bytes.resize(4 + 37, fill);
            return bytes;
        };
        // The commitment is 32 bytes of 1, while the key sent later is 32 bytes of 9, whose
        // SHA-256 is something else.
        auto commit = frame('C', 1);
        ::send(fd, commit.data(), commit.size(), MSG_NOSIGNAL);
        uint8_t answer[41];
        ::recv(fd, answer, sizeof answer, MSG_WAITALL);
        auto key = frame('I', 9);
        ::send(fd, key.data(), key.size(), MSG_NOSIGNAL);
    });
    // The failed handshake has already closed fds[1], so the test closes just the other end.
    EXPECT_FALSE(Channel::handshake(fds[1], false).ok());
    liar.join();
    ::close(fds[0]);
}

}  // namespace
}  // namespace mc
