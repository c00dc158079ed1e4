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
    // What the Salt Edge provider makes of a "Connection" object: its record and whether the
    // connection is still being fetched.
    struct SaltedgeConnectionMade {
        fnd::ObjectPtr record;
        bool inProgress = false;
    };
    // Makes the Salt Edge connection record from its dictionary; none when the dictionary
    // cannot form one.
    using SaltedgeConnectionFactory = std::function<std::optional<SaltedgeConnectionMade>(
        const fnd::Value::Dictionary& dictionary)>;
    // The Salt Edge provider registers its record class here; null restores the plain record.
    static void setSaltedgeConnectionFactory(SaltedgeConnectionFactory factory);

    OVAPIOnlineBankingConnection() = default;
    // A connection known locally.
    OVAPIOnlineBankingConnection(std::optional<std::string> identifier,
                                 std::optional<std::string> providerName,
                                 std::optional<std::string> bankCode);

    // "Id", "ProviderCode", "ProviderName", "Status" and the "Connection" object. Without a
    // registered factory the object is kept as a plain record (an empty one when absent); with
    // one, an absent object gives no record, and an object it refuses marks the connection
    // unreadable.
    void initWithJSON(const OVJSON& json) override;

    // False when the "Connection" object was there but formed no record: lists leave such a
    // connection out.
    bool isReadable() const { return readable_; }

    std::optional<std::string> identifier;
    std::optional<std::string> providerCode;
    std::optional<std::string> providerName;
    std::optional<std::string> status;
    std::optional<std::string> bankCode;
    bool inProgress = false;
    fnd::ObjectPtr saltedgeConnection;
    std::optional<std::string> webhook;

private:
    bool readable_ = true;
};

}  // namespace orv
