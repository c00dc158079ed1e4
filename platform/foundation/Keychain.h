#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace fnd {

// Which generic-password items an operation means. An absent attribute is left out of the
// search; `service` always counts.
struct KeychainQuery {
    std::string service;
    std::optional<std::string> account;
    std::optional<std::string> generic;
};

// The platform keychain's generic passwords, kept in one file of the data folder
// ("Library/Keychains/keychain.plist") that only its owner may read or write (0600, in a 0700
// folder). Every change rewrites the file atomically. Safe for concurrent use within the process.
class Keychain {
public:
    static constexpr const char* kErrorDomain = "NSOSStatusErrorDomain";
    // The platform's codes: an item was not found, the store could not be read or written.
    static constexpr int64_t kErrorItemNotFound = -25300;
    static constexpr int64_t kErrorIO = -36;
    static constexpr int64_t kErrorParameter = -50;

    // The keychain of the current data folder.
    static Keychain defaultKeychain();
    explicit Keychain(std::filesystem::path file);

    const std::filesystem::path& filePath() const { return file_; }

    // The password text of the first item that matches, or none.
    std::optional<std::string> passwordForQuery(const KeychainQuery& query) const;
    // Stores `password` in the first matching item, or adds an item with the query's attributes
    // (and `label`). The query needs an account.
    Status setPassword(const std::string& password, const KeychainQuery& query,
                       const std::string& label = {});
    // Removes every matching item; removing nothing succeeds.
    Status removeItems(const KeychainQuery& query);

private:
    std::filesystem::path file_;
};

}  // namespace fnd
