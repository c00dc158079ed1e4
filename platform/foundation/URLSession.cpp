/*
 * Runs HTTP transfers with libcurl, one worker thread per resumed task, and delivers their results
 * on the session's serial queue. A task method builds a suspended Transfer; resume() hands it to
 * URLSession::start, whose thread calls perform(). That sets up a curl handle, and the curl
 * callbacks fill the Transfer with headers, body and activity times until curl ends. perform()
 * then picks one outcome, and finish() delivers it once. Handles and the download folder live in
 * Shared, which the transfers keep alive without owning the session. A synchronous send follows
 * the same path on the caller's thread.
 */
#include "platform/foundation/URLSession.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Progress.h"

namespace fnd {

namespace url_session {

// curl's global setup has to come before its other calls and must not run twice at the same time,
// so sessions made on several threads all pass through the once_flag.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Error sessionError(int64_t code, const std::string& description) {
    return Error(URLSession::kErrorDomain, code, {{kLocalizedDescriptionKey, Value(description)}});
}

// Sorts curl's results into the session's own codes. perform() comes here only after its own
// causes (cancel, time-out, size, file) are ruled out. Results not listed, such as too many
// redirects, become kErrorUnknown.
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
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return URLSession::kErrorNetworkConnectionLost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return URLSession::kErrorSecureConnectionFailed;
        default:
            return URLSession::kErrorUnknown;
    }
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts keep std::tolower defined for negative char values.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Header names ignore case. When a field occurs more than once, the first one wins.
std::optional<std::string> findField(const HTTPHeaderFields& fields, const std::string& name) {
    for (const auto& [field, value] : fields) {
        if (equalsIgnoringCase(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// A field that could end the header line early or start another one is refused whole.
bool isSafeHeaderText(const std::string& text) {
    // The length 3 is given because the zero byte would otherwise end the literal, and it would
    // not be searched for.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// A space, a tab or a colon inside the name would move the point where the receiver splits name
// from value.
bool isSafeHeaderName(const std::string& name) {
    return !name.empty() && isSafeHeaderText(name) &&
           name.find_first_of(" \t:") == std::string::npos;
}

// Also takes off the CR LF that curl leaves at the end of each header line. Text of nothing but
// white space gives "".
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Measured on the steady clock, so a change of the system's time neither triggers nor delays a
// time-out.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace url_session

URLRequest URLRequest::requestWithURL(std::string url, std::string method) {
    URLRequest request;
    request.url = std::move(url);
    request.httpMethod = std::move(method);
    return request;
}

// Drops every field of that name, whatever its case, before adding the new one at the end, so the
// name occurs at most once afterwards. An empty value just removes the field.
void URLRequest::setValue(const std::string& value, const std::string& field) {
    std::erase_if(allHTTPHeaderFields, [&](const auto& each) {
        return url_session::equalsIgnoringCase(each.first, field);
    });
    if (!value.empty()) {
        allHTTPHeaderFields.emplace_back(field, value);
    }
}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(const std::string& field) const {
    return url_session::findField(allHTTPHeaderFields, field);
}

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(
    const std::string& field) const {
    return url_session::findField(allHeaderFields, field);
}

// A total of -1 stands for a size not known yet; the progress callback replaces it once curl
// reports one.
URLSessionTask::URLSessionTask(URLRequest request, uint64_t identifier)
    : request_(std::move(request)),
      identifier_(identifier),
      progress_(Progress::progressWithTotalUnitCount(-1)) {}

// What the tasks of one session share, kept alive by each running transfer so that a worker
// never owns the session itself: idle transfer handles (which keep their connections open for
// the next task) and the folder of downloaded bodies.
struct URLSession::Shared {
    // The most handles kept for reuse; with eight idle, giveBack closes the next one.
    static constexpr size_t kIdleHandles = 8;

    // Runs when the session, its transfers and the queued download completions have all let go, so
    // no handle is in use and no delivered file is still being read when the folder goes.
    ~Shared() {
        for (CURL* handle : idle) {
            curl_easy_cleanup(handle);
        }
        if (!tempFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(tempFolder, ignored);
        }
    }
    // The reset matters: a returned handle still carries the last transfer's options, among them
    // pointers into a Transfer that may be gone. Null when curl can't make a new handle.
    CURL* take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                curl_easy_reset(handle);  // keeps the handle's connections
                return handle;
            }
        }
        return curl_easy_init();
    }
    // Only for handles whose transfer ended well; perform() closes the others itself.
    void giveBack(CURL* handle) {
        {
            std::lock_guard lock(mutex);
            if (idle.size() < kIdleHandles) {
                idle.push_back(handle);
                return;
            }
        }
        // Closing a handle may shut down its connections, so it is done after the lock is
        // released.
        curl_easy_cleanup(handle);
    }
    // A new empty file (0600) in the session's folder, made on first use; "" on failure.
    std::string makeTempFile(int& descriptor) {
        std::lock_guard lock(mutex);
        if (tempFolder.empty()) {
            std::error_code error;
            std::string pattern =
                (std::filesystem::temp_directory_path(error) / "fnd-urlsession-XXXXXX").string();
            // mkdtemp replaces the X's in `pattern` itself, so the string holds the real folder
            // name afterwards. tempFolder is set only on success, and a later download tries again
            // after a failure.
            if (error || ::mkdtemp(pattern.data()) == nullptr) {
                return {};
            }
            tempFolder = pattern;
        }
        std::string path = tempFolder + "/download-XXXXXX";
        // mkstemp creates and opens the file in one step, so no two downloads can get the same
        // name. The caller owns the descriptor.
        descriptor = ::mkstemp(path.data());
        return descriptor < 0 ? std::string() : path;
    }

    std::mutex mutex;
    std::vector<CURL*> idle;
    std::string tempFolder;
    // Connections opened by all finished transfers of the session; a transfer that reused one adds
    // 0.
    std::atomic<int64_t> connections{0};
    std::atomic<uint64_t> nextIdentifier{1};
};

// One task and everything its worker needs. Its state goes from Suspended to Running to Completed,
// with Canceling on the way when cancel() gets in first. Other threads touch it through the
// atomics, while the plain worker-side fields belong to the thread in perform().
struct URLSession::Transfer : URLSessionDataTask {
    enum class Kind { Data, Upload, Download, Lines };

    Transfer(URLRequest request, uint64_t identifier, URLSessionConfiguration configuration,
             std::shared_ptr<DispatchQueue> queue, std::shared_ptr<Shared> shared,
             std::weak_ptr<URLSession> session)
        : URLSessionDataTask(std::move(request), identifier),
          configuration(std::move(configuration)),
          queue(std::move(queue)),
          shared(std::move(shared)),
          session(std::move(session)) {}

    State state() const override { return stateValue.load(); }

    // Only the change from Suspended to Running starts work, so a second resume(), or one after
    // cancel(), does nothing. If the session is gone, no worker can be started and the task ends
    // as cancelled.
    void resume() override {
        State expected = State::Suspended;
        if (!stateValue.compare_exchange_strong(expected, State::Running)) {
            return;
        }
        if (auto owner = session.lock()) {
            owner->start(std::static_pointer_cast<Transfer>(self.lock()));
        } else {
            fail(URLSession::kErrorCancelled, "cancelled");
        }
    }

    // A running task is only marked, and its worker reports the outcome. A suspended one has no
    // worker, so it is finished right here. In any other state both exchanges fail and nothing
    // happens.
    void cancel() override {
        State expected = State::Running;
        if (stateValue.compare_exchange_strong(expected, State::Canceling)) {
            return;  // the transfer sees the flag at its next progress call
        }
        expected = State::Suspended;
        if (stateValue.compare_exchange_strong(expected, State::Canceling)) {
            fail(URLSession::kErrorCancelled, "cancelled");
        }
    }

    // Runs the transfer on the calling (worker) thread.
    void perform();
    CURLcode performWith(CURL* curl, curl_slist*& headers);

    void fail(int64_t code, const std::string& description) {
        finish(std::nullopt, std::nullopt, url_session::sessionError(code, description));
    }

    // Hands the result to the session's queue, once.
    void finish(std::optional<Data> data, std::optional<HTTPURLResponse> response,
                std::optional<Error> error) {
        // The exchange lets one caller through; later ones return before they touch the handlers
        // or the file.
        if (finished.exchange(true)) {
            return;
        }
        // Set before any handler runs, so a handler that asks for the state sees Completed.
        stateValue.store(State::Completed);
        // A failed download leaves no partial file behind, and with the path cleared the code
        // below can't hand it out.
        if (error && !downloadPath.empty()) {
            std::error_code ignored;
            std::filesystem::remove(downloadPath, ignored);
            downloadPath.clear();
        }
        switch (kind) {
            case Kind::Data:
            case Kind::Upload:
                // sendSynchronousRequest needs its answer before perform() returns, because its
                // handler writes to a local variable of that call.
                if (deliversInline) {
                    // A synchronous send: its caller waits on this thread for the outcome.
                    if (auto handler = std::move(dataCompletion)) handler(data, response, error);
                } else if (auto handler = std::move(dataCompletion)) {
                    queue->async([handler = std::move(handler), data = std::move(data),
                                  response = std::move(response), error = std::move(error)] {
                        handler(data, response, error);
                    });
                }
                break;
            case Kind::Download:
                if (auto handler = std::move(downloadCompletion)) {
                    std::optional<std::string> location;
                    // The handler gets a path on success only, and must move or copy the file
                    // before it returns: the file is deleted straight after.
                    if (!error && !downloadPath.empty()) {
                        location = downloadPath;
                    }
                    // The session's folder is kept until the file is deleted.
                    queue->async([handler = std::move(handler), location, keep = shared,
                                  response = std::move(response), error = std::move(error)] {
                        handler(location, response, error);
                        if (location) {
                            std::error_code ignored;
                            std::filesystem::remove(*location, ignored);
                        }
                    });
                } else if (!downloadPath.empty()) {
                    // With no handler nobody would ever collect the file, so it is removed now.
                    std::error_code ignored;
                    std::filesystem::remove(downloadPath, ignored);
                }
                break;
            case Kind::Lines:
                if (auto handler = std::move(streamCompletion)) {
                    queue->async([handler = std::move(handler), response = std::move(response),
                                  error = std::move(error)] { handler(response, error); });
                }
                break;
        }
    }

    // Tells lines of a stream from the body of an error reply. Still false while status is 0,
    // before a reply.
    bool replyIsSuccess() const { return status >= 200 && status < 300; }
    void deliverLines(bool atEnd);

    Kind kind = Kind::Data;
    // The completion runs on the thread that ends the transfer, not on the session's queue.
    bool deliversInline = false;
    URLSessionConfiguration configuration;
    std::shared_ptr<DispatchQueue> queue;
    std::shared_ptr<Shared> shared;
    std::weak_ptr<URLSession> session;
    // Weak, as a strong pointer to itself would keep the task alive for ever. makeTransfer sets
    // it, and resume() needs it to hand shared ownership to the worker.
    std::weak_ptr<URLSessionTask> self;
    // Atomic because cancel() may come from another thread while the progress callback polls it.
    std::atomic<State> stateValue{State::Suspended};
    std::atomic<bool> finished{false};

    DataCompletion dataCompletion;
    DownloadCompletion downloadCompletion;
    LineHandler lineHandler;
    StreamCompletion streamCompletion;
    std::string uploadFile;

    // Worker-side state of the transfer.
    std::chrono::steady_clock::time_point waitingSince;
    // When bytes last moved in either direction, or a header arrived; the stall limit counts from
    // here.
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    // Set by the first header line; from then on the first-byte limit no longer applies.
    bool replyStarted = false;
    // This flag and the two after it record why a callback stopped curl, whose own result says
    // just that it was aborted or that a write failed.
    bool timedOut = false;
    bool tooLarge = false;
    bool writeFailed = false;
    long status = 0;
    HTTPHeaderFields replyHeaders;
    Data body;
    // The part of a line stream after its last line break, waiting for more bytes.
    std::string pendingLine;
    std::string downloadPath;
    int downloadFd = -1;
    FILE* uploadStream = nullptr;
    // The handle running the transfer, for the reply's status as its body starts.
    CURL* handle = nullptr;
};

namespace url_session {

size_t readHeader(char* bytes, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<URLSession::Transfer*>(context);
    const size_t length = size * count;
    const std::string line(bytes, length);
    transfer->replyStarted = true;
    transfer->lastActivity = std::chrono::steady_clock::now();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: an interim reply or a followed redirect starts the fields anew.
        transfer->replyHeaders.clear();
        return length;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        transfer->replyHeaders.emplace_back(trimmed(line.substr(0, colon)),
                                            trimmed(line.substr(colon + 1)));
    }
    return length;
}

// Takes one piece of the body and sends it where the kind of task needs it: memory, file or lines.
// Returning fewer bytes than were given stops the transfer.
size_t writeBody(char* bytes, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<URLSession::Transfer*>(context);
    const size_t length = size * count;
    transfer->lastActivity = std::chrono::steady_clock::now();
    // Line streams must know the status before the first byte is used, and perform() reads it only
    // after the end.
    if (transfer->status == 0) {
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &transfer->status);
    }
    using Kind = URLSession::Transfer::Kind;
    switch (transfer->kind) {
        case Kind::Data:
        case Kind::Upload:
            // Tested before appending, so the body never grows past the limit; reaching it exactly
            // is allowed. With a limit of 10 and 8 bytes held, 2 more fit and 3 do not.
            if (transfer->body.length() + length > transfer->configuration.maximumBodySize) {
                transfer->tooLarge = true;
                return 0;  // makes curl stop with a write error
            }
            transfer->body.append(bytes, length);
            return length;
        case Kind::Download: {
            size_t written = 0;
            while (written < length) {
                // write may take only part of the bytes, so the loop goes on from where it
                // stopped. An interrupted call is simply repeated.
                const ssize_t n = ::write(transfer->downloadFd, bytes + written, length - written);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    transfer->writeFailed = true;
                    return 0;
                }
                written += static_cast<size_t>(n);
            }
            return length;
        }
        case Kind::Lines:
            if (!transfer->replyIsSuccess()) {
                return length;  // an error reply's body is not lines of the stream
            }
            transfer->pendingLine.append(bytes, length);
            transfer->deliverLines(false);
            // Checked after the finished lines are gone, so the limit applies to a single
            // unfinished line. A stream of short lines can run past it in total.
            if (transfer->pendingLine.size() > transfer->configuration.maximumBodySize) {
                transfer->tooLarge = true;
                return 0;
            }
            return length;
    }
    return 0;
}

