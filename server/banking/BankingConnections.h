#pragma once

// A user's connections as the relay keeps them: connecting copies a bank's template (its record,
// scripts, accounts and transactions, with fresh ids) into the user's own rows; each callback of
// a session starts a new attempt at the script's first stage, and each "Connection/Show" of an
// unfinished attempt moves it one stage along, so that tests are exact. The last stage applies
// the script's result: success (and "partial"), interactive (stops without a result) or fail.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace orvc {

class SqlTransaction;
struct BankingConnection;

class BankingConnections {
public:
    // A new connection of the identity's customer to the bank whose template is `templateJson`;
    // answers its id. `now` dates the rows; transaction days count from now's UTC day.
    static std::int64_t connect(SqlTransaction& tx, const std::string& identity,
                                const std::string& provider, const std::string& customerId,
                                const std::string& templateJson, std::int64_t now);
    // Appends transactions (templates as the fixtures write them) to one account of a
    // connection; answers their new ids in order.
    static std::vector<std::int64_t> append(SqlTransaction& tx, std::int64_t connectionId,
                                            std::int64_t accountId, const nlohmann::json& templates,
                                            bool pending, std::int64_t now);
    // Starts a new attempt at the first stage.
    static void startAttempt(SqlTransaction& tx, const BankingConnection& connection,
                             std::int64_t now);
    // Moves the last attempt one stage along when it is unfinished; answers whether it moved.
    static bool advance(SqlTransaction& tx, const BankingConnection& connection, std::int64_t now);
    // Removes the connection with its attempts, accounts and transactions.
    static void remove(SqlTransaction& tx, std::int64_t connectionId);
};

}  // namespace orvc
