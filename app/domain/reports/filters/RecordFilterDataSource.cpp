/*
 * Implements multiple-choice report filters over profile records, with payees, classes and members
 * as the concrete kinds. The base class holds the available records and the selected ones, and
 * handles toggling, row lookup and summary titles. Subclasses supply the records and read, write
 * or remove the stored selection. Construction loads the records first and the selection second;
 * each later toggle changes the in-memory list and then saves it. An empty stored list stands for
 * everything, so the in-memory selection and a freshly read one can differ once the last record is
 * deselected.
 */
#include "app/domain/reports/filters/RecordFilterDataSource.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Payee.h"
#include "app/core/model/User.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace record_filters {

// Keeps "nothing stored" (nullopt) apart from a stored empty list, while converting each typed
// pointer to the general object pointer.
template <typename T>
std::optional<RecordFilterDataSource::Records> toObjects(const SettingsRecords::List<T>& list) {
    if (!list) {
        return std::nullopt;
    }
    return RecordFilterDataSource::Records(list->begin(), list->end());
}

// Goes back from general objects to the type the settings setter takes; a record that isn't a T,
// or is null, is left out of the result.
template <typename T>
std::vector<std::shared_ptr<T>> fromObjects(const RecordFilterDataSource::Records& records) {
    std::vector<std::shared_ptr<T>> typed;
    for (const auto& record : records) {
        if (auto cast = std::dynamic_pointer_cast<T>(record)) {
            typed.push_back(std::move(cast));
        }
    }
    return typed;
}

// Gives null when no profile provider can be opened; the readItems() overrides here turn that into
// an empty list of records.
template <typename L>
std::shared_ptr<L> openLogic() {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->getLogic<L>() : nullptr;
}

}  // namespace record_filters

using namespace record_filters;
using Keys = ProfileSettingsKeys;

// MARK: Record sources

RecordFilterDataSource::RecordFilterDataSource(ReportType reportType, std::string keyPath)
    : FilterDataSource(reportType), keyPath_(std::move(keyPath)) {}

// The order matters: readSelection() may fall back to selectEverything(), which copies items_, so
// the records must be in place by then.
void RecordFilterDataSource::load() {
    items_ = readItems();
    readSelection();
}

void RecordFilterDataSource::readSelection() {
    std::optional<Records> stored = storedSelection();
    // A missing value and an empty list both lead to a full selection; only a non-empty list
    // narrows it.
    if (stored && !stored->empty()) {
        selectedItems_ = *stored;
    } else {
        selectEverything();
    }
}

// Identical pointers match at once, two nulls included. Otherwise both must be BaseObjects with
// equal primary keys, so separate instances of one record, such as one from the settings and one
// from the item list, still match.
bool RecordFilterDataSource::sameRecord(const fnd::ObjectPtr& a, const fnd::ObjectPtr& b) {
    if (a == b) {
        return true;
    }
    auto left = std::dynamic_pointer_cast<BaseObject>(a);
    auto right = std::dynamic_pointer_cast<BaseObject>(b);
    return left && right && left->primaryKey() == right->primaryKey();
}

void RecordFilterDataSource::selectItem(const fnd::ObjectPtr& record) {
    if (!record) {
        return;
    }
    auto found = std::find_if(selectedItems_.begin(), selectedItems_.end(),
                              [&](const fnd::ObjectPtr& item) { return sameRecord(item, record); });
    if (found != selectedItems_.end()) {
        selectedItems_.erase(found);
    } else {
        // Appending keeps the order of selection, which selectedItemIndex() relies on to find the
        // latest choice.
        selectedItems_.push_back(record);
    }
    save();
}

bool RecordFilterDataSource::isItemSelected(const fnd::ObjectPtr& record) const {
    if (!record) {
        return false;
    }
    return std::any_of(selectedItems_.begin(), selectedItems_.end(),
                       [&](const fnd::ObjectPtr& item) { return sameRecord(item, record); });
}

void RecordFilterDataSource::save() {
    // A full selection is written as an empty list, so a record created later is included when the
    // selection is next read. With three records, deselecting one stores the other two; selecting
    // it again stores the empty list.
    storeSelection(isAllItemsSelected() ? Records{} : selectedItems_);
}

void RecordFilterDataSource::selectItemAtIndex(int64_t index) {
    // A row outside the list yields null, so such a tap neither changes the selection nor saves.
    if (auto record = itemAtIndex(index)) {
        selectItem(record);
    }
}

void RecordFilterDataSource::selectAllItems() {
    // Works as a toggle: a full selection is cleared, while a partial or empty one becomes full.
    // Two calls from a full selection therefore end up full again.
    if (isAllItemsSelected()) {
        selectedItems_.clear();
    } else {
        selectEverything();
    }
    save();
}