// Reading 0 bytes without an error is the end of the file, which is how curl learns that the body
// is complete. A read error has to be told apart, or a cut-off upload would look finished.
size_t readUpload(char* buffer, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<URLSession::Transfer*>(context);
    const size_t n = std::fread(buffer, 1, size * count, transfer->uploadStream);
    if (n == 0 && std::ferror(transfer->uploadStream)) {
        return CURL_READFUNC_ABORT;
    }
    return n;
}

// curl calls this often while data moves and about once a second when idle, which makes it the
// place for cancelling and both time-outs. Anything but 0 ends the transfer.
int progress(void* context, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
             curl_off_t upNow) {
    auto* transfer = static_cast<URLSession::Transfer*>(context);
    if (transfer->state() == URLSessionTask::State::Canceling) {
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (upNow != transfer->lastUp) {
        // Time to the first byte of the reply counts from the last byte sent.
        transfer->waitingSince = now;
        transfer->lastActivity = now;
    }
    if (downNow != transfer->lastDown) {
        transfer->lastActivity = now;
    }
    transfer->lastUp = upNow;
    transfer->lastDown = downNow;

    // The request's own limit goes before the session's when it is above 0. With a limit of 60
    // seconds, an upload that takes 90 does not time out here while bytes keep leaving: the 60
    // start again with each step.
    const double firstByteLimit = transfer->originalRequest().timeoutInterval > 0
                                      ? transfer->originalRequest().timeoutInterval
                                      : transfer->configuration.timeoutIntervalForRequest;
    if (!transfer->replyStarted && secondsSince(transfer->waitingSince) > firstByteLimit) {
        transfer->timedOut = true;
        return 1;
    }
    // This limit holds during the whole transfer, also after the reply has begun.
    if (secondsSince(transfer->lastActivity) > transfer->configuration.stallInterval) {
        transfer->timedOut = true;
        return 1;
    }
    // An upload task shows the bytes sent throughout. Other tasks with a body show them until the
    // reply starts and then switch to the bytes received.
    const bool uploading = transfer->kind == URLSession::Transfer::Kind::Upload ||
                           (upTotal > 0 && !transfer->replyStarted);
    Progress& shown = *transfer->progress();
    if (uploading) {
        // curl reports 0 for a size it doesn't know, which becomes the -1 that Progress takes here
        // as unknown.
        shown.setTotalUnitCount(upTotal > 0 ? upTotal : -1);
        shown.setCompletedUnitCount(upNow);
    } else {
        shown.setTotalUnitCount(downTotal > 0 ? downTotal : -1);
        shown.setCompletedUnitCount(downNow);
    }
    return 0;
}

}  // namespace url_session

