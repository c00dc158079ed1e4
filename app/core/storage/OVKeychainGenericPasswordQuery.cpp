/*
 * Saves, reads and deletes one keychain item and turns keychain statuses into this class's errors.
 * The three operations first match the item under the accessibility that query() sets and, when it
 * is not found, look again with the accessibility cleared, which matches any. passwordData_ is the
 * input of save() and the output of fetch(), and fetch() calls save() to move an item it found
 * only on the second look. Failures leave through finish(), which fills the caller's error.
 */
#include "app/core/storage/OVKeychainGenericPasswordQuery.h"

#include "platform/foundation/StringEncoding.h"

namespace orv {
namespace {

constexpr int64_t kKeychainSuccess = 0;

std::string keychainDataText(const fnd::Data& data) {
    // The length is passed explicitly, so zero bytes in the data do not cut the text short.
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

}  // namespace

OVKeychainGenericPasswordQuery::OVKeychainGenericPasswordQuery(fnd::Keychain keychain)
    : keychain_(std::move(keychain)) {}

std::optional<std::string> OVKeychainGenericPasswordQuery::password() const {
    // Empty data means no password, so setting the empty text reads back as none.
    if (passwordData_.empty()) {
        return std::nullopt;
    }
    return fnd::decodeString(passwordData_, fnd::StringEncoding::UTF8);
}

void OVKeychainGenericPasswordQuery::setPassword(const std::optional<std::string>& password) {
    passwordData_ = password ? fnd::Data::fromString(*password) : fnd::Data();
}

fnd::KeychainQuery OVKeychainGenericPasswordQuery::query() const {
    fnd::KeychainQuery query;
    query.service = service_.value_or(std::string());
    // An unset account matches every account of the service. fetchAll() can use that, while the
    // operations on a single item insist on an account.
    query.account = account_;
    query.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    return query;
}

fnd::Error OVKeychainGenericPasswordQuery::errorWithCode(int64_t code) {
    return fnd::Error(kErrorDomain, code, {});
}

int64_t OVKeychainGenericPasswordQuery::statusOf(const fnd::Status& status) {
    return status.ok() ? kKeychainSuccess : status.error().code;
}

// On success the caller's error is left as it was, so it says something only after a false result.
bool OVKeychainGenericPasswordQuery::finish(int64_t status, fnd::Error* error) {
    if (status == kKeychainSuccess) {
        return true;
    }
    if (error != nullptr) {
        *error = errorWithCode(status);
    }
    return false;
}

bool OVKeychainGenericPasswordQuery::save(fnd::Error* error) {
    if (!service_ || !account_ || passwordData_.empty()) {
        return finish(kErrorBadArguments, error);
    }
    const fnd::KeychainQuery base = query();
    const std::string data = keychainDataText(passwordData_);
    // Only the status matters here: it decides between updating the item and adding one.
    fnd::Result<std::string> found = keychain_.copyPassword(base);
    int64_t status = found.ok() ? kKeychainSuccess : found.error().code;
    if (status == kKeychainSuccess) {
        status = statusOf(keychain_.updateItems(base, data, base.accessibility));
    } else if (status == fnd::Keychain::kErrorItemNotFound) {
        // The item may still exist under another accessibility. It is deleted first so that the
        // old secret does not remain beside the new one; finding none there is fine.
        fnd::KeychainQuery anyAccessibility = base;
        anyAccessibility.accessibility.reset();
        int64_t removed = statusOf(keychain_.deleteItems(anyAccessibility));
        if (removed != kKeychainSuccess && removed != fnd::Keychain::kErrorItemNotFound) {
            return finish(removed, error);
        }
        status = statusOf(keychain_.addItem(data, query(), label_.value_or(std::string())));
    }
    return finish(status, error);
}

bool OVKeychainGenericPasswordQuery::fetch(fnd::Error* error) {
    if (!service_ || !account_) {
        return finish(kErrorBadArguments, error);
    }
    const fnd::KeychainQuery base = query();
    fnd::Result<std::string> found = keychain_.copyPassword(base);
    bool moved = false;
    if (!found.ok() && found.error().code == fnd::Keychain::kErrorItemNotFound) {
        fnd::KeychainQuery anyAccessibility = base;
        anyAccessibility.accessibility.reset();
        found = keychain_.copyPassword(anyAccessibility);
        moved = found.ok();
    }
    if (!found.ok()) {
        return finish(found.error().code, error);
    }
    // This has to be set before the move below, because save() writes passwordData_.
    passwordData_ = fnd::Data::fromString(*found);
    if (moved) {
        // The new item keeps the old one's label unless this query names another.
        std::optional<std::string> ownLabel = label_;
        // Without a label of its own the query would add the moved item with an empty one, so the
        // old item's label is borrowed for the save and taken off again afterwards.
        if (!label_) {
            fnd::KeychainQuery anyAccessibility = base;
            anyAccessibility.accessibility.reset();
            auto listed = keychain_.attributesForQuery(anyAccessibility);
            if (listed.ok() && !listed->empty()) {
                label_ = listed->front().label;
            }
        }
        (void)save(nullptr);
        label_ = ownLabel;
    }
    return true;
}

bool OVKeychainGenericPasswordQuery::deleteItem(fnd::Error* error) {
    if (!service_ || !account_) {
        return finish(kErrorBadArguments, error);
    }
    const fnd::KeychainQuery base = query();
    int64_t status = statusOf(keychain_.deleteItems(base));
    // The wider match is tried only when the preferred one found nothing; other failures are
    // reported as they are.
    if (status == fnd::Keychain::kErrorItemNotFound) {
        fnd::KeychainQuery anyAccessibility = base;
        anyAccessibility.accessibility.reset();
        status = statusOf(keychain_.deleteItems(anyAccessibility));
    }
    if (status == fnd::Keychain::kErrorItemNotFound) {
        status = kKeychainSuccess;
    }
    return finish(status, error);
}

std::optional<std::vector<fnd::KeychainItemAttributes>> OVKeychainGenericPasswordQuery::fetchAll(
    fnd::Error* error) {
    fnd::Result<std::vector<fnd::KeychainItemAttributes>> listed =
        keychain_.attributesForQuery(query());
    if (!listed.ok()) {
        // Called only to fill the error; its result is false here.
        finish(listed.error().code, error);
        return std::nullopt;
    }
    return std::move(*listed);
}

}  // namespace orv
