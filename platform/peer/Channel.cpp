/*
 * Runs a three-step X25519 handshake over a connected stream socket, then carries AES-256-GCM
 * frames both ways on it. Channel::handshake() makes a key pair, swaps public keys, derives one
 * key per direction and hands the socket to a new Channel. send() seals on the caller's thread
 * under a mutex; receiveFrame() is called directly before start() and by the reader thread after
 * it. A failed read or write clears open_ and shuts the socket down, which wakes a blocked reader,
 * while the descriptor itself stays open until the destructor.
 */
#include "platform/peer/Channel.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/LocalSocket.h"

namespace mc {

namespace channel_detail {

constexpr const char* kTranscriptLabel = "orvane-peer 1";
// One label per direction makes the two keys from one secret differ. Both ends must use the same
// strings, or their keys don't match.
constexpr const char* kInitiatorKeyInfo = "orvane-peer 1 initiator to responder";
constexpr const char* kResponderKeyInfo = "orvane-peer 1 responder to initiator";
constexpr uint8_t kMagic[4] = {'O', 'V', 'P', '1'};
// Magic, step byte and a 32-byte key or hash make 37; with the length prefix, a handshake frame
// takes 41 bytes.
constexpr uint32_t kHandshakeBodyBytes = 4 + 1 + 32;
constexpr size_t kCounterBytes = 8;
constexpr size_t kTagBytes = 16;

fnd::Error channelError(int64_t code, const std::string& description) {
    return fnd::Error(kPeerErrorDomain, code, {{fnd::kLocalizedDescriptionKey, description}});
}

using Clock = std::chrono::steady_clock;

// Reads exactly `length` bytes before `deadline` (none when `forever`).
bool readExact(int fd, uint8_t* into, size_t length, Clock::time_point deadline, bool forever) {
    // The deadline covers the whole read: the time left is worked out again on each pass, so bytes
    // that trickle in can't extend it. False means a timeout, a socket error or the peer's end of
    // stream.
    size_t got = 0;
    while (got < length) {
        int waitMs = -1;
        if (!forever) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The cast cuts to whole milliseconds, so less than 1 ms left counts as expired. A
            // negative value must not reach poll(), which would wait for ever.
            if (left.count() <= 0) return false;
            waitMs = static_cast<int>(left.count());
        }
        pollfd poller{fd, POLLIN, 0};
        int ready = ::poll(&poller, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = ::recv(fd, into + got, length - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Writes the low `width` bytes, most significant first: 37 in four bytes becomes 00 00 00 25 in
// hex.
void putBigEndian(uint8_t* into, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        into[width - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t bigEndian(const uint8_t* from, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | from[i];
    return value;
}

bool sendHandshake(int fd, char step, const std::array<uint8_t, 32>& bytes) {
    uint8_t frame[4 + kHandshakeBodyBytes];
    putBigEndian(frame, kHandshakeBodyBytes, 4);
    std::memcpy(frame + 4, kMagic, 4);
    frame[8] = static_cast<uint8_t>(step);
    std::memcpy(frame + 9, bytes.data(), 32);
    return fnd::sendAllBytes(fd, frame, sizeof frame);
}

// Reads a fixed 41 bytes before checking them, so the length field never decides how much is read.
// A step out of order fails, and `bytes` is then left as it was.
bool receiveHandshake(int fd, char step, std::array<uint8_t, 32>& bytes, Clock::time_point deadline) {
    uint8_t frame[4 + kHandshakeBodyBytes];
    if (!readExact(fd, frame, sizeof frame, deadline, false)) return false;
    if (bigEndian(frame, 4) != kHandshakeBodyBytes || std::memcmp(frame + 4, kMagic, 4) != 0 ||
        frame[8] != static_cast<uint8_t>(step)) {
        return false;
    }
    std::memcpy(bytes.data(), frame + 9, 32);
    return true;
}

std::array<uint8_t, 32> sha256(const uint8_t* bytes, size_t length) {
    std::array<uint8_t, 32> digest{};
    SHA256(bytes, length, digest.data());
    return digest;
}

bool hkdf(const std::array<uint8_t, 32>& secret, const std::array<uint8_t, 32>& salt,
          const char* info, std::array<uint8_t, 32>& out) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    size_t length = out.size();
    bool ok = context != nullptr && EVP_PKEY_derive_init(context) > 0 &&
              EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()) > 0 &&
              EVP_PKEY_CTX_set1_hkdf_salt(context, salt.data(), static_cast<int>(salt.size())) > 0 &&
              EVP_PKEY_CTX_set1_hkdf_key(context, secret.data(), static_cast<int>(secret.size())) > 0 &&
              EVP_PKEY_CTX_add1_hkdf_info(context, reinterpret_cast<const unsigned char*>(info),
                                          static_cast<int>(std::strlen(info))) > 0 &&
              EVP_PKEY_derive(context, out.data(), &length) > 0 && length == out.size();
    EVP_PKEY_CTX_free(context);
    return ok;
}

// Four zero bytes, then the counter: counter 1 gives eleven zero bytes and 01. GCM must not see a
// nonce twice under one key, so the counter may not repeat.
void nonceFor(uint64_t counter, uint8_t nonce[12]) {
    std::memset(nonce, 0, 12);
    putBigEndian(nonce + 4, counter, 8);
}

}  // namespace channel_detail

using namespace channel_detail;

fnd::Result<KeyPair> KeyPair::generate() {
    KeyPair pair;
    if (RAND_bytes(pair.private_.data(), static_cast<int>(pair.private_.size())) != 1) {
        return channelError(kPeerErrorUnknown, "No random bytes for a key.");
    }
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, pair.private_.data(),
                                                 pair.private_.size());
    size_t length = pair.public_.size();
    bool ok = key != nullptr && EVP_PKEY_get_raw_public_key(key, pair.public_.data(), &length) == 1 &&
              length == pair.public_.size();
    EVP_PKEY_free(key);
    if (!ok) return channelError(kPeerErrorUnknown, "The key pair could not be made.");
    return pair;
}

// Hashes 13 + 32 + 32 = 77 bytes, the label without its terminating zero. Both sides must pass the
// initiator's key first, or their codes and keys differ.
std::array<uint8_t, 32> transcriptHash(const PublicKey& initiator, const PublicKey& responder) {
    std::vector<uint8_t> transcript(kTranscriptLabel, kTranscriptLabel + std::strlen(kTranscriptLabel));
    transcript.insert(transcript.end(), initiator.begin(), initiator.end());
    transcript.insert(transcript.end(), responder.begin(), responder.end());
    return sha256(transcript.data(), transcript.size());
}

std::string confirmationCodeFromTranscript(const std::array<uint8_t, 32>& transcript) {
    char code[8];
    // The first four hash bytes, read as one number, are cut to six digits with leading zeros
    // kept: 00 0F 42 41 is 1000001, which gives "000001".
    std::snprintf(code, sizeof code, "%06u",
                  static_cast<unsigned>(bigEndian(transcript.data(), 4) % 1000000u));
    return code;
}

fnd::Result<ChannelKeys> KeyPair::derive(const PublicKey& peer, bool initiator) const {
    EVP_PKEY* own = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_.data(), private_.size());
    EVP_PKEY* other = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size());
    EVP_PKEY_CTX* context = own != nullptr ? EVP_PKEY_CTX_new(own, nullptr) : nullptr;
    std::array<uint8_t, 32> secret{};
    size_t length = secret.size();
    bool ok = context != nullptr && other != nullptr && EVP_PKEY_derive_init(context) > 0 &&
              EVP_PKEY_derive_set_peer(context, other) > 0 &&
              EVP_PKEY_derive(context, secret.data(), &length) > 0 && length == secret.size();
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(other);
    EVP_PKEY_free(own);
    // A low-order public key gives the all-zero secret: refused, it would fix the keys.
    if (!ok || std::all_of(secret.begin(), secret.end(), [](uint8_t b) { return b == 0; })) {
        return channelError(kPeerErrorUnknown, "The key exchange failed.");
    }
    const PublicKey& initiatorKey = initiator ? public_ : peer;
    const PublicKey& responderKey = initiator ? peer : public_;
    const auto transcript = transcriptHash(initiatorKey, responderKey);
    ChannelKeys keys;
    // The labels swap with the role, so the initiator's send key equals the responder's receive
    // key and the other way round.
    if (!hkdf(secret, transcript, initiator ? kInitiatorKeyInfo : kResponderKeyInfo, keys.sendKey) ||
        !hkdf(secret, transcript, initiator ? kResponderKeyInfo : kInitiatorKeyInfo, keys.receiveKey)) {
        return channelError(kPeerErrorUnknown, "The keys could not be derived.");
    }
    keys.code = confirmationCodeFromTranscript(transcript);
    OPENSSL_cleanse(secret.data(), secret.size());
    return keys;
}

// Takes over `fd` at once: each failing return goes through fail(), which closes it, and on
// success the Channel's destructor does. Callers must not close it themselves.
fnd::Result<std::shared_ptr<Channel>> Channel::handshake(int fd, bool initiator) {
    auto fail = [fd](const char* what) -> fnd::Result<std::shared_ptr<Channel>> {
        ::close(fd);
        return channelError(kPeerErrorNotConnected, what);
    };
    auto pair = KeyPair::generate();
    if (!pair) return fail("No key pair.");
    // One deadline serves all the receives, so the responder's waits for 'C' and 'I' share the ten
    // seconds.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(kHandshakeSeconds * 1000));
    PublicKey peer{};
    if (initiator) {
        // The initiator commits to its key before it sees the responder's, so neither side can
        // pick a key after the fact to steer the code.
        const PublicKey& own = pair->publicKey();
        // The && order is the protocol: the key itself goes out only after the responder's 'R' has
        // arrived.
        if (!sendHandshake(fd, 'C', sha256(own.data(), own.size())) ||
            !receiveHandshake(fd, 'R', peer, deadline) || !sendHandshake(fd, 'I', own)) {
            return fail("The handshake failed.");
        }
    } else {
        std::array<uint8_t, 32> commitment{};
        // The responder shows its key once it holds the commitment, then requires the key in 'I'
        // to hash to it.
        if (!receiveHandshake(fd, 'C', commitment, deadline) ||
            !sendHandshake(fd, 'R', pair->publicKey()) || !receiveHandshake(fd, 'I', peer, deadline) ||
            sha256(peer.data(), peer.size()) != commitment) {
            return fail("The handshake failed.");
        }
    }
    auto keys = pair->derive(peer, initiator);
    if (!keys) return fail("The key exchange failed.");
    return std::shared_ptr<Channel>(new Channel(fd, initiator, std::move(keys.value())));
}

Channel::Channel(int fd, bool initiator, ChannelKeys keys)
    : fd_(fd), initiator_(initiator), keys_(std::move(keys)) {}

Channel::~Channel() {
    open_.store(false);
    ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) {
        // The last reference may be the reader thread's own, and then this runs on that thread. It
        // can't join itself, and destroying a joinable std::thread ends the program, so it is
        // detached.
        if (reader_.get_id() == std::this_thread::get_id()) {
            reader_.detach();
        } else {
            reader_.join();
        }
    }
    ::close(fd_);
    OPENSSL_cleanse(keys_.sendKey.data(), keys_.sendKey.size());
    OPENSSL_cleanse(keys_.receiveKey.data(), keys_.receiveKey.size());
}