// Queues each complete line without its line break. From "a\r\nb\nc" it sends "a" and "b" and
// keeps "c" for the next call. With atEnd set, the rest goes out as a last line.
void URLSession::Transfer::deliverLines(bool atEnd) {
    size_t start = 0;
    for (auto end = pendingLine.find('\n'); end != std::string::npos;
         end = pendingLine.find('\n', start)) {
        std::string line = pendingLine.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = end + 1;
        if (lineHandler) {
            // The handler is copied for each line, since later lines need it too.
            queue->async([handler = lineHandler, line = std::move(line)] { handler(line); });
        }
    }
    // Removed in one go after the loop; until then `start` marks how much has been used.
    pendingLine.erase(0, start);
    if (atEnd && !pendingLine.empty() && lineHandler) {
        queue->async([handler = lineHandler, line = std::move(pendingLine)] { handler(line); });
        // A moved-from string has no guaranteed content, so it is emptied explicitly.
        pendingLine.clear();
    }
}

// Sets every option on a fresh or reset handle and runs the transfer to its end. `headers` and
// uploadStream are handed back open: curl uses them while it runs, and perform() frees them
// afterwards, on the early return as well.
CURLcode URLSession::Transfer::performWith(CURL* curl, curl_slist*& headers) {
    const URLRequest& request = originalRequest();
    const std::string& method = request.httpMethod;
    const auto milliseconds = [](double seconds) {
        // At least one millisecond, because curl takes 0 as "use the default" or "no limit". 1.5
        // seconds give 1500, and 0 gives 1.
        return std::lround(std::max(0.001, seconds) * 1000);
    };
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Other schemes that curl knows, such as file, are refused here and, on the next line, as
    // redirect targets.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Only a GET without header fields follows redirects, so the caller's fields are never passed
    // on to another host. Otherwise the caller gets the 3xx reply itself.
    if (configuration.followsRedirects && method == "GET" && request.allHTTPHeaderFields.empty()) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    }
    // Checks the certificate's chain; the value 2 on the next line also requires it to match the
    // host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!configuration.trustedCertificatesFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, configuration.trustedCertificatesFile.c_str());
        // Clears the certificate directory, so that the configured file is not joined by whatever
        // is in there.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    // Keeps curl from using signals for its time-outs, which act on the whole process and don't go
    // with several worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(configuration.timeoutIntervalForRequest));
    // Covers the whole transfer from start to end, for line streams too, however active it is.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     milliseconds(configuration.timeoutIntervalForResource));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &url_session::readHeader);
    // Plain pointers to this object: whoever runs perform() holds a shared_ptr to it until curl
    // has returned.
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &url_session::writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // curl leaves progress calls off by default. Without this line neither cancel() nor the two
    // time-outs of the callback would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &url_session::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    bool hasBody = false;
    if (kind == Kind::Upload) {
        std::error_code error;
        const auto size = std::filesystem::file_size(uploadFile, error);
        uploadStream = error ? nullptr : std::fopen(uploadFile.c_str(), "rb");
        if (uploadStream == nullptr) {
            // curl has not run yet. perform() turns this result into its error for an upload file
            // that can't be read.
            return CURLE_READ_ERROR;
        }
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &url_session::readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        // Tells the server the length ahead, taken from the file's size just before it was opened.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        hasBody = true;
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (method == "GET") {
        // A body given with a GET is not sent, and the same goes for HEAD above.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (!request.httpBody.empty() || method == "POST" || method == "PUT") {
        // The length is given because the body may hold zero bytes, where curl would otherwise
        // stop counting. curl doesn't copy POSTFIELDS; the bytes stay in the request, which
        // outlives the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.httpBody.length()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.httpBody.bytes());
        hasBody = true;
    }
    if (method != "GET" && method != "HEAD") {
        // Changes just the method's name in the request; the options above decide how the body is
        // sent. A DELETE without a body is thus sent like a GET under another name.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // setValue drops empty values, but a field put straight into the list can have one, and curl
    // would take "Name:" as an order to leave the field out.
    for (const auto& [field, value] : request.allHTTPHeaderFields) {
        // "Name;" is curl's form for a field sent with an empty value.
        const std::string line = value.empty() ? field + ";" : field + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // To curl, a name with a colon and nothing after it means that its own field of that name is
    // not sent.
    if (hasBody) {
        // No waiting for an interim reply, and no content type the caller did not give.
        headers = curl_slist_append(headers, "Expect:");
        if (!request.valueForHTTPHeaderField("Content-Type")) {
            headers = curl_slist_append(headers, "Content-Type:");
        }
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    // Both clocks start just before curl does, so making the file and setting the options don't
    // count towards the limits.
    waitingSince = lastActivity = std::chrono::steady_clock::now();
    handle = curl;
    return curl_easy_perform(curl);
}

// Checks the request, runs it, frees what it used and reports one outcome. Every way out goes
// through fail() or finish(), so the completion is not left waiting.
void URLSession::Transfer::perform() {
    const URLRequest& request = originalRequest();
    const std::string& method = request.httpMethod;
    // Compared exactly, so "get" in lower case is refused as well.
    if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE" &&
        method != "HEAD") {
        fail(kErrorBadURL, "unsupported method");
        return;
    }
    // Done before a file or handle is taken, so there is nothing to clean up on refusal.
    for (const auto& [field, value] : request.allHTTPHeaderFields) {
        if (!url_session::isSafeHeaderName(field) || !url_session::isSafeHeaderText(value)) {
            fail(kErrorBadURL, "a header field holds a line break or is not a name");
            return;
        }
    }
    if (kind == Kind::Upload && !std::filesystem::is_regular_file(uploadFile)) {
        fail(kErrorFileDoesNotExist, "the file to upload does not exist");
        return;
    }
    if (kind == Kind::Download) {
        downloadPath = shared->makeTempFile(downloadFd);
        if (downloadPath.empty()) {
            fail(kErrorCannotCreateFile, "no file for the download could be made");
            return;
        }
    }
    CURL* curl = shared->take();
    if (curl == nullptr) {
        fail(kErrorUnknown, "no transfer handle");
        return;
    }
    curl_slist* headers = nullptr;
    const CURLcode result = performWith(curl, headers);
    // Read again here because a reply without a body, as to HEAD, never reaches writeBody. It
    // stays 0 when no reply came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    shared->connections += connects;
    char* effectiveURL = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effectiveURL);
    HTTPURLResponse response;
    // The effective URL is the last one after redirects. curl owns its text, so it is copied
    // before the handle is given back or closed.
    response.url = effectiveURL != nullptr ? effectiveURL : request.url;
    response.statusCode = status;
    response.allHeaderFields = std::move(replyHeaders);
    curl_slist_free_all(headers);
    // A handle that failed mid-transfer may hold a broken connection: it is not kept.
    if (result == CURLE_OK) {
        shared->giveBack(curl);
    } else {
        curl_easy_cleanup(curl);
    }
    if (uploadStream != nullptr) {
        std::fclose(uploadStream);
        uploadStream = nullptr;
    }
    if (downloadFd >= 0) {
        // Some file systems report a failed write only on closing. After another failure that
        // cause is reported instead.
        if (::close(downloadFd) != 0 && result == CURLE_OK) {
            writeFailed = true;
        }
        downloadFd = -1;
    }

    // The order matters. A cancel or a time-out also makes curl return an error, so the causes
    // noted by this code are asked first and curl's result comes last.
    if (state() == State::Canceling) {
        fail(kErrorCancelled, "cancelled");
    } else if (timedOut) {
        fail(kErrorTimedOut, "the request timed out");
    } else if (tooLarge) {
        fail(kErrorDataLengthExceedsMaximum, "the reply is larger than the session allows");
    } else if (writeFailed) {
        fail(kErrorCannotWriteToFile, "the download could not be written");
    } else if (kind == Kind::Upload && result == CURLE_READ_ERROR) {
        fail(kErrorFileDoesNotExist, "the file to upload could not be read");
    } else if (result != CURLE_OK) {
        fail(url_session::errorCodeFor(result), curl_easy_strerror(result));
    } else {
        // The last line is queued before finish() queues the completion, so on the serial queue it
        // arrives first. After a failure an unfinished line is dropped.
        if (kind == Kind::Lines && replyIsSuccess()) {
            deliverLines(true);
        }
        Progress& shown = *progress();
        if (shown.totalUnitCount() < 0) {
            // The size was never announced, so the bytes received become the total; an empty reply
            // becomes 1 of 1. Either way the progress ends full.
            shown.setTotalUnitCount(std::max<int64_t>(1, shown.completedUnitCount()));
        }
        shown.setCompletedUnitCount(shown.totalUnitCount());
        // Any HTTP status counts as success here: a 404 arrives with its body and no error, and
        // the caller has to look at the status code.
        finish(std::move(body), std::move(response), std::nullopt);
    }
}

// The session must be owned by a shared_ptr, because makeTransfer calls weak_from_this to give
// each task its way back.
std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(
    URLSessionConfiguration configuration) {
    url_session::initialiseCurlOnce();
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration)));
}

