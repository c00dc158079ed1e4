#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv {

class OVUserDefaultsProtocol;

// The connection ids and preferred banks of one provider source in the app-wide settings:
// "Connection_<source>_<bank code>_<profile>_<user>" holds a connection id,
// "PrefferedBank_<source>_<profile>_" the profile's bank codes in the order they were added.
// Every write ends with one synchronize; removals test the keys of one snapshot of the store.
class OBLoginsDataManagerV2 {
public:
    // `userDefaults` must outlive the manager (the app-wide store lives for the process).
    OBLoginsDataManagerV2(OVUserDefaultsProtocol& userDefaults, std::string providerSourceName);

    const std::string& providerSourceName() const { return providerSourceName_; }
    OVUserDefaultsProtocol& userDefaults() const { return userDefaults_; }

    // Stores the id under the connection key, or removes the key for none.
    void saveConnectionId(const std::optional<std::string>& connectionId, const std::string& bankCode,
                          const std::string& profilePrimaryKey, const std::string& userId);
    // The text under the connection key; none when missing or of another type.
    std::optional<std::string> connectionId(const std::string& bankCode,
                                            const std::string& profilePrimaryKey,
                                            const std::string& userId) const;
    // Every key holding "Connection_<source>_" and the profile's key.
    void removeProviderConnectionIds(const std::string& profilePrimaryKey);
    // Every key holding the connection key of the three values (an empty user id: every user's).
    void removeConnectionIds(const std::string& bankCode, const std::string& profilePrimaryKey,
                             const std::string& userId);
    // Appends the code unless it is listed; the list is written back either way.
    void addPreferredBank(const std::string& bankCode, const std::string& profilePrimaryKey);
    // The stored list; empty when missing or not a list of texts as a whole.
    std::vector<std::string> preferredBankCodes(const std::string& profilePrimaryKey) const;
    std::string connectionKey(const std::string& bankCode, const std::string& profilePrimaryKey,
                              const std::string& userId) const;
    std::string preferredBankKey(const std::string& profilePrimaryKey) const;

private:
    template <typename Selects>
    void removeKeys(Selects selects);

    OVUserDefaultsProtocol& userDefaults_;
    std::string providerSourceName_;
};

}  // namespace orv
