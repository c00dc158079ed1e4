/*
 * Reads a connection and turns its "Connection" object into a record through a process-wide
 * factory that can be replaced at run time. The factory is read and written under one mutex, and
 * each read works on its own copy. While none is installed, the dictionary itself becomes the
 * record.
 */
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

#include <mutex>

namespace orv {

namespace online_banking_connection_detail {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a bare reference, so callers must hold factoryMutex() for as long as they use it.
OVAPIOnlineBankingConnection::SaltedgeConnectionFactory& factory() {
    static OVAPIOnlineBankingConnection::SaltedgeConnectionFactory installed;
    return installed;
}

// Copies under the lock so that the factory runs outside it: one that registered another factory
// while running would otherwise block on this non-recursive mutex.
OVAPIOnlineBankingConnection::SaltedgeConnectionFactory installedFactory() {
    std::lock_guard lock(factoryMutex());
    return factory();
}

}  // namespace online_banking_connection_detail

void OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(SaltedgeConnectionFactory factory) {
    std::lock_guard lock(online_banking_connection_detail::factoryMutex());
    online_banking_connection_detail::factory() = std::move(factory);
}

OVAPIOnlineBankingConnection::OVAPIOnlineBankingConnection(std::optional<std::string> identifier,
                                                           std::optional<std::string> providerName,
                                                           std::optional<std::string> bankCode)
    : identifier(std::move(identifier)),
      providerName(std::move(providerName)),
      bankCode(std::move(bankCode)) {}

void OVAPIOnlineBankingConnection::initWithJSON(const OVJSON& json) {
    identifier = json.stringForKey("Id");
    providerCode = json.stringForKey("ProviderCode");
    providerName = json.stringForKey("ProviderName");
    status = json.stringForKey("Status");
    const auto connection = json.jsonForKey("Connection");
    const auto make = online_banking_connection_detail::installedFactory();
    if (!make) {
        saltedgeConnection = std::make_shared<OVSaltedgeConnectionRecord>(
            connection ? connection->jsonObject() : fnd::Value::Dictionary{});
        return;
    }
    // Clears what an earlier read left, so an absent or refused object does not keep the old
    // record or flags.
    saltedgeConnection.reset();
    inProgress = false;
    readable_ = true;
    if (!connection) {
        return;
    }
    if (auto made = make(connection->jsonObject())) {
        saltedgeConnection = std::move(made->record);
        inProgress = made->inProgress;
    } else {
        readable_ = false;
    }
}

}  // namespace orv