URLSession::URLSession(URLSessionConfiguration configuration)
    : configuration_(std::move(configuration)),
      queue_(DispatchQueue::makeSerial("fnd.URLSession")),
      shared_(std::make_shared<Shared>()) {}

// Waits for every worker, since a std::thread destroyed before it is joined ends the program.
// Cancelling first keeps the wait short. The list is swapped out under the lock and joined without
// it.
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

int64_t URLSession::connectionsOpened() const { return shared_->connections.load(); }

// Common to every kind of task. The transfer takes its own copy of the configuration and shares
// the queue and Shared, so it can end properly after the session is gone.
std::shared_ptr<URLSession::Transfer> URLSession::makeTransfer(URLRequest request) {
    auto transfer = std::make_shared<Transfer>(std::move(request), shared_->nextIdentifier++,
                                               configuration_, queue_, shared_, weak_from_this());
    transfer->self = transfer;
    // The transfer owns its progress, which owns this handler; a strong pointer here would close
    // the circle and leak the task.
    std::weak_ptr<Transfer> weak = transfer;
    transfer->progress()->setCancellationHandler([weak] {
        if (auto task = weak.lock()) {
            task->cancel();
        }
    });
    return transfer;
}

// Wraps the shorter completion, which takes a status code in place of the response: 0 means that
// no response came.
std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithURL(
    const std::string& url, URLSessionDataTask::Completion completion) {
    return dataTaskWithRequest(
        URLRequest::requestWithURL(url),
        [completion = std::move(completion)](const std::optional<Data>& body,
                                             const std::optional<HTTPURLResponse>& response,
                                             const std::optional<Error>& error) {
            if (completion) {
                completion(body, response ? response->statusCode : 0, error);
            }
        });
}

