/*
 * Reads and writes one password item through the default keychain, with service, account and
 * identifier as the query.
 */
#include "app/core/storage/KeychainItemWrapper.h"

#include "platform/foundation/Keychain.h"

namespace orv {

KeychainItemWrapper::KeychainItemWrapper(std::string identifier, std::optional<std::string> account)
    : identifier_(std::move(identifier)), account_(std::move(account)) {}

std::optional<std::string> KeychainItemWrapper::password() const {
    return fnd::Keychain::defaultKeychain().passwordForQuery({kService, account_, identifier_});
}

void KeychainItemWrapper::setPassword(const std::optional<std::string>& password) const {
    if (!password) {
        return;
    }
    fnd::Keychain keychain = fnd::Keychain::defaultKeychain();
    if (password->empty()) {
        (void)keychain.removeItems({kService, account_, identifier_});
        return;
    }
    // A missing item compares as different from any text, so the text is then stored; an equal
    // text is not written again.
    if (keychain.passwordForQuery({kService, account_, identifier_}) == password) {
        return;
    }
    (void)keychain.setPassword(*password, {kService, account_.value_or(""), identifier_});
}

}  // namespace orv
