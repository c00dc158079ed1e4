#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/reports/filters/RecordFilterDataSource.h"

namespace orv {

// The transaction types a report may narrow to, several selectable: the types a user picks
// (identifiers 0 to 6), or only 0 to 2 for ReportType::None (the value lists of the file import).
// Kept at "reportsTransactionType" ("reportsPlannedTransactionType" for the planned transactions).
class TransactionTypeFilterDataSource final : public RecordFilterDataSource {
public:
    static constexpr double kImageSide = 20;

    static std::shared_ptr<TransactionTypeFilterDataSource> initWithReportType(
        ReportType reportType);
    explicit TransactionTypeFilterDataSource(ReportType reportType);

    FilterFieldType fieldType() const override { return FilterFieldType::TransactionTypes; }
    std::string title() const override;
    // The type's icon as a template; a clear image of the size when it has none.
    std::shared_ptr<cg::Image> imageForItemAtIndex(int64_t index) override;
    std::shared_ptr<cg::Image> imageForItemAtIndexWithSize(int64_t index, fnd::Size size) override;
    std::string className() const override { return "TransactionTypeFilterDataSource"; }

protected:
    Records readItems() override;
    std::optional<Records> storedSelection() const override;
    void storeSelection(const Records& records) override;
    void removeStoredSelection() override;
};

}  // namespace orv
