#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace fnd {
class URLSession;
class URLSessionTask;
}  // namespace fnd

namespace push {

// Where the push service is: the cloud services' base URL and the authority file trusted for it
// ("" for the system's; TLS is verified either way).
struct PushEndpoint {
    std::string url;
    std::string trustedCertificatesFile;
};

// The device's side of the push service. It registers the device once (POST /push/v1/devices)
// and keeps the token and the stream's secret in the keychain, so a restart reuses them; it
// holds the device's stream (GET /push/v1/stream, one JSON object a line) open on a worker
// thread and hands each push's payload on, on the main run loop: to the key-value store's
// handler when the payload has a "kvs" key, else to un::RemoteNotifications, as a push the
// system delivers. A stream that ends is opened again after 1 s, doubling up to 60 s with
// jitter (the wait starts over once a stream opened); a stream silent for longer than the
// heartbeat limit is taken for dead and opened again; a 401 means the service forgot the
// device, which then registers again.
//
// The secret and the token appear in no log line and no error text.
class PushClient {
public:
    static constexpr const char* kErrorDomain = "org.orvane.push";
    // The service refused the registration or answered something that is no registration.
    static constexpr int64_t kErrorRegistration = 1;
    // No endpoint is configured.
    static constexpr int64_t kErrorNotConfigured = 2;
    // The keychain item's service.
    static constexpr const char* kKeychainService = "org.orvane.push";

    struct Options {
        // The keychain item's account: one device registration each (tests run two).
        std::string keychainAccount = "device";
        // A stream that brings nothing, not even a heartbeat, for this long is opened again.
        std::chrono::seconds heartbeatLimit{60};
        // The first wait before a stream is opened again, and the longest.
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds longestRetry{60000};
        // Takes each push's payload in place of the key-value store and un::RemoteNotifications
        // (on the session's queue); none: those two.
        std::function<void(const fnd::Value& payload)> deliver;
    };

    using PayloadHandler = std::function<void(const fnd::Value& payload)>;

    explicit PushClient(PushEndpoint endpoint);
    PushClient(PushEndpoint endpoint, Options options);
    // Stops the stream and waits for the worker to end.
    ~PushClient();
    PushClient(const PushClient&) = delete;
    PushClient& operator=(const PushClient&) = delete;

    // Registers the device unless the keychain holds its registration, and answers its token
    // (64 hex digits). Blocks for the registration's request at most (the session's time-outs
    // bound it). Errors: no endpoint (kErrorNotConfigured), the service refused or answered no
    // registration (kErrorRegistration), or the URL session's error.
    fnd::Result<std::string> registeredToken();
    // The token known so far ("" before a registration was made or read).
    std::string currentToken() const;
    // Starts holding the stream (registering first when needed); does nothing when started.
    void start();
    // Ends the stream and the worker; a later start() opens it again.
    void stop();
    // Whether a stream is open now (its reply head came with status 2xx).
    bool isStreaming() const;

    // Where payloads with a "kvs" key go; none: they are dropped. Set by the key-value store.
    static void setKeyValueStoreHandler(PayloadHandler handler);

    // The token as the bytes un::RemoteNotifications hands the application (32 bytes).
    static std::optional<fnd::Data> tokenBytes(const std::string& hexToken);

private:
    struct Registration {
        std::string token;
        std::string secret;
    };
    enum class StreamEnd { Stopped, Unauthorized, Failed, Ended };

    std::optional<Registration> storedRegistration() const;
    std::optional<fnd::Error> ensureRegistration();
    void forgetRegistration();
    StreamEnd holdStream(bool& opened);
    void run();
    void handleLine(const std::string& line);
    bool waitUnlessStopped(std::chrono::milliseconds delay);

    PushEndpoint endpoint_;
    Options options_;
    std::shared_ptr<fnd::URLSession> session_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Registration> registration_;
    std::shared_ptr<fnd::URLSessionTask> streamTask_;
    bool stopping_ = false;
    bool streaming_ = false;
    std::thread worker_;
    // Serializes registrations (token() and the worker may ask at once).
    std::mutex registering_;
};

}  // namespace push