bool Channel::send(FrameKind kind, const fnd::Data& body) {
    if (!open_.load()) return false;
    // One kind byte precedes the body. For "one" the frame is 8 + 4 + 16 = 28 bytes, 32 with the
    // length prefix. A body over 1048576 - 25 = 1048551 bytes returns false and leaves the channel
    // open.
    const size_t plainLength = 1 + body.length();
    const size_t frameLength = kCounterBytes + plainLength + kTagBytes;
    if (frameLength > kMaxFrameBytes) return false;
    std::vector<uint8_t> plain(plainLength);
    plain[0] = static_cast<uint8_t>(kind);
    if (!body.empty()) std::memcpy(plain.data() + 1, body.bytes(), body.length());

    // Held from reading the counter to the end of the write, so frames reach the wire in counter
    // order. close() doesn't take this lock, so it can cut off a blocked write.
    std::lock_guard lock(sendMutex_);
    if (!open_.load()) return false;
    std::vector<uint8_t> frame(4 + frameLength);
    putBigEndian(frame.data(), frameLength, 4);
    putBigEndian(frame.data() + 4, sendCounter_, kCounterBytes);
    uint8_t nonce[12];
    nonceFor(sendCounter_, nonce);
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    int written = 0;
    int tail = 0;
    // The null output pointer passes the length bytes as additional data: they travel in the open,
    // but the tag covers them. A changed counter breaks the tag too, because it makes the nonce.
    bool ok = cipher != nullptr &&
              EVP_EncryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, keys_.sendKey.data(), nonce) == 1 &&
              EVP_EncryptUpdate(cipher, nullptr, &written, frame.data(), 4) == 1 &&
              EVP_EncryptUpdate(cipher, frame.data() + 4 + kCounterBytes, &written, plain.data(),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(cipher, frame.data() + 4 + kCounterBytes + written, &tail) == 1 &&
              EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                                  frame.data() + 4 + kCounterBytes + plainLength) == 1;
    EVP_CIPHER_CTX_free(cipher);
    // Counts up even when sealing or sending failed, so no nonce is used twice.
    ++sendCounter_;
    // A failed write may have left part of a frame on the wire, and the peer couldn't find the
    // next one's start, so the channel ends.
    if (!ok || !fnd::sendAllBytes(fd_, frame.data(), frame.size())) {
        open_.store(false);
        ::shutdown(fd_, SHUT_RDWR);
        return false;
    }
    return true;
}

