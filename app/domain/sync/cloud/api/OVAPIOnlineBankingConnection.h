#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

// What a connection's "Connection" object becomes until the Salt Edge provider registers its
// own record class: the dictionary as received.
class OVSaltedgeConnectionRecord : public fnd::Object {
public:
    explicit OVSaltedgeConnectionRecord(fnd::Value::Dictionary dictionary)
        : dictionary_(std::move(dictionary)) {}
    const fnd::Value::Dictionary& dictionary() const { return dictionary_; }

private:
    fnd::Value::Dictionary dictionary_;
};

// One online-banking connection as the relay lists it.
class OVAPIOnlineBankingConnection : public OVAPIObject {
public:
    // Makes the Salt Edge connection record from its dictionary (empty when absent).
    using SaltedgeConnectionFactory =
        std::function<fnd::ObjectPtr(const fnd::Value::Dictionary& dictionary)>;
    // The Salt Edge provider registers its record class here; null restores the plain record.
    static void setSaltedgeConnectionFactory(SaltedgeConnectionFactory factory);

    OVAPIOnlineBankingConnection() = default;
    // A connection known locally.
    OVAPIOnlineBankingConnection(std::optional<std::string> identifier,
                                 std::optional<std::string> providerName,
                                 std::optional<std::string> bankCode);

    // "Id", "ProviderCode", "ProviderName", "Status" and the "Connection" object.
    void initWithJSON(const OVJSON& json) override;

    std::optional<std::string> identifier;
    std::optional<std::string> providerCode;
    std::optional<std::string> providerName;
    std::optional<std::string> status;
    std::optional<std::string> bankCode;
    bool inProgress = false;
    fnd::ObjectPtr saltedgeConnection;
    std::optional<std::string> webhook;
};

}  // namespace orv
