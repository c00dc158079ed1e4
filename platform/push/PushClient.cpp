/*
 * Keeps a device registered with a push service and holds a stream open on which payloads arrive
 * as JSON lines. A single worker thread loops in run: ensureRegistration finds or requests a token
 * and secret, holdStream reads until the stream ends, and the way it ended decides between a
 * growing pause and a new registration. mutex_ guards the registration, the stream task and the
 * stop flag for short moments, while registering_ is held through a whole registration and is
 * taken first where both are needed. stop wakes a pause, cancels the stream and joins the worker.
 */
#include "platform/push/PushClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <future>
#include <random>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/URLSession.h"
#include "platform/notifications/RemoteNotifications.h"

namespace push {

namespace {

// A local static is built on first use, so a handler can be set even while other statics are still
// being initialised.
std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

// One handler serves all clients in the process. Touch the returned reference only while holding
// handlerMutex.
PushClient::PayloadHandler& keyValueStoreHandler() {
    static PushClient::PayloadHandler handler;
    return handler;
}

fnd::Error pushError(int64_t code, const std::string& description) {
    return fnd::Error(PushClient::kErrorDomain, code,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(description)}});
}

// Accepts exactly 64 lower-case hex digits; "A" passes isxdigit but is turned away by isupper. The
// parameter is unsigned char because a negative char would be undefined behaviour in these
// functions.
bool isHexToken(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isxdigit(c) != 0 && !std::isupper(c);
           });
}

// Lets paths that begin with a slash be appended: "host//" becomes "host". Text of slashes alone
// becomes empty, which ensureRegistration reports as not configured.
std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

}  // namespace

PushClient::PushClient(PushEndpoint endpoint) : PushClient(std::move(endpoint), Options{}) {}

PushClient::PushClient(PushEndpoint endpoint, Options options)
    : endpoint_(std::move(endpoint)), options_(std::move(options)) {
    endpoint_.url = withoutTrailingSlash(endpoint_.url);
    fnd::URLSessionConfiguration configuration;
    configuration.trustedCertificatesFile = endpoint_.trustedCertificatesFile;
    // A stream moves at least a heartbeat within the limit; one that does not is dead.
    configuration.timeoutIntervalForRequest = static_cast<double>(options_.heartbeatLimit.count());
    configuration.stallInterval = static_cast<double>(options_.heartbeatLimit.count());
    // The stream is one long request, so the limit for a whole task is a day, 86,400 seconds. A
    // stream cut off by it is opened again by run.
    configuration.timeoutIntervalForResource = 24 * 60 * 60;
    // A push payload is at most 4 KiB; a registration reply far less.
    configuration.maximumBodySize = 64 * 1024;
    session_ = fnd::URLSession::sessionWithConfiguration(configuration);
}

PushClient::~PushClient() {
    // The worker uses session_ and this object, so it has to be joined before the session is
    // invalidated and the members go.
    stop();
    session_->invalidateAndCancel();
}

void PushClient::setKeyValueStoreHandler(PayloadHandler handler) {
    std::lock_guard lock(handlerMutex());
    keyValueStoreHandler() = std::move(handler);
}

std::optional<fnd::Data> PushClient::tokenBytes(const std::string& hexToken) {
    if (!isHexToken(hexToken)) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(32);
    // Two digits make one byte, so "0a" gives 10 and the 64 digits give 32 bytes. The check above
    // guarantees digits, so stoi does not throw.
    for (size_t i = 0; i < hexToken.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hexToken.substr(i, 2), nullptr, 16)));
    }
    return fnd::Data(std::move(bytes));
}

std::string PushClient::currentToken() const {
    std::lock_guard lock(mutex_);
    return registration_ ? registration_->token : std::string();
}

bool PushClient::isStreaming() const {
    std::lock_guard lock(mutex_);
    return streaming_;
}

// The keychain item holds "TOKEN SECRET": both are hex, so a blank parts them.
std::optional<PushClient::Registration> PushClient::storedRegistration() const {
    const auto stored = fnd::Keychain::defaultKeychain().passwordForQuery(
        fnd::KeychainQuery{.service = kKeychainService, .account = options_.keychainAccount});
    if (!stored) {
        return std::nullopt;
    }
    const auto blank = stored->find(' ');
    if (blank == std::string::npos) {
        return std::nullopt;
    }
    Registration registration{stored->substr(0, blank), stored->substr(blank + 1)};
    // A damaged item counts as no registration, which makes ensureRegistration ask for a new one
    // instead of using it.
    if (!isHexToken(registration.token) || registration.secret.empty()) {
        return std::nullopt;
    }
    return registration;
}