bool RecordFilterDataSource::isItemAtIndexSelected(int64_t index) const {
    return isItemSelected(itemAtIndex(index));
}

bool RecordFilterDataSource::isAllItemsSelected() const {
    // With no items the answer is false, whereas all_of alone would say true. The size comparison
    // rejects partial selections before the slower record-by-record check.
    if (items_.empty() || selectedItems_.size() != items_.size()) {
        return false;
    }
    return std::all_of(items_.begin(), items_.end(),
                       [&](const fnd::ObjectPtr& item) { return isItemSelected(item); });
}

int64_t RecordFilterDataSource::numberOfSelectedItems() const {
    return static_cast<int64_t>(selectedItems_.size());
}

int64_t RecordFilterDataSource::selectedItemIndex() const {
    if (selectedItems_.empty()) {
        return kNotFound;
    }
    // The last element is the most recent choice, or the last item after selectEverything(). It
    // may have no row if the selection holds a record that is absent from items_, and the result
    // is then kNotFound.
    const fnd::ObjectPtr& last = selectedItems_.back();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (sameRecord(items_[i], last)) {
            return static_cast<int64_t>(i);
        }
    }
    return kNotFound;
}

std::string RecordFilterDataSource::nameOf(const fnd::Object& record) const {
    // A record that isn't a BaseGuideObject gets an empty title; a subclass with other records
    // overrides this, as the members' source does.
    if (auto guide = dynamic_cast<const BaseGuideObject*>(&record)) {
        return guide->name();
    }
    return {};
}

std::string RecordFilterDataSource::titleForItemAtIndex(int64_t index) const {
    auto record = itemAtIndex(index);
    return record ? nameOf(*record) : std::string();
}

std::shared_ptr<cg::Image> RecordFilterDataSource::imageForItemAtIndex(int64_t) { return nullptr; }

std::shared_ptr<cg::Image> RecordFilterDataSource::imageForItemAtIndexWithSize(int64_t,
                                                                               fnd::Size) {
    return nullptr;
}

fnd::ObjectPtr RecordFilterDataSource::itemAtIndex(int64_t index) const {
    // The negative check has to come before the conversion to size_t, which would turn -1 into a
    // huge index.
    if (index < 0 || index >= numberOfItems()) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)];
}

bool RecordFilterDataSource::isFilterSetted() const {
    // Asks the store again instead of looking at selectedItems_, so a stored empty list, whether
    // from selecting everything or nothing, counts as not set.
    std::optional<Records> stored = storedSelection();
    return stored && !stored->empty();
}

// Does not call save(), which would leave an empty list behind; the value itself is removed, and
// the in-memory selection is then filled separately.
void RecordFilterDataSource::reset() {
    removeStoredSelection();
    selectEverything();
}

std::string RecordFilterDataSource::detailTitle() const {
    // An empty selection gets the "all" title, in line with what an empty stored list means. The
    // single-record case is tested before the full one, so a list with one record shows its name.
    // With three records, the counts 0, 1, 2 and 3 give "all", the name, "several" and "all".
    if (selectedItems_.empty()) {
        return localizedText("FiltrTypeAllTitle");
    }
    if (selectedItems_.size() == 1) {
        return nameOf(*selectedItems_.front());
    }
    return selectedItems_.size() == items_.size() ? localizedText("FiltrTypeAllTitle")
                                                  : localizedText("SeveralTitle");
}

// MARK: Payees

std::shared_ptr<PayeeFilterDataSource> PayeeFilterDataSource::initWithReportType(
    ReportType reportType) {
    return std::make_shared<PayeeFilterDataSource>(reportType);
}

PayeeFilterDataSource::PayeeFilterDataSource(ReportType reportType)
    : RecordFilterDataSource(reportType, reportType == ReportType::PlannedTransactions ? "reportsPlannedPayee" : "reportsPayee") {
    // Called here and not in the base constructor, because the pure virtual readItems() and
    // storedSelection() reach this class's overrides only once the base part is built.
    load();
}

std::string PayeeFilterDataSource::title() const { return localizedText("PayeeTitle"); }

RecordFilterDataSource::Records PayeeFilterDataSource::readItems() {
    auto logic = openLogic<PayeeLogic>();
    return logic ? logic->getArray() : Records{};
}

