#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/reports/filters/FilterDataSource.h"

namespace orv {

// A field whose values are records of the open profile (payees, classes, members, accounts).
// The stored selection is a list of records; nothing stored, or an empty list, means every
// record. Records are matched by primary key.
class RecordFilterDataSource : public FilterDataSource {
public:
    using Records = std::vector<fnd::ObjectPtr>;

    const Records& items() const { return items_; }
    // In order of selection.
    const Records& selectedItems() const { return selectedItems_; }
    // The settings key path of the stored selection (empty for the members).
    const std::string& settingsKeyPathForSelectedItems() const { return keyPath_; }

    // Toggles the record in the selection, then saves; nothing for no record.
    void selectItem(const fnd::ObjectPtr& record);
    bool isItemSelected(const fnd::ObjectPtr& record) const;
    // Stores the selection: the empty list while everything is selected.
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
    bool isSingleSelect() const override { return false; }
    bool needsShowReset() const override { return false; }
    bool isFilterSetted() const override;
    // Removes the stored selection and selects every record.
    void reset() override;
    int64_t numberOfItems() const override { return static_cast<int64_t>(items_.size()); }
    bool showAllCell() const override { return true; }
    std::string detailTitle() const override;

protected:
    RecordFilterDataSource(ReportType reportType, std::string keyPath);

    // Reads the records and then the stored selection (the subclass's creation calls it).
    void load();
    // The stored selection as read now: the selection from it, or every record.
    void readSelection();
    void selectEverything() { selectedItems_ = items_; }
    static bool sameRecord(const fnd::ObjectPtr& a, const fnd::ObjectPtr& b);

    virtual Records readItems() = 0;
    // The stored records; none when nothing is stored.
    virtual std::optional<Records> storedSelection() const = 0;
    virtual void storeSelection(const Records& records) = 0;
    virtual void removeStoredSelection() = 0;
    // The row title of a record.
    virtual std::string nameOf(const fnd::Object& record) const;

    Records items_;
    Records selectedItems_;
    std::string keyPath_;
};

// Payees not deleted, by name ignoring case; "reportsPlannedPayee" for the planned
// transactions, else "reportsPayee".
class PayeeFilterDataSource final : public RecordFilterDataSource {
public:
    static std::shared_ptr<PayeeFilterDataSource> initWithReportType(ReportType reportType);
    explicit PayeeFilterDataSource(ReportType reportType);

    FilterFieldType fieldType() const override { return FilterFieldType::Payees; }
    std::string title() const override;
    std::string className() const override { return "PayeeFilterDataSource"; }

protected:
    Records readItems() override;
    std::optional<Records> storedSelection() const override;
    void storeSelection(const Records& records) override;
    void removeStoredSelection() override;
};

// Every class the class store holds, deleted ones too; "reportsPlannedClassType" for the planned
// transactions, else "reportsClassType".
class ClassTypeFilterDataSource final : public RecordFilterDataSource {
public:
    static std::shared_ptr<ClassTypeFilterDataSource> initWithReportType(ReportType reportType);
    explicit ClassTypeFilterDataSource(ReportType reportType);

    FilterFieldType fieldType() const override { return FilterFieldType::Classes; }
    std::string title() const override;
    std::string className() const override { return "ClassTypeFilterDataSource"; }

protected:
    Records readItems() override;
    std::optional<Records> storedSelection() const override;
    void storeSelection(const Records& records) override;
    void removeStoredSelection() override;
};

// The members of a shared profile by name, shown by display name; one selection for every
// report type. While the profile is not shared the stored selection reads as none, so every
// member shows as selected.
class UserFilterDataSource final : public RecordFilterDataSource {
public:
    static std::shared_ptr<UserFilterDataSource> initWithReportType(ReportType reportType);
    explicit UserFilterDataSource(ReportType reportType);

    FilterFieldType fieldType() const override { return FilterFieldType::Members; }
    std::string title() const override;
    std::string className() const override { return "UserFilterDataSource"; }

protected:
    Records readItems() override;
    std::optional<Records> storedSelection() const override;
    void storeSelection(const Records& records) override;
    void removeStoredSelection() override;
    std::string nameOf(const fnd::Object& record) const override;
};

}  // namespace orv
