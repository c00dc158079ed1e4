#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace mc {

inline constexpr const char* kPeerErrorDomain = "MCErrorDomain";
inline constexpr int64_t kPeerErrorUnknown = 0;
inline constexpr int64_t kPeerErrorNotConnected = 1;
inline constexpr int64_t kPeerErrorInvalidParameter = 2;
inline constexpr int64_t kPeerErrorTimedOut = 4;
inline constexpr int64_t kPeerErrorDeclined = 5;

// The largest frame body (counter, ciphertext and tag) a channel takes.
inline constexpr uint32_t kMaxFrameBytes = 1u << 20;
// Each step of the handshake, and the invitation after it, must arrive within this.
inline constexpr double kHandshakeSeconds = 10.0;

// What travels after the handshake: the first byte of every frame's plain text.
enum class FrameKind : uint8_t { invite = 1, accept = 2, decline = 3, data = 16 };

using PublicKey = std::array<uint8_t, 32>;

// The keys of one side of a channel, derived from an X25519 exchange (README: Handshake).
struct ChannelKeys {
    std::array<uint8_t, 32> sendKey{};
    std::array<uint8_t, 32> receiveKey{};
    // Six decimal digits from the transcript hash; both sides show the same code only when
    // they saw the same two public keys.
    std::string code;
};

// An X25519 key pair, made from the system's secure random source.
class KeyPair {
public:
    static fnd::Result<KeyPair> generate();
    const PublicKey& publicKey() const { return public_; }
    // The keys of this side, given the peer's public key and whether this side connected.
    fnd::Result<ChannelKeys> derive(const PublicKey& peer, bool initiator) const;

private:
    std::array<uint8_t, 32> private_{};
    PublicKey public_{};
};

// The transcript hash: SHA-256 of the label, the initiator's and the responder's public keys.
std::array<uint8_t, 32> transcriptHash(const PublicKey& initiator, const PublicKey& responder);
std::string confirmationCodeFromTranscript(const std::array<uint8_t, 32>& transcript);

// One end of an encrypted, ordered channel over a connected stream socket (TCP on loopback, or
// a socket pair in tests). handshake() runs the key exchange; afterwards frames are sealed with
// AES-256-GCM under a per-direction key, their nonce a counter that must go up by one. A frame
// over kMaxFrameBytes, a counter out of turn or a failed tag closes the channel; the close
// handler runs once, however the channel ends.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    using FrameHandler = std::function<void(FrameKind, fnd::Data)>;
    using CloseHandler = std::function<void()>;

    // Runs the handshake on `fd` (taken over: closed with the channel); an error when it fails
    // or a step is late. Blocks.
    static fnd::Result<std::shared_ptr<Channel>> handshake(int fd, bool initiator);
    ~Channel();

    const std::string& confirmationCode() const { return keys_.code; }
    bool isInitiator() const { return initiator_; }

    // Reads one frame, waiting at most `seconds` (forever when negative); an error closes the
    // channel. Only before start().
    fnd::Result<std::pair<FrameKind, fnd::Data>> receiveFrame(double seconds);
    // Hands every later frame to `onFrame` on the channel's reader thread, in order, and calls
    // `onClosed` once when the channel ends.
    void start(FrameHandler onFrame, CloseHandler onClosed);
    // Seals and sends one frame; false once the channel is closed or the write fails (which
    // closes it). Thread-safe.
    bool send(FrameKind kind, const fnd::Data& body);
    // Ends the channel (idempotent); the close handler runs.
    void close();
    bool isOpen() const { return open_.load(); }

private:
    Channel(int fd, bool initiator, ChannelKeys keys);
    void readLoop();
    void closed();

    int fd_;
    bool initiator_;
    ChannelKeys keys_;
    std::atomic<bool> open_{true};
    std::atomic<bool> started_{false};
    std::mutex sendMutex_;
    uint64_t sendCounter_ = 0;
    uint64_t receiveCounter_ = 0;
    FrameHandler onFrame_;
    CloseHandler onClosed_;
    std::once_flag closeOnce_;
    std::thread reader_;
};

}  // namespace mc