// Every failure closes the channel, a timeout too: part of a frame may have been read, and nothing
// in the stream marks the next frame's start.
fnd::Result<std::pair<FrameKind, fnd::Data>> Channel::receiveFrame(double seconds) {
    auto fail = [this]() -> fnd::Result<std::pair<FrameKind, fnd::Data>> {
        close();
        return channelError(kPeerErrorNotConnected, "The channel closed.");
    };
    const bool forever = seconds < 0;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(forever ? 0 : seconds * 1000));
    uint8_t header[4 + kCounterBytes];
    if (!open_.load() || !readExact(fd_, header, 4, deadline, forever)) return fail();
    const uint64_t frameLength = bigEndian(header, 4);
    // The lower bound, 8 + 1 + 16 = 25, guarantees that plain[0] exists; the upper one is checked
    // before the buffers are allocated.
    if (frameLength > kMaxFrameBytes || frameLength < kCounterBytes + 1 + kTagBytes) return fail();
    if (!readExact(fd_, header + 4, kCounterBytes, deadline, forever)) return fail();
    const uint64_t counter = bigEndian(header + 4, kCounterBytes);
    // Both sides count from 0, so a repeated or skipped frame is refused before its contents are
    // read.
    if (counter != receiveCounter_) return fail();
    const size_t sealedLength = frameLength - kCounterBytes;
    std::vector<uint8_t> sealed(sealedLength);
    if (!readExact(fd_, sealed.data(), sealed.size(), deadline, forever)) return fail();
    const size_t plainLength = sealedLength - kTagBytes;
    std::vector<uint8_t> plain(plainLength);
    uint8_t nonce[12];
    nonceFor(counter, nonce);
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    int written = 0;
    int tail = 0;
    // The additional data must be the same four bytes as in send(). The final call compares the
    // tag; until it succeeds, `plain` is unverified and must not leave this method.
    bool ok = cipher != nullptr &&
              EVP_DecryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, keys_.receiveKey.data(), nonce) == 1 &&
              EVP_DecryptUpdate(cipher, nullptr, &written, header, 4) == 1 &&
              EVP_DecryptUpdate(cipher, plain.data(), &written, sealed.data(),
                                static_cast<int>(plainLength)) == 1 &&
              EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                                  sealed.data() + plainLength) == 1 &&
              EVP_DecryptFinal_ex(cipher, plain.data() + written, &tail) == 1;
    EVP_CIPHER_CTX_free(cipher);
    if (!ok) return fail();
    ++receiveCounter_;
    const auto kind = static_cast<FrameKind>(plain[0]);
    return std::make_pair(kind, fnd::Data(plain.data() + 1, plain.size() - 1));
}

