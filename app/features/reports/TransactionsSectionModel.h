#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"

namespace orv {

// One section of the transactions report: the rows of one transaction kind in load order, the
// section's totals in the profile's default currency and the widths of its columns. A row is a
// record at a date: a registered transaction at its own, an occurrence of a plan as its master's
// record at the occurrence's date (no record is made for it).
//
// The load queue fills `transactions` and the totals before the section is handed to the table;
// the width dictionary is written on the main thread only.
class TransactionsSectionModel {
public:
    // Keys of the width dictionary: the four columns and the total row's amount.
    static constexpr const char* kDate = "Date";
    static constexpr const char* kCategory = "Category";
    static constexpr const char* kAccount = "Account";
    static constexpr const char* kAmount = "Amount";
    static constexpr const char* kTotalAmount = "TotalAmount";

    using Row = TransactionLogic::OccurrenceView;
    using Rows = std::vector<Row>;
    using ColumnWidths = std::map<std::string, double>;

    explicit TransactionsSectionModel(int32_t transactionTypeIdentifier)
        : transactionTypeIdentifier_(transactionTypeIdentifier) {}
    static std::shared_ptr<TransactionsSectionModel> initWithTransactionTypeIdentifier(
        int32_t transactionTypeIdentifier) {
        return std::make_shared<TransactionsSectionModel>(transactionTypeIdentifier);
    }

    int32_t transactionTypeIdentifier() const { return transactionTypeIdentifier_; }
    Rows& transactions() { return transactions_; }
    const Rows& transactions() const { return transactions_; }

    double total() const { return total_; }
    void setTotal(double total) { total_ = total; }
    // The transfer section's incoming side; 0 in the other sections.
    double secondaryTotal() const { return secondaryTotal_; }
    void setSecondaryTotal(double total) { secondaryTotal_ = total; }

    ColumnWidths& columnWidths() { return columnWidths_; }
    const ColumnWidths& columnWidths() const { return columnWidths_; }
    void setColumnWidths(ColumnWidths widths) { columnWidths_ = std::move(widths); }
    // The stored width of a column, none while it was never measured.
    std::optional<double> columnWidth(const std::string& key) const {
        auto found = columnWidths_.find(key);
        return found == columnWidths_.end() ? std::nullopt : std::optional<double>(found->second);
    }

private:
    int32_t transactionTypeIdentifier_;
    Rows transactions_;
    double total_ = 0;
    double secondaryTotal_ = 0;
    ColumnWidths columnWidths_;
};

}  // namespace orv
