#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Keychain.h"

namespace orv {

// One operation on one generic-password item of the keychain: the item is found by its
// service and account, readable after the first unlock of the device. Failures never raise:
// the operations answer false (or none) and fill the error, when asked for, with an error of
// "OVKeychainErrorDomain" whose code is the keychain's status (-909 when the query lacks what
// the operation needs) and which carries no user information.
class OVKeychainGenericPasswordQuery {
public:
    static constexpr const char* kErrorDomain = "OVKeychainErrorDomain";
    static constexpr int64_t kErrorBadArguments = -909;

    OVKeychainGenericPasswordQuery() = default;
    // Operates on `keychain` instead of the data folder's.
    explicit OVKeychainGenericPasswordQuery(fnd::Keychain keychain);

    const std::optional<std::string>& account() const { return account_; }
    void setAccount(std::optional<std::string> account) { account_ = std::move(account); }
    const std::optional<std::string>& service() const { return service_; }
    void setService(std::optional<std::string> service) { service_ = std::move(service); }
    // Written only when the item is added.
    const std::optional<std::string>& label() const { return label_; }
    void setLabel(std::optional<std::string> label) { label_ = std::move(label); }
    const fnd::Data& passwordData() const { return passwordData_; }
    void setPasswordData(fnd::Data data) { passwordData_ = std::move(data); }
    // The data as UTF-8 text; none while the data is empty (or not UTF-8).
    std::optional<std::string> password() const;
    void setPassword(const std::optional<std::string>& password);

    // The base match: a generic password readable after the first unlock, with the service and
    // the account when set.
    fnd::KeychainQuery query() const;

    // Stores the data in the item: an existing item takes the data (its label stays); otherwise
    // an item of the same service and account under another accessibility is replaced by a new
    // one with the label.
    bool save(fnd::Error* error = nullptr);
    // Reads the item's data into passwordData. An item found only under another accessibility
    // is read and saved again, which moves it to the after-first-unlock accessibility.
    bool fetch(fnd::Error* error = nullptr);
    // Deletes the item (under any accessibility); deleting nothing succeeds.
    bool deleteItem(fnd::Error* error = nullptr);
    // The attributes of every item of the base match; none on failure.
    std::optional<std::vector<fnd::KeychainItemAttributes>> fetchAll(fnd::Error* error = nullptr);

    static fnd::Error errorWithCode(int64_t code);

private:
    static int64_t statusOf(const fnd::Status& status);
    static bool finish(int64_t status, fnd::Error* error);

    fnd::Keychain keychain_ = fnd::Keychain::defaultKeychain();
    std::optional<std::string> account_;
    std::optional<std::string> service_;
    std::optional<std::string> label_;
    fnd::Data passwordData_;
};

}  // namespace orv
