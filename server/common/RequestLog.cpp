/*
 * Records each finished request as a JSON line, both in an append-only file and in a bounded list
 * in memory. An entry has its query masked and is serialised before the lock is taken; under the
 * lock the file is rotated if needed, then the line is written and remembered. Readers are served
 * from memory alone, and the file descriptor, size count and both queues share one mutex.
 */
#include "server/common/RequestLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "server/common/HttpExchange.h"

namespace orvc {

namespace request_log_detail {

// Takes the name by value to lower its case. The parts match anywhere in it, so "monkey" is masked
// because it contains "key"; the whole names must be equal.
bool isSecretName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* part : {"token", "secret", "password", "signature", "credential", "key", "code",
                             "verifier"}) {
        if (name.find(part) != std::string::npos) return true;
    }
    // Names that carry a sign-in's state or an address holding one.
    for (const char* whole : {"receivedredirecturi", "oauth_state_id", "state", "url"}) {
        if (name == whole) return true;
    }
    return false;
}

}  // namespace request_log_detail

std::string maskedQuery(const std::string& rawQuery) {
    std::string out;
    size_t start = 0;
    while (start < rawQuery.size()) {
        size_t end = rawQuery.find('&', start);
        if (end == std::string::npos) end = rawQuery.size();
        const std::string part = rawQuery.substr(start, end - start);
        const size_t equals = part.find('=');
        const std::string name = part.substr(0, equals);
        if (!out.empty()) out += '&';
        // The name is decoded for the test only, so "%74oken=x" is recognised and comes out as
        // "%74oken=***". A part without '=' is copied unchanged.
        if (equals != std::string::npos && request_log_detail::isSecretName(percentDecode(name))) {
            out += name + "=***";
        } else {
            out += part;
        }
        start = end + 1;
    }
    return out;
}

RequestLog::RequestLog(std::filesystem::path folder, std::int64_t rotateBytes)
    : folder_(std::move(folder)), file_(folder_ / "requests.jsonl"), rotateBytes_(rotateBytes) {
    // The folder must exist before the open, which creates the file but not its directories.
    std::filesystem::create_directories(folder_);
    // Mode 0600 lets only the owner read the log, and O_APPEND keeps lines from an earlier run.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + file_.string());
    std::error_code error;
    // Counts what the file already holds, so rotation stays correct across restarts.
    size_ = static_cast<std::int64_t>(std::filesystem::file_size(file_, error));
}

RequestLog::~RequestLog() {
    if (fd_ >= 0) ::close(fd_);
}

// The caller must hold mutex_, since this replaces fd_ and size_.
void RequestLog::rotate() {
    ::close(fd_);
    std::error_code ignored;
    // Goes from the oldest down: 4 moves onto 5, then 3 onto 4, and so on to 1. In rising order
    // each rename would overwrite the next file before it had moved. Numbers not yet in use fail
    // harmlessly into the ignored error.
    for (int i = kKeptFiles - 1; i >= 1; --i) {
        std::filesystem::rename(folder_ / ("requests." + std::to_string(i) + ".jsonl"),
                                folder_ / ("requests." + std::to_string(i + 1) + ".jsonl"),
                                ignored);
    }
    std::filesystem::rename(file_, folder_ / "requests.1.jsonl", ignored);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    size_ = 0;
}

void RequestLog::write(const RequestLogEntry& entry) {
    const nlohmann::json line = {
        {"ts", entry.tsMillis},     {"id", entry.id},       {"peer", entry.peer},
        {"method", entry.method},   {"path", entry.path},   {"query", maskedQuery(entry.query)},
        {"route", entry.route},     {"caller", entry.caller}, {"status", entry.status},
        {"ms", entry.ms},           {"bytes", entry.bytes},
        {"fault", entry.fault.empty() ? nlohmann::json(nullptr) : nlohmann::json(entry.fault)}};
    // Request text may hold bytes that are not UTF-8; the replace handler substitutes them where
    // the default would throw. Newlines inside values are escaped, so an entry stays on one line.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    // Rotates before a line that would pass the limit: at limit 100, size 90 and a 20 byte line,
    // the new file starts with that line. An empty file is never rotated, so an oversized line is
    // still written.
    if (size_ > 0 && size_ + static_cast<std::int64_t>(text.size()) > rotateBytes_) rotate();
    if (fd_ >= 0 && ::write(fd_, text.data(), text.size()) > 0) {
        size_ += static_cast<std::int64_t>(text.size());
    }
    // Kept without its newline, and even when the file could not be written.
    recent_.push_back(text.substr(0, text.size() - 1));
    recentIds_.push_back(entry.id);
    // Both queues are trimmed together, because entriesSince pairs them by index.
    if (recent_.size() > kKeptInMemory) {
        recent_.pop_front();
        recentIds_.pop_front();
    }
}

std::string RequestLog::entriesSince(std::uint64_t sinceId) const {
    std::lock_guard lock(mutex_);
    std::string out = "[";
    bool first = true;
    // Entries are written as requests end, not in the order of their ids: every one is looked at.
    for (size_t i = 0; i < recent_.size(); ++i) {
        if (recentIds_[i] <= sinceId) continue;
        if (!first) out += ',';
        // Each entry is already serialised JSON, so joining with commas is enough to form the
        // array.
        out += recent_[i];
        first = false;
    }
    return out + "]";
}

}  // namespace orvc