// Nothing is sent until the caller resumes the returned task; the other task methods work the same
// way.
std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithRequest(URLRequest request,
                                                                    DataCompletion completion) {
    auto transfer = makeTransfer(std::move(request));
    transfer->dataCompletion = std::move(completion);
    return transfer;
}

// The file is looked at when the transfer runs, not here, so a missing one is reported through the
// completion.
std::shared_ptr<URLSessionTask> URLSession::uploadTaskWithRequest(URLRequest request,
                                                                  std::string fromFile,
                                                                  DataCompletion completion) {
    auto transfer = makeTransfer(std::move(request));
    transfer->kind = Transfer::Kind::Upload;
    transfer->uploadFile = std::move(fromFile);
    transfer->dataCompletion = std::move(completion);
    return transfer;
}

std::shared_ptr<URLSessionTask> URLSession::downloadTaskWithRequest(
    URLRequest request, DownloadCompletion completion) {
    auto transfer = makeTransfer(std::move(request));
    transfer->kind = Transfer::Kind::Download;
    transfer->downloadCompletion = std::move(completion);
    return transfer;
}

// onLine is called on the session's queue once per line of a 2xx reply. `completion` follows after
// the last line and gets no body.
std::shared_ptr<URLSessionTask> URLSession::lineStreamTaskWithRequest(
    URLRequest request, LineHandler onLine, StreamCompletion completion) {
    auto transfer = makeTransfer(std::move(request));
    transfer->kind = Transfer::Kind::Lines;
    transfer->lineHandler = std::move(onLine);
    transfer->streamCompletion = std::move(completion);
    return transfer;
}

