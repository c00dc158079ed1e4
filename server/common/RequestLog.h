#pragma once

// The request log: one JSON line a request in DIR/logs/requests.jsonl (rotated by size),
// {ts, id, peer, method, path, query, route, caller, status, ms, bytes, fault}, and the latest
// entries in memory for GET /control/v1/requests. Bodies and headers are never written; query
// values that carry secrets are written as "***".

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

namespace orvc {

struct RequestLogEntry {
    std::int64_t tsMillis = 0;
    std::uint64_t id = 0;
    std::string peer;
    std::string method;
    std::string path;
    std::string query;  // raw; masked when written
    std::string route;
    std::string caller;
    int status = 0;
    std::int64_t ms = 0;
    std::int64_t bytes = 0;
    std::string fault;
};

class RequestLog {
public:
    static constexpr std::int64_t kRotateBytes = 16 * 1024 * 1024;
    static constexpr int kKeptFiles = 5;
    static constexpr size_t kKeptInMemory = 10000;

    explicit RequestLog(std::filesystem::path folder, std::int64_t rotateBytes = kRotateBytes);
    ~RequestLog();

    void write(const RequestLogEntry& entry);
    // The entries after `sinceId` still in memory, as a JSON array.
    std::string entriesSince(std::uint64_t sinceId) const;

    const std::filesystem::path& file() const { return file_; }

private:
    void rotate();

    std::filesystem::path folder_;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::int64_t rotateBytes_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::deque<std::string> recent_;
    std::deque<std::uint64_t> recentIds_;
};

// The query with the values of secret parameters replaced by "***": X-Amz-Signature,
// X-Amz-Security-Token, X-Amz-Credential, ckAPIToken, ckWebAuthToken, and any name holding
// "token", "secret", "password", "key", "code" (an authorization code, a PKCE challenge) or
// "verifier", and the names "receivedRedirectUri", "oauth_state_id", "state" and "url" (a sign-in's
// state, or an address that holds one).
std::string maskedQuery(const std::string& rawQuery);

}  // namespace orvc
