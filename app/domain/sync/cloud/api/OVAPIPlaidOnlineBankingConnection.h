#pragma once

#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {

// The Plaid form of a connection, read from its "item".
class OVAPIPlaidOnlineBankingConnection : public OVAPIOnlineBankingConnection {
public:
    static constexpr const char* kStatusActive = "active";
    static constexpr const char* kStatusInactive = "inactive";

    // "item": "institution_id", "item_id", "webhook"; the status from its "error"'s
    // "error_code" (kept when it asks the user to act), "active" without an error.
    void initWithJSON(const OVJSON& json) override;
};

}  // namespace orv
