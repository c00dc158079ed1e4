#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cg {
class Image;
}

namespace orv {

// A multi-select list of the records of one kind (classes, payees, transaction types, accounts,
// members) over a report's filter in the open profile's settings. Every toggle is stored before
// the call returns (the settings post "reportFilterUpdateNotification").
class CsvFilterDataSourceProtocol {
public:
    // The index answered when nothing is selected.
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    virtual ~CsvFilterDataSourceProtocol() = default;

    // Toggles the record at the index; nothing outside the list.
    virtual void selectItemAtIndex(int64_t index) = 0;
    // Unselects everything when everything was selected, else selects everything.
    virtual void selectAllItems() = 0;
    virtual bool isItemAtIndexSelected(int64_t index) const = 0;
    virtual bool isAllItemsSelected() const = 0;
    virtual int64_t numberOfSelectedItems() const = 0;
    // The index of the record selected last; kNotFound with none.
    virtual int64_t selectedItemIndex() const = 0;
    virtual std::string titleForItemAtIndex(int64_t index) const = 0;
    virtual std::shared_ptr<cg::Image> imageForItemAtIndex(int64_t index) = 0;
    virtual std::shared_ptr<cg::Image> imageForItemAtIndexWithSize(int64_t index,
                                                                   fnd::Size size) = 0;
    virtual fnd::ObjectPtr itemAtIndex(int64_t index) const = 0;
    virtual int64_t numberOfItems() const = 0;
};

// The shared rules of the record lists; a member says which records it lists, where their
// selection is kept, and how a record reads and looks.
//
// The selection starts as the stored one when that names a record still there, else as every
// record (nothing stored means no filter). `save` stores the empty list while everything is
// selected, so a complete selection reads back as no filter. Records are matched by primary key.
class CsvFilterDataSource : public fnd::Object, public CsvFilterDataSourceProtocol {
public:
    using Records = std::vector<fnd::ObjectPtr>;
    static constexpr double kImageSide = 20;

    // The list of a record class (or a subclass of it), the classes tested in this order:
    // ClassType, Payee, TransactionType, Balance, User. None for any other class.
    static std::shared_ptr<CsvFilterDataSource> filterDataSourceForItemClass(
        std::string_view className, ReportType reportType);

    ReportType reportType() const { return reportType_; }
    const Records& items() const { return items_; }
    // In order of selection.
    const Records& selectedItems() const { return selectedItems_; }

    // Toggles the record, then saves; nothing for no record.
    void selectItem(const fnd::ObjectPtr& record);
    bool isItemSelected(const fnd::ObjectPtr& record) const;
    void save();

    void selectItemAtIndex(int64_t index) override;
    void selectAllItems() override;
    bool isItemAtIndexSelected(int64_t index) const override;
    bool isAllItemsSelected() const override;
    int64_t numberOfSelectedItems() const override;
    int64_t selectedItemIndex() const override;
    std::string titleForItemAtIndex(int64_t index) const override;
    std::shared_ptr<cg::Image> imageForItemAtIndex(int64_t index) override;
    std::shared_ptr<cg::Image> imageForItemAtIndexWithSize(int64_t index, fnd::Size size) override;
    fnd::ObjectPtr itemAtIndex(int64_t index) const override;
    int64_t numberOfItems() const override { return static_cast<int64_t>(items_.size()); }

protected:
    explicit CsvFilterDataSource(ReportType reportType) : reportType_(reportType) {}

    // Reads the records, then the stored selection; each member's maker calls it once made.
    void load();

    virtual Records readItems() = 0;
    // The stored records that still exist (empty when nothing is stored).
    virtual Records storedSelection() const = 0;
    virtual void storeSelection(const Records& records) = 0;
    // The record's name; a member may read another text.
    virtual std::string nameOf(const fnd::Object& record) const;
    // The record's icon at the size; none unless the member has icons.
    virtual std::shared_ptr<cg::Image> iconOf(const fnd::ObjectPtr& record, fnd::Size size);

    ReportType reportType_ = ReportType::None;
    Records items_;
    Records selectedItems_;
};

// The payees of the open profile ("reportsPayee"); no icons.
class CsvPayeeFilterDataSource final : public CsvFilterDataSource {
public:
    static std::shared_ptr<CsvPayeeFilterDataSource> initWithReportType(ReportType reportType);
    explicit CsvPayeeFilterDataSource(ReportType reportType) : CsvFilterDataSource(reportType) {}
    std::string className() const override { return "CsvPayeeFilterDataSource"; }

protected:
    Records readItems() override;
    Records storedSelection() const override;
    void storeSelection(const Records& records) override;
};

// The members of the profile by display name ("reportsUser"); no icons.
class CsvUserFilterDataSource final : public CsvFilterDataSource {
public:
    static std::shared_ptr<CsvUserFilterDataSource> initWithReportType(ReportType reportType);
    explicit CsvUserFilterDataSource(ReportType reportType) : CsvFilterDataSource(reportType) {}
    std::string className() const override { return "CsvUserFilterDataSource"; }

protected:
    Records readItems() override;
    Records storedSelection() const override;
    void storeSelection(const Records& records) override;
    std::string nameOf(const fnd::Object& record) const override;
};

// The live classes ("reportsClassType"); no icons.
class CsvClassTypeFilterDataSource final : public CsvFilterDataSource {
public:
    static std::shared_ptr<CsvClassTypeFilterDataSource> initWithReportType(ReportType reportType);
    explicit CsvClassTypeFilterDataSource(ReportType reportType) : CsvFilterDataSource(reportType) {}
    std::string className() const override { return "CsvClassTypeFilterDataSource"; }

protected:
    Records readItems() override;
    Records storedSelection() const override;
    void storeSelection(const Records& records) override;
};

// The transaction types a user may pick, or, for ReportType::None (a statement's values), only
// expense, income and transfer ("reportsTransactionType"). Icons: a built-in picture as a
// template, else the type's badge, else a clear square.
class CsvTransactionTypeFilterDataSource final : public CsvFilterDataSource {
public:
    static std::shared_ptr<CsvTransactionTypeFilterDataSource> initWithReportType(
        ReportType reportType);
    explicit CsvTransactionTypeFilterDataSource(ReportType reportType)
        : CsvFilterDataSource(reportType) {}
    std::string className() const override { return "CsvTransactionTypeFilterDataSource"; }

protected:
    Records readItems() override;
    Records storedSelection() const override;
    void storeSelection(const Records& records) override;
    std::shared_ptr<cg::Image> iconOf(const fnd::ObjectPtr& record, fnd::Size size) override;
};

// The accounts of the report type; kept in "futureBalanceArray" for the cash flow and the future
// balance, "netWorthBalanceArray" for the net worth, else "reportsCashFlow". Icons: a built-in picture as a
// template, else the account's badge, else its kind's picture as a template.
class CsvBalanceFilterDataSource final : public CsvFilterDataSource {
public:
    static std::shared_ptr<CsvBalanceFilterDataSource> initWithReportType(ReportType reportType);
    explicit CsvBalanceFilterDataSource(ReportType reportType) : CsvFilterDataSource(reportType) {}
    std::string className() const override { return "CsvBalanceFilterDataSource"; }

protected:
    Records readItems() override;
    Records storedSelection() const override;
    void storeSelection(const Records& records) override;
    std::shared_ptr<cg::Image> iconOf(const fnd::ObjectPtr& record, fnd::Size size) override;
};

}  // namespace orv
