/*
 * Checks that a connection entry takes the relay record's values unchanged and keeps absent ones
 * absent.
 */
#include "app/domain/banking/core/OBConnection.h"

#include <gtest/gtest.h>

#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {
namespace {

TEST(OBConnection, TakesTheRelayRecordsFieldsAsTheyAre) {
    OVAPIOnlineBankingConnection record;
    record.identifier = "conn-4";
    record.providerCode = "harbour_xf";
    record.providerName = "Harbour Bank";
    record.status = "Inactive (disabled)";
    // Differs from providerCode on purpose: the entry's bankCode must come out as "harbour_xf", so
    // reading the wrong member would fail the test.
    record.bankCode = "other";
    const OBConnection connection(std::string("Saltedge"), record);
    EXPECT_EQ(connection.serviceProviderId, "Saltedge");
    EXPECT_EQ(connection.connectionId, "conn-4");
    EXPECT_EQ(connection.bankCode, "harbour_xf");
    EXPECT_EQ(connection.bankName, "Harbour Bank");
    EXPECT_EQ(connection.status, "Inactive (disabled)");
    // A blank record must give absent optionals, not empty strings.
    const OBConnection empty(std::nullopt, OVAPIOnlineBankingConnection());
    EXPECT_EQ(empty.connectionId, std::nullopt);
    EXPECT_EQ(empty.status, std::nullopt);
}

}  // namespace
}  // namespace orv
