#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/model/BaseObject.h"

namespace orv {

// One stored transaction reduced to its effect on accounts, as the amount-history query reads
// it: the account and amount it moves, and for transfers and asset or liability movements the
// second account and amount. Read in bulk, never archived; its key is not used.
class AmountChangeItem : public BaseObject {
    ORV_MODEL(AmountChangeItem, BaseObject);

public:
    // Seconds since 1970.
    ORV_FIELD(double, date, setDate, notArchived());
    ORV_FIELD(int32_t, transactionType, setTransactionType, notArchived());
    ORV_FIELD(std::string, balancePrimaryKey, setBalancePrimaryKey, notArchived());
    ORV_FIELD(double, sum, setSum, notArchived());
    ORV_FIELD(std::string, secondBalancePrimaryKey, setSecondBalancePrimaryKey, notArchived());
    ORV_FIELD(double, secondSum, setSecondSum, notArchived());
    ORV_FIELD(bool, isBalanceChange, setIsBalanceChange, notArchived());

    AmountChangeItem() = default;

    static std::shared_ptr<AmountChangeItem> create() { return createInstance<AmountChangeItem>(); }
};

}  // namespace orv
