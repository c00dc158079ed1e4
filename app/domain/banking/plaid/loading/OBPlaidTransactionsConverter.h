#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/OBTransaction.h"
#include "platform/foundation/Date.h"

namespace orv {

class OVPlaidTransaction;

// Turns one account's batch of Plaid transactions into loaded transactions, in order, giving
// the day-only ones distinct seconds of their day: those dated before the last import (by whole
// seconds) count on from the last import's local time of day, the others from 0; a counter
// past 86399 starts again at 0. Transactions with a time of day take no second.
class OBPlaidTransactionsConverter {
public:
    static constexpr int64_t kLastSecondOfPlaidDay = 86399;

    static std::vector<std::shared_ptr<OBTransaction>> convertToOBTransactions(
        const std::vector<std::shared_ptr<OVPlaidTransaction>>& transactions, const std::string& bankCode,
        const std::optional<fnd::Date>& lastImportDate, uint64_t transactionAction);

    // The same conversion of one batch fed in parts (a sync's pages as they come): the counters
    // run on from one part to the next, so `take` answers what one call over all the parts in
    // order would, and logs as that call would.
    class Batch {
    public:
        Batch(std::string bankCode, std::optional<fnd::Date> lastImportDate, uint64_t transactionAction);
        void add(const std::vector<std::shared_ptr<OVPlaidTransaction>>& transactions);
        std::vector<std::shared_ptr<OBTransaction>> take();

    private:
        std::string bankCode_;
        std::optional<fnd::Date> lastImportDate_;
        uint64_t transactionAction_;
        int64_t lastImportSeconds_ = 0;
        int64_t olderCounter_ = 0;
        int64_t newerCounter_ = 0;
        size_t given_ = 0;
        std::vector<std::shared_ptr<OBTransaction>> converted_;
    };
};

}  // namespace orv