std::optional<fnd::Error> PushClient::ensureRegistration() {
    // Held for the whole call, so if the worker and registeredToken arrive together, the second
    // waits and then finds registration_ set instead of registering the device twice.
    std::lock_guard serial(registering_);
    {
        // mutex_ is held only for this look and never across the request, so currentToken and
        // isStreaming do not wait for the network.
        std::lock_guard lock(mutex_);
        if (registration_) {
            return std::nullopt;
        }
    }
    if (auto stored = storedRegistration()) {
        std::lock_guard lock(mutex_);
        registration_ = std::move(stored);
        return std::nullopt;
    }
    // Comes after the keychain, so a stored registration is found even with no address configured.
    if (endpoint_.url.empty()) {
        return pushError(kErrorNotConfigured, "not configured");
    }
    auto request = fnd::URLRequest::requestWithURL(endpoint_.url + "/push/v1/devices", "POST");
    request.setValue("application/json", "Content-Type");
    const std::string body = "{}";
    request.httpBody = fnd::Data(std::vector<uint8_t>(body.begin(), body.end()));
    // Turns the completion into a blocking wait. The completion refers to this local promise, so
    // the function must not return before the answer has come.
    std::promise<std::pair<std::optional<Registration>, std::optional<fnd::Error>>> answered;
    auto answer = answered.get_future();
    auto task = session_->dataTaskWithRequest(
        std::move(request), [&answered](const std::optional<fnd::Data>& data,
                                        const std::optional<fnd::HTTPURLResponse>& response,
                                        const std::optional<fnd::Error>& error) {
            // Each branch sets the promise exactly once: a second set_value would throw, and a
            // branch without one would leave the wait below hanging.
            if (error || !response || !data) {
                answered.set_value(
                    {std::nullopt,
                     error ? *error : pushError(kErrorRegistration, "no registration")});
                return;
            }
            if (response->statusCode != 200 && response->statusCode != 201) {
                answered.set_value(
                    {std::nullopt, pushError(kErrorRegistration,
                                             "the push service answered the registration with " +
                                                 std::to_string(response->statusCode))});
                return;
            }
            const auto json = fnd::valueFromJSONText(
                std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length()));
            const std::string token = json ? (*json)["token"].stringOr("") : std::string();
            const std::string secret = json ? (*json)["secret"].stringOr("") : std::string();
            // Asks for the same token form as storedRegistration, so whatever is accepted here can
            // be read back later. A missing field has become an empty string by now and fails too.
            if (!isHexToken(token) || secret.empty() || secret.find(' ') != std::string::npos) {
                answered.set_value({std::nullopt, pushError(kErrorRegistration,
                                                            "the push service's answer "
                                                            "is no registration")});
                return;
            }
            answered.set_value({Registration{token, secret}, std::nullopt});
        });
    task->resume();
    // The session's time-outs end the task, so its completion always comes.
    auto [registration, error] = answer.get();
    if (!registration) {
        return error;
    }
    const fnd::Status stored = fnd::Keychain::defaultKeychain().setPassword(
        registration->token + " " + registration->secret,
        fnd::KeychainQuery{.service = kKeychainService,
                           .account = options_.keychainAccount,
                           .accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock},
        "Push registration");
    if (!stored.ok()) {
        // Still usable for this run; the next start registers again.
        std::fprintf(stderr,
                     "ERROR PushClient: the registration could not be kept in the "
                     "keychain\n");
    }
    std::lock_guard lock(mutex_);
    // Set only after the attempt to store it, with registering_ still held, so no other
    // registration can come between the two.
    registration_ = std::move(registration);
    return std::nullopt;
}

// Clears the keychain as well as the memory; either one left behind would have ensureRegistration
// hand back the refused registration. The locks are taken in the same order as there.
void PushClient::forgetRegistration() {
    std::lock_guard serial(registering_);
    fnd::Keychain::defaultKeychain().removeItems(
        fnd::KeychainQuery{.service = kKeychainService, .account = options_.keychainAccount});
    std::lock_guard lock(mutex_);
    registration_.reset();
}

// May block for as long as a registration request takes; once registered, the answer comes from
// memory.
fnd::Result<std::string> PushClient::registeredToken() {
    if (auto error = ensureRegistration()) {
        return *error;
    }
    return currentToken();
}

void PushClient::start() {
    std::lock_guard lock(mutex_);
    // A joinable worker has not been stopped yet, so a second start changes nothing. After stop
    // the member is empty and a new start works.
    if (worker_.joinable()) {
        return;
    }
    stopping_ = false;
    worker_ = std::thread([this] { run(); });
}

void PushClient::stop() {
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (streamTask_) {
            streamTask_->cancel();
        }
        // Moved out so that the join happens without mutex_, which the worker needs in order to
        // finish. A second stop finds an empty thread and skips the join.
        worker = std::move(worker_);
    }
    changed_.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
}

// Gives false as soon as stop has been called, even if that was before the wait began. The
// predicate also keeps a spurious wake-up from cutting the pause short.
bool PushClient::waitUnlessStopped(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, delay, [this] { return stopping_; });
    return !stopping_;
}

