/*
 * Copies a relay record into a connection entry, filling bankCode from the record's providerCode
 * rather than from the record's own bankCode.
 */
#include "app/domain/banking/core/OBConnection.h"

#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {

OBConnection::OBConnection(std::optional<std::string> serviceProviderId,
                           const OVAPIOnlineBankingConnection& connection)
    : serviceProviderId(std::move(serviceProviderId)),
      connectionId(connection.identifier),
      bankCode(connection.providerCode),
      bankName(connection.providerName),
      status(connection.status) {}

}  // namespace orv
