#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

class AmountChangeItem;

// Streams the registered movements of money that touch a set of accounts, in date order, as
// light AmountChangeItem records read straight from `transactions` (no table of its own, no
// Transaction objects, no array): each row is handed over as it is read and the caller may
// stop early. A row touches an account as its source or as its second side (a transfer's
// destination, the asset of types 3 and 4, the liability of types 5 and 6). Deleted rows are
// left out, except opening balances and adjustments, which count even when deleted; only
// registered and imported transactions (classes 0 and 3) are read.
class AmountChangeItemLogic : public BaseLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<AmountChangeItemLogic>()).
    static constexpr const char* kModelClass = "AmountChangeItem";
    // The visitor of one item; setting `*stop` to true ends the enumeration after this call.
    using Visitor = std::function<void(const std::shared_ptr<AmountChangeItem>& item, bool* stop)>;

    // The result columns an enumeration reads, in this order.
    static const std::vector<std::string>& columnNames();

    AmountChangeItemLogic(const std::shared_ptr<BaseProvider>& provider,
                          const std::string& objectClass);

    static void registerLogic();

    // Calls `visit` once per matching row, oldest first, with a new item each time; both dates
    // are inclusive and optional. No account keys call nothing and run no statement; a
    // statement that cannot be prepared calls nothing, and a stepping error ends the
    // enumeration as if the rows had run out.
    void enumerateAmountChangeItemFromDate(const std::optional<fnd::Date>& fromDate,
                                           const std::optional<fnd::Date>& toDate,
                                           const std::vector<std::string>& balancePrimaryKeys,
                                           const Visitor& visit);
    // The statement of the named result columns (names of columnNames() only), prepared and
    // bound with numbered parameters; none for an unknown column, no keys or a failed prepare.
    // The caller finalises it.
    StatementPtr prepareSelectStatementForColumns(
        const std::vector<std::string>& columns, const std::optional<fnd::Date>& fromDate,
        const std::optional<fnd::Date>& toDate, const std::vector<std::string>& balancePrimaryKeys);
    // The account condition over the result columns "balancePrimaryKey" and
    // "secondBalancePrimaryKey"; each key is appended to `queryParameterValues` and named by its
    // position there ("?N"). Empty for no keys.
    static std::string filterExpressionForBalancePrimaryKeys(
        const std::vector<std::string>& balancePrimaryKeys,
        std::vector<fnd::Value>& queryParameterValues);

    std::string className() const override { return "AmountChangeItemLogic"; }
};

}  // namespace orv