void PushClient::handleLine(const std::string& line) {
    const auto json = fnd::valueFromJSONText(line);
    const fnd::Value* found = json ? json->find("payload") : nullptr;
    // "{}" is the heartbeat; a line that is no push is passed over.
    if (!found || !found->isDictionary()) {
        return;
    }
    const fnd::Value payload = *found;
    // A deliver option takes every payload, ahead of the two routes below.
    if (options_.deliver) {
        options_.deliver(payload);
        return;
    }
    // The presence of the key decides, whatever its value. The handler is looked up when the block
    // runs on the main queue, so one set in the meantime is used, and it is called with the lock
    // released so that it may set another.
    if (payload.find("kvs")) {
        fnd::DispatchQueue::main().async([payload] {
            PayloadHandler handler;
            {
                std::lock_guard lock(handlerMutex());
                handler = keyValueStoreHandler();
            }
            if (handler) {
                handler(payload);
            }
        });
        return;
    }
    un::RemoteNotifications::deliverRemoteNotification(payload);
}

// Holds one stream from request to end and says how it ended. opened becomes true only if at least
// one line arrived; on the early returns it is left as the caller set it.
PushClient::StreamEnd PushClient::holdStream(bool& opened) {
    std::string secret;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return StreamEnd::Stopped;
        }
        secret = registration_ ? registration_->secret : std::string();
    }
    auto request = fnd::URLRequest::requestWithURL(endpoint_.url + "/push/v1/stream");
    request.setValue("Bearer " + secret, "Authorization");
    request.setValue("application/x-ndjson", "Accept");
    std::promise<std::pair<int64_t, bool>> ended;
    auto end = ended.get_future();
    auto task = session_->lineStreamTaskWithRequest(
        std::move(request),
        [this](const std::string& line) {
            {
                std::lock_guard lock(mutex_);
                // Any line marks the stream as live, the heartbeat included; a successful status
                // alone does not.
                streaming_ = true;
            }
            handleLine(line);
        },
        [&ended](const std::optional<fnd::HTTPURLResponse>& response,
                 const std::optional<fnd::Error>& error) {
            ended.set_value({response ? response->statusCode : 0, error.has_value()});
        });
    {
        std::lock_guard lock(mutex_);
        // stop may have run before there was a task to cancel. Checking and storing under one lock
        // means that stop is either seen here or finds streamTask_ to cancel.
        if (stopping_) {
            return StreamEnd::Stopped;
        }
        streamTask_ = task;
    }
    task->resume();
    // Waits for the end of the stream, which also keeps the local promise alive for the
    // completion.
    const auto [status, failed] = end.get();
    std::lock_guard lock(mutex_);
    opened = streaming_;
    streaming_ = false;
    streamTask_.reset();
    // Looked at before the status, since a stream cancelled by stop would otherwise count as a
    // failure and be retried.
    if (stopping_) {
        return StreamEnd::Stopped;
    }
    if (status == 401) {
        return StreamEnd::Unauthorized;
    }
    // No response was recorded as status 0, which is below 200 and so counts as failed.
    return failed || status < 200 || status >= 300 ? StreamEnd::Failed : StreamEnd::Ended;
}

void PushClient::run() {
    std::mt19937 random(std::random_device{}());
    auto retry = options_.firstRetry;
    bool refusedBefore = false;
    // Waits for the present pause, then doubles it up to longestRetry. With a retry of 1000 ms the
    // addition is 0 to 200 ms, so the wait is 1000 to 1200 ms and the next pause starts from 2000
    // ms, if the limit allows. False means that stop was called and the loop must end.
    auto waitToRetry = [&] {
        // Up to a fifth more, so devices cut off together do not come back together.
        const auto jitter = std::uniform_int_distribution<int64_t>(0, retry.count() / 5)(random);
        const bool goOn = waitUnlessStopped(retry + std::chrono::milliseconds(jitter));
        retry = std::min(retry * 2, options_.longestRetry);
        return goOn;
    };
    while (true) {
        if (auto error = ensureRegistration()) {
            if (!waitToRetry()) {
                return;
            }
            continue;
        }
        bool opened = false;
        const StreamEnd end = holdStream(opened);
        const bool refused = end == StreamEnd::Unauthorized;
        switch (end) {
            case StreamEnd::Stopped:
                return;
            case StreamEnd::Unauthorized:
                // The service no longer knows the device: register again, at once the first time
                // (a service that refuses a fresh registration too is waited for as any failure).
                forgetRegistration();
                // The first refusal goes straight back to registering; a second in a row waits
                // first. A failed registration in between skips the update at the end of the loop,
                // so the earlier refusal is still remembered.
                if (refusedBefore && !waitToRetry()) {
                    return;
                }
                break;
            case StreamEnd::Failed:
            case StreamEnd::Ended:
                if (opened) {
                    // A stream that delivered a line shows the service was working, so the pause
                    // starts small again. One that never delivered a line lets the pauses go on
                    // growing.
                    retry = options_.firstRetry;
                }
                if (!waitToRetry()) {
                    return;
                }
                break;
        }
        refusedBefore = refused;
    }
}

}  // namespace push
