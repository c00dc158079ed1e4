#pragma once

// Faults a test arms through the control endpoint: the next matching requests answer a status,
// wait, have their reply cut, or answer an error a service registered.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvc {

struct Fault {
    std::string id;
    // Match: an empty field matches any request.
    std::string method;
    std::string pathGlob;  // fnmatch pattern over the decoded path ('*' crosses '/')
    std::string service;
    // "status" (after `delayMs` when set), "delay", "drop" or "service".
    std::string action;
    int status = 500;
    std::string body;
    int delayMs = 0;
    std::int64_t dropAfterBytes = 0;
    std::string serviceError;  // JSON the service reads ("service" action)
    int timesLeft = 1;
};

class FaultControl {
public:
    // Reads a fault from the POST body; throws std::invalid_argument naming what is wrong.
    std::string add(const std::string& json);
    std::string listJson() const;
    // Removes one fault (answers whether there was one) or, with no id, all.
    bool remove(const std::optional<std::string>& id);
    // Takes one use of the first fault matching the request, if any.
    std::optional<Fault> take(const std::string& method, const std::string& path,
                              const std::string& service);

private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    std::uint64_t next_ = 1;
};

}  // namespace orvc
