#include "platform/foundation/URLSession.h"

#include <curl/curl.h>

#include <atomic>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"

namespace fnd {

namespace url_session {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Error sessionError(int64_t code, const std::string& description) {
    return Error(URLSession::kErrorDomain, code, {{kLocalizedDescriptionKey, Value(description)}});
}

int64_t errorCodeFor(CURLcode result) {
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT:
            return URLSession::kErrorTimedOut;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLSession::kErrorBadURL;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
            return URLSession::kErrorCannotConnectToHost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return URLSession::kErrorSecureConnectionFailed;
        default:
            return URLSession::kErrorUnknown;
    }
}

}  // namespace url_session

struct URLSession::Transfer : URLSessionDataTask {
    Transfer(std::string url, Completion completion, URLSessionConfiguration configuration,
             std::shared_ptr<DispatchQueue> queue, std::weak_ptr<URLSession> session)
        : URLSessionDataTask(std::move(url)),
          completion(std::move(completion)),
          configuration(configuration),
          queue(std::move(queue)),
          session(std::move(session)) {}

    State state() const override { return stateValue.load(); }

    void resume() override {
        State expected = State::Suspended;
        if (!stateValue.compare_exchange_strong(expected, State::Running)) {
            return;
        }
        if (auto owner = session.lock()) {
            owner->start(std::static_pointer_cast<Transfer>(self.lock()));
        } else {
            finish(std::nullopt, 0,
                   url_session::sessionError(URLSession::kErrorCancelled, "cancelled"));
        }
    }

    void cancel() override {
        State expected = State::Running;
        if (stateValue.compare_exchange_strong(expected, State::Canceling)) {
            return;  // the transfer sees the flag at its next progress call
        }
        expected = State::Suspended;
        if (stateValue.compare_exchange_strong(expected, State::Canceling)) {
            finish(std::nullopt, 0,
                   url_session::sessionError(URLSession::kErrorCancelled, "cancelled"));
        }
    }

    // Runs the transfer on the calling (worker) thread.
    void perform();

    // Hands the result to the session's queue, once.
    void finish(std::optional<Data> body, int64_t status, std::optional<Error> error) {
        if (finished.exchange(true)) {
            return;
        }
        stateValue.store(State::Completed);
        Completion handler = std::move(completion);
        if (!handler) {
            return;
        }
        queue->async([handler = std::move(handler), body = std::move(body), status,
                      error = std::move(error)] { handler(body, status, error); });
    }

    Completion completion;
    URLSessionConfiguration configuration;
    std::shared_ptr<DispatchQueue> queue;
    std::weak_ptr<URLSession> session;
    std::weak_ptr<URLSessionDataTask> self;
    std::atomic<State> stateValue{State::Suspended};
    std::atomic<bool> finished{false};
    Data body;
    bool tooLarge = false;
};

namespace url_session {

size_t writeBody(char* bytes, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<URLSession::Transfer*>(context);
    const size_t length = size * count;
    if (transfer->body.length() + length > transfer->configuration.maximumBodySize) {
        transfer->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    transfer->body.append(bytes, length);
    return length;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<URLSession::Transfer*>(context);
    return transfer->state() == URLSessionDataTask::State::Canceling ? 1 : 0;
}

}  // namespace url_session

void URLSession::Transfer::perform() {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        finish(std::nullopt, 0, url_session::sessionError(kErrorUnknown, "no transfer handle"));
        return;
    }
    const long timeoutMs =
        std::lround(std::max(0.001, configuration.timeoutIntervalForRequest) * 1000);
    curl_easy_setopt(curl, CURLOPT_URL, url().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &url_session::writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &url_session::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    if (state() == State::Canceling || result == CURLE_ABORTED_BY_CALLBACK) {
        finish(std::nullopt, 0, url_session::sessionError(kErrorCancelled, "cancelled"));
    } else if (tooLarge) {
        finish(std::nullopt, 0,
               url_session::sessionError(kErrorDataLengthExceedsMaximum,
                                         "the reply is larger than the session allows"));
    } else if (result != CURLE_OK) {
        finish(std::nullopt, 0,
               url_session::sessionError(url_session::errorCodeFor(result),
                                         curl_easy_strerror(result)));
    } else {
        finish(std::move(body), status, std::nullopt);
    }
}

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(
    URLSessionConfiguration configuration) {
    url_session::initialiseCurlOnce();
    return std::shared_ptr<URLSession>(new URLSession(configuration));
}

URLSession::URLSession(URLSessionConfiguration configuration)
    : configuration_(configuration), queue_(DispatchQueue::makeSerial("fnd.URLSession")) {}

URLSession::~URLSession() {
    invalidateAndCancel();
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) {
        worker.thread.join();
    }
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithURL(
    const std::string& url, URLSessionDataTask::Completion completion) {
    auto transfer = std::make_shared<Transfer>(url, std::move(completion), configuration_, queue_,
                                               weak_from_this());
    transfer->self = transfer;
    return transfer;
}

void URLSession::start(const std::shared_ptr<Transfer>& transfer) {
    std::lock_guard lock(mutex_);
    // Transfers that ended leave their threads to be joined here.
    std::erase_if(transfers_, [](const std::weak_ptr<Transfer>& each) { return each.expired(); });
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.done->load()) {
            return false;
        }
        worker.thread.join();
        return true;
    });
    transfers_.push_back(transfer);
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([transfer, done] {
                            transfer->perform();
                            done->store(true);
                        }),
                        done});
}

void URLSession::invalidateAndCancel() {
    std::vector<std::shared_ptr<Transfer>> running;
    {
        std::lock_guard lock(mutex_);
        for (const auto& each : transfers_) {
            if (auto transfer = each.lock()) {
                running.push_back(transfer);
            }
        }
    }
    for (const auto& transfer : running) {
        transfer->cancel();
    }
}

}  // namespace fnd