// Call it once: assigning over a joinable reader_ ends the program. The handlers are stored first
// because the new thread reads them without a lock.
void Channel::start(FrameHandler onFrame, CloseHandler onClosed) {
    onFrame_ = std::move(onFrame);
    onClosed_ = std::move(onClosed);
    started_.store(true);
    // A channel that has already ended gets no thread; onClosed runs here, on the caller's thread.
    if (!open_.load()) {
        closed();
        return;
    }
    // The thread's own reference keeps the channel alive, so dropping the outside ones doesn't
    // stop it; close() or a failed read does.
    reader_ = std::thread([self = shared_from_this()] { self->readLoop(); });
}

void Channel::readLoop() {
    // The thread holds the channel while it reads; it lets go once the channel has ended.
    while (open_.load()) {
        auto frame = receiveFrame(-1);
        if (!frame) break;
        if (onFrame_) onFrame_(frame->first, std::move(frame->second));
    }
    closed();
}

// The flag goes first so that new sends stop; the shutdown then wakes a poll() blocked in
// readExact(). The descriptor isn't closed here, because the reader may still use it and the
// system could give its number to another file.
void Channel::close() {
    open_.store(false);
    // A started channel reports its end from the reader thread, once it has stopped reading.
    ::shutdown(fd_, SHUT_RDWR);
}

void Channel::closed() {
    std::call_once(closeOnce_, [this] {
        if (onClosed_) onClosed_();
    });
}

}  // namespace mc
