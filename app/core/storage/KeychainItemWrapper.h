#pragma once

#include <optional>
#include <string>

namespace orv {

// One generic-password item of the keychain as older editions kept profile passwords: found by
// its identifier (the generic attribute), the fixed service "KestrixTesmar" and, when given, the
// profile key as its account. Only the profile-list migrations read and empty these items.
class KeychainItemWrapper {
public:
    static constexpr const char* kService = "KestrixTesmar";

    // Without an account the item is searched by identifier alone (the first match counts).
    KeychainItemWrapper(std::string identifier, std::optional<std::string> account);

    // The stored text of the first matching item, or none.
    std::optional<std::string> password() const;
    // A text that differs from the stored one is stored; the empty text deletes the item; none
    // changes nothing. Failures are ignored, as the migrations do.
    void setPassword(const std::optional<std::string>& password) const;

private:
    std::string identifier_;
    std::optional<std::string> account_;
};

}  // namespace orv