// Runs the whole transfer on the calling thread, with no worker and no queue, and so returns only
// when it has ended. It is not part of transfersInFlight.
URLSession::SynchronousReply URLSession::sendSynchronousRequest(URLRequest request) {
    SynchronousReply reply;
    auto transfer = makeTransfer(std::move(request));
    transfer->deliversInline = true;
    // Capturing the local `reply` by reference works because deliversInline makes the handler run
    // before perform() returns.
    transfer->dataCompletion = [&reply](const std::optional<Data>& body,
                                        const std::optional<HTTPURLResponse>& response,
                                        const std::optional<Error>& error) {
        reply = {body, response, error};
    };
    auto expected = URLSessionTask::State::Suspended;
    // Does what resume() would do, minus starting a thread. From Running, a cancel() leaves the
    // finish to perform(), which is what fills in `reply`.
    transfer->stateValue.compare_exchange_strong(expected, URLSessionTask::State::Running);
    {
        // Listed like a started task, so that invalidateAndCancel reaches it.
        std::lock_guard lock(mutex_);
        std::erase_if(transfers_, [](const std::weak_ptr<Transfer>& each) { return each.expired(); });
        transfers_.push_back(transfer);
    }
    // Called with the lock released; otherwise invalidateAndCancel would have to wait for the very
    // transfer it is meant to stop.
    transfer->perform();
    return reply;
}

