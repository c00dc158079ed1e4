#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

#include <mutex>

namespace orv {

namespace online_banking_connection_detail {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

OVAPIOnlineBankingConnection::SaltedgeConnectionFactory& factory() {
    static OVAPIOnlineBankingConnection::SaltedgeConnectionFactory installed;
    return installed;
}

fnd::ObjectPtr makeSaltedgeConnection(const fnd::Value::Dictionary& dictionary) {
    OVAPIOnlineBankingConnection::SaltedgeConnectionFactory make;
    {
        std::lock_guard lock(factoryMutex());
        make = factory();
    }
    if (make) {
        return make(dictionary);
    }
    return std::make_shared<OVSaltedgeConnectionRecord>(dictionary);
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
    saltedgeConnection = online_banking_connection_detail::makeSaltedgeConnection(
        connection ? connection->jsonObject() : fnd::Value::Dictionary{});
}

}  // namespace orv