std::optional<RecordFilterDataSource::Records> PayeeFilterDataSource::storedSelection() const {
    auto store = settings();
    if (!store) {
        return std::nullopt;
    }
    // The report type picks the key here, in storeSelection() and in removeStoredSelection(); the
    // three must agree, or a selection would be read from one key and written to another.
    return toObjects(reportType_ == ReportType::PlannedTransactions ? store->reportsPlannedPayee() : store->reportsPayee());
}

void PayeeFilterDataSource::storeSelection(const Records& records) {
    if (auto store = settings()) {
        if (reportType_ == ReportType::PlannedTransactions) {
            store->setReportsPlannedPayee(fromObjects<Payee>(records));
        } else {
            store->setReportsPayee(fromObjects<Payee>(records));
        }
    }
}

void PayeeFilterDataSource::removeStoredSelection() {
    if (auto store = settings()) {
        // Writes a null value through the key declaration, since the typed setter takes a list and
        // could store only an empty one.
        store->set(reportType_ == ReportType::PlannedTransactions ? Keys::kReportsPlannedPayee : Keys::kReportsPayee,
                   fnd::Value());
    }
}

// MARK: Classes

std::shared_ptr<ClassTypeFilterDataSource> ClassTypeFilterDataSource::initWithReportType(
    ReportType reportType) {
    return std::make_shared<ClassTypeFilterDataSource>(reportType);
}

ClassTypeFilterDataSource::ClassTypeFilterDataSource(ReportType reportType)
    : RecordFilterDataSource(reportType,
                             reportType == ReportType::PlannedTransactions ? "reportsPlannedClassType" : "reportsClassType") {
    load();
}

std::string ClassTypeFilterDataSource::title() const { return localizedText("ClassTypeName"); }

RecordFilterDataSource::Records ClassTypeFilterDataSource::readItems() {
    auto logic = openLogic<ClassTypeLogic>();
    if (!logic) {
        return {};
    }
    Records records;
    // The typed records are copied one by one, each converted to the general object pointer that
    // Records holds.
    for (const auto& item : logic->getItems(true)) {
        records.push_back(item);
    }
    return records;
}

std::optional<RecordFilterDataSource::Records> ClassTypeFilterDataSource::storedSelection() const {
    auto store = settings();
    if (!store) {
        return std::nullopt;
    }
    return toObjects(reportType_ == ReportType::PlannedTransactions ? store->reportsPlannedClassType()
                                      : store->reportsClassType());
}

void ClassTypeFilterDataSource::storeSelection(const Records& records) {
    if (auto store = settings()) {
        if (reportType_ == ReportType::PlannedTransactions) {
            store->setReportsPlannedClassType(fromObjects<ClassType>(records));
        } else {
            store->setReportsClassType(fromObjects<ClassType>(records));
        }
    }
}

void ClassTypeFilterDataSource::removeStoredSelection() {
    if (auto store = settings()) {
        // Null, unlike an empty list, makes the stored selection read as missing.
        store->set(reportType_ == ReportType::PlannedTransactions ? Keys::kReportsPlannedClassType : Keys::kReportsClassType,
                   fnd::Value());
    }
}

// MARK: Members

std::shared_ptr<UserFilterDataSource> UserFilterDataSource::initWithReportType(
    ReportType reportType) {
    return std::make_shared<UserFilterDataSource>(reportType);
}

UserFilterDataSource::UserFilterDataSource(ReportType reportType)
    : RecordFilterDataSource(reportType, std::string()) {
    load();
}

std::string UserFilterDataSource::title() const {
    return localizedText("TransactionOwnerUserTitle");
}

RecordFilterDataSource::Records UserFilterDataSource::readItems() {
    auto logic = openLogic<UserLogic>();
    if (!logic) {
        return {};
    }
    Records records;
    for (const auto& user : logic->getUsers()) {
        records.push_back(user);
    }
    return records;
}

std::optional<RecordFilterDataSource::Records> UserFilterDataSource::storedSelection() const {
    auto store = settings();
    // reportType_ plays no part here or in the two methods below, so a change made in one report's
    // filter appears in the others.
    return store ? toObjects(store->reportsUser()) : std::nullopt;
}

void UserFilterDataSource::storeSelection(const Records& records) {
    if (auto store = settings()) {
        store->setReportsUser(fromObjects<User>(records));
    }
}

void UserFilterDataSource::removeStoredSelection() {
    if (auto store = settings()) {
        store->set(Keys::kReportsUser, fnd::Value());
    }
}

// Both the row titles and the one-record summary in detailTitle() come from here, so they show the
// same display name.
std::string UserFilterDataSource::nameOf(const fnd::Object& record) const {
    if (auto user = dynamic_cast<const User*>(&record)) {
        return user->displayName();
    }
    return {};
}

}  // namespace orv