namespace {

// One counter for all sessions of the process, created on first use.
std::atomic<int64_t>& transfersInFlightCount() {
    static std::atomic<int64_t> count{0};
    return count;
}

}  // namespace

int64_t URLSession::transfersInFlight() { return transfersInFlightCount().load(); }

// Starts a worker for a transfer that resume() has just set to Running, and first clears away what
// earlier ones left behind, so neither list grows with the number of tasks ever run.
void URLSession::start(const std::shared_ptr<Transfer>& transfer) {
    std::lock_guard lock(mutex_);
    // Transfers that ended leave their threads to be joined here.
    std::erase_if(transfers_, [](const std::weak_ptr<Transfer>& each) { return each.expired(); });
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.done->load()) {
            return false;
        }
        // `done` is the last thing a worker sets, so this join waits for little more than the
        // thread's exit, even though the lock is held.
        worker.thread.join();
        return true;
    });
    transfers_.push_back(transfer);
    // Shared by the thread and its list entry, so the thread can set it wherever the vector has
    // moved the entry.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Counted until the reply is on the session's queue (perform queues it before it returns).
    // A line stream is not: it lasts as long as its server keeps it open.
    const bool counted = transfer->kind != Transfer::Kind::Lines;
    if (counted) {
        // Raised before the thread exists. If the worker did it, a reader could see 0 just after a
        // task was resumed.
        transfersInFlightCount().fetch_add(1);
    }
    workers_.push_back({std::thread([transfer, done, counted] {
                            transfer->perform();
                            if (counted) {
                                transfersInFlightCount().fetch_sub(1);
                            }
                            done->store(true);
                        }),
                        done});
}

// Collects the live transfers under the lock and cancels them after releasing it. Running ones are
// just marked here and end on their own threads, so the call doesn't wait for them. Tasks never
// resumed are not in the list.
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
