/*
 * Runs the tick lists behind a report's filter, one kind of record per list. The factory picks a
 * concrete list from a class name; its maker builds the object and calls `load`, which must run
 * before anything else since it fills the listed and the selected records. Row taps then change
 * only the selected records and pass through `save` to the settings. The base class holds both
 * record lists and the selection rules, while the concrete lists supply just the reading, the
 * storage place, and where needed the name or icon.
 */
#include "app/features/reports/CsvFilterDataSource.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace csv_filters {

// Null when the default handler is missing or is not a report filter store. Callers then read an
// empty selection and skip the write, so a list still works in memory without settings.
std::shared_ptr<ReportFilterSettings> csvFilterSettings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

template <typename L>
std::shared_ptr<L> csvOpenLogic() {
    // Without an open profile there is no provider, and null comes back. Each `readItems` turns
    // that into an empty list.
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->getLogic<L>() : nullptr;
}

template <typename T>
CsvFilterDataSource::Records csvToRecords(const SettingsRecords::List<T>& list) {
    // A null list and an empty one give the same result, and `load` takes either as no filter.
    return list ? CsvFilterDataSource::Records(list->begin(), list->end())
                : CsvFilterDataSource::Records{};
}

// `T` serves only as a test here: the original pointers are kept, in their order. Null entries
// fail the cast and drop out, so lists built this way hold no nulls.
template <typename T, typename Container>
CsvFilterDataSource::Records csvRecordsOf(const Container& list) {
    CsvFilterDataSource::Records records;
    for (const auto& item : list) {
        if (std::dynamic_pointer_cast<T>(item)) {
            records.push_back(item);
        }
    }
    return records;
}

// The way back from `csvRecordsOf`: the settings setters take typed lists, so each record is cast
// again before a write. Entries of another type, or null, are left out rather than stored as null.
template <typename T>
std::vector<std::shared_ptr<T>> csvTyped(const CsvFilterDataSource::Records& records) {
    std::vector<std::shared_ptr<T>> list;
    for (const auto& record : records) {
        if (auto cast = std::dynamic_pointer_cast<T>(record)) {
            list.push_back(std::move(cast));
        }
    }
    return list;
}

// The live records of a logic's list.
template <typename T>
CsvFilterDataSource::Records csvLiveRecords(BaseLogic& logic) {
    // A logic without a list object counts as having no records.
    auto list = logic.arrayObject();
    return list ? csvRecordsOf<T>(list->snapshot()) : CsvFilterDataSource::Records{};
}

// Two instances of one stored record match through their key, so a record read from the settings
// can be found among the listed ones. Objects that are not stored records match only themselves,
// and null matches only null.
bool csvSameRecord(const fnd::ObjectPtr& a, const fnd::ObjectPtr& b) {
    if (a == b) {
        return true;
    }
    auto left = std::dynamic_pointer_cast<BaseObject>(a);
    auto right = std::dynamic_pointer_cast<BaseObject>(b);
    return left && right && left->primaryKey() == right->primaryKey();
}

// What `csvSameRecord` compares, as one text: the primary key of a stored record, else the
// object's address; for set look-ups over long record lists.
std::string csvRecordIdentity(const fnd::ObjectPtr& record) {
    // The prefixes keep the two kinds of identity apart: a record with key "140" becomes "k140"
    // and an object at address 140 becomes "p140". An address identifies an object only while it
    // is alive, which holds here because the lists own their records during the comparison.
    if (auto stored = std::dynamic_pointer_cast<BaseObject>(record)) {
        return "k" + stored->primaryKey();
    }
    return "p" + std::to_string(reinterpret_cast<std::uintptr_t>(record.get()));
}

// Template mode makes the drawing code use only the picture's shape and fill it with the tint
// colour. It is set on the scaled result because that is the image handed out.
cg::ImagePtr csvTemplateImage(const cg::ImagePtr& image, fnd::Size size) {
    auto scaled = UIImageExtensions::imageScaledToSize(image, size);
    return scaled ? scaled->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                  : nullptr;
}

// A built-in picture as a template, else the record's badge; none when neither draws.
cg::ImagePtr csvGuideIcon(BaseGuideObject& record, fnd::Size size) {
    // The branch depends on the kind of picture, not on whether drawing worked. A built-in picture
    // that fails to scale gives null without trying the badge, and the calling `iconOf` decides
    // what comes next.
    if (record.isStandartImage()) {
        return csvTemplateImage(record.image(), size);
    }
    return record.arcImageForSize(size);
}

}  // namespace csv_filters

using namespace csv_filters;

// MARK: Factory

std::shared_ptr<CsvFilterDataSource> CsvFilterDataSource::filterDataSourceForItemClass(
    std::string_view className, ReportType reportType) {
    // The name is resolved at run time, so a subclass of a listed record class gets its parent's
    // list. An unregistered name ends here with null, which callers must expect.
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed(className);
    if (info == nullptr) {
        return nullptr;
    }
    if (info->isSubclassOf("ClassType")) {
        return CsvClassTypeFilterDataSource::initWithReportType(reportType);
    }
    if (info->isSubclassOf("Payee")) {
        return CsvPayeeFilterDataSource::initWithReportType(reportType);
    }
    if (info->isSubclassOf("TransactionType")) {
        return CsvTransactionTypeFilterDataSource::initWithReportType(reportType);
    }
    if (info->isSubclassOf("Balance")) {
        return CsvBalanceFilterDataSource::initWithReportType(reportType);
    }
    if (info->isSubclassOf("User")) {
        return CsvUserFilterDataSource::initWithReportType(reportType);
    }
    return nullptr;
}

// MARK: Shared rules

void CsvFilterDataSource::load() {
    // The items have to be read first, because an empty stored selection is replaced by a copy of
    // them. With Ann and Bob listed and nothing stored, both start ticked. Stored records are not
    // checked against the items, so the selection may hold a record that is not listed. Nothing is
    // written back here.
    items_ = readItems();
    Records stored = storedSelection();
    selectedItems_ = stored.empty() ? items_ : std::move(stored);
}

void CsvFilterDataSource::selectItem(const fnd::ObjectPtr& record) {
    if (!record) {
        return;
    }
    auto found = std::find_if(selectedItems_.begin(), selectedItems_.end(),
                              [&](const fnd::ObjectPtr& item) { return csvSameRecord(item, record); });
    // Removing keeps the order of the rest, and adding goes to the end, which is what
    // `selectedItemIndex` relies on. With Ann, Bob and Cid all selected, tapping Bob twice leaves
    // Ann, Cid, Bob, and the last selected index is then 1.
    if (found != selectedItems_.end()) {
        selectedItems_.erase(found);
    } else {
        selectedItems_.push_back(record);
    }
    save();
}

bool CsvFilterDataSource::isItemSelected(const fnd::ObjectPtr& record) const {
    if (!record) {
        return false;
    }
    return std::any_of(selectedItems_.begin(), selectedItems_.end(),
                       [&](const fnd::ObjectPtr& item) { return csvSameRecord(item, record); });
}

void CsvFilterDataSource::save() {
    // The empty list is written in two states: when everything is selected, and when nothing is.
    // `load` reads both as no filter, so a list cleared completely comes back fully ticked the
    // next time it is made.
    storeSelection(isAllItemsSelected() ? Records{} : selectedItems_);
}

// A row outside the list gives null, and `selectItem` returns on null before saving, so such a tap
// causes no write.
void CsvFilterDataSource::selectItemAtIndex(int64_t index) { selectItem(itemAtIndex(index)); }

void CsvFilterDataSource::selectAllItems() {
    // This has to be asked before the clear, since the answer is computed from `selectedItems_`.
    // From a partial selection, such as one of three, the first call selects all three and the
    // second one none. Both calls save.
    const bool wasAll = isAllItemsSelected();
    selectedItems_.clear();
    if (!wasAll) {
        selectedItems_ = items_;
    }
    save();
}

bool CsvFilterDataSource::isItemAtIndexSelected(int64_t index) const {
    return isItemSelected(itemAtIndex(index));
}

bool CsvFilterDataSource::isAllItemsSelected() const {
    // Equal sizes are needed but not enough. With Ann and Bob listed and Ann and Cid selected,
    // both lists have two entries, yet Bob is missing and the answer is false. An empty list never
    // counts as fully selected, so `save` then writes the selection as it stands.
    if (items_.empty() || selectedItems_.size() != items_.size()) {
        return false;
    }
    // One pass over each list: every tap on a list of thousands of payees asks this.
    std::unordered_set<std::string> selected;
    selected.reserve(selectedItems_.size());
    for (const auto& item : selectedItems_) {
        if (item) {
            selected.insert(csvRecordIdentity(item));
        }
    }
    return std::all_of(items_.begin(), items_.end(), [&](const fnd::ObjectPtr& item) {
        return item && selected.count(csvRecordIdentity(item)) != 0;
    });
}

int64_t CsvFilterDataSource::numberOfSelectedItems() const {
    return static_cast<int64_t>(selectedItems_.size());
}

int64_t CsvFilterDataSource::selectedItemIndex() const {
    if (selectedItems_.empty()) {
        return kNotFound;
    }
    // The selection's order gives the record, but the result is its position among the listed
    // items. A selected record that is not listed gives `kNotFound`, just like an empty selection.
    const fnd::ObjectPtr& last = selectedItems_.back();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (csvSameRecord(items_[i], last)) {
            return static_cast<int64_t>(i);
        }
    }
    return kNotFound;
}

std::string CsvFilterDataSource::nameOf(const fnd::Object& record) const {
    // The pointer form of the cast yields null for a record without a guide name, where the
    // reference form would throw.
    if (auto guide = dynamic_cast<const BaseGuideObject*>(&record)) {
        return guide->name();
    }
    return {};
}

std::shared_ptr<cg::Image> CsvFilterDataSource::iconOf(const fnd::ObjectPtr&, fnd::Size) {
    return nullptr;
}

std::string CsvFilterDataSource::titleForItemAtIndex(int64_t index) const {
    auto record = itemAtIndex(index);
    return record ? nameOf(*record) : std::string();
}

std::shared_ptr<cg::Image> CsvFilterDataSource::imageForItemAtIndex(int64_t index) {
    return imageForItemAtIndexWithSize(index, {kImageSide, kImageSide});
}

std::shared_ptr<cg::Image> CsvFilterDataSource::imageForItemAtIndexWithSize(int64_t index,
                                                                            fnd::Size size) {
    auto record = itemAtIndex(index);
    return record ? iconOf(record, size) : nullptr;
}

fnd::ObjectPtr CsvFilterDataSource::itemAtIndex(int64_t index) const {
    // The check is done on the signed value, before the conversion to `size_t` would turn -1 into
    // a huge index. The null it returns is what the title, image, toggle and tick look-ups by
    // index build on.
    if (index < 0 || index >= numberOfItems()) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)];
}

// MARK: Payees

std::shared_ptr<CsvPayeeFilterDataSource> CsvPayeeFilterDataSource::initWithReportType(
    ReportType reportType) {
    // Creation and loading are separate steps because `load` calls virtual methods of the concrete
    // list, which a base class constructor could not reach. The other makers follow the same
    // pattern, and an object built directly through its public constructor stays empty until
    // loaded.
    auto source = std::make_shared<CsvPayeeFilterDataSource>(reportType);
    source->load();
    return source;
}

CsvFilterDataSource::Records CsvPayeeFilterDataSource::readItems() {
    auto logic = csvOpenLogic<PayeeLogic>();
    return logic ? csvRecordsOf<Payee>(logic->getArray()) : Records{};
}

CsvFilterDataSource::Records CsvPayeeFilterDataSource::storedSelection() const {
    auto store = csvFilterSettings();
    return store ? csvToRecords(store->reportsPayee()) : Records{};
}

void CsvPayeeFilterDataSource::storeSelection(const Records& records) {
    // Without a settings store the write is dropped, and the selection lives on only in this
    // object.
    if (auto store = csvFilterSettings()) {
        store->setReportsPayee(csvTyped<Payee>(records));
    }
}

// MARK: Members

std::shared_ptr<CsvUserFilterDataSource> CsvUserFilterDataSource::initWithReportType(
    ReportType reportType) {
    auto source = std::make_shared<CsvUserFilterDataSource>(reportType);
    source->load();
    return source;
}

CsvFilterDataSource::Records CsvUserFilterDataSource::readItems() {
    auto logic = csvOpenLogic<UserLogic>();
    return logic ? csvLiveRecords<User>(*logic) : Records{};
}

CsvFilterDataSource::Records CsvUserFilterDataSource::storedSelection() const {
    auto store = csvFilterSettings();
    return store ? csvToRecords(store->reportsUser()) : Records{};
}

void CsvUserFilterDataSource::storeSelection(const Records& records) {
    if (auto store = csvFilterSettings()) {
        store->setReportsUser(csvTyped<User>(records));
    }
}

std::string CsvUserFilterDataSource::nameOf(const fnd::Object& record) const {
    // Members are shown by their display name, so the guide name used by the base class is not
    // consulted.
    auto user = dynamic_cast<const User*>(&record);
    return user ? user->displayName() : std::string();
}

// MARK: Classes

std::shared_ptr<CsvClassTypeFilterDataSource> CsvClassTypeFilterDataSource::initWithReportType(
    ReportType reportType) {
    auto source = std::make_shared<CsvClassTypeFilterDataSource>(reportType);
    source->load();
    return source;
}

CsvFilterDataSource::Records CsvClassTypeFilterDataSource::readItems() {
    auto logic = csvOpenLogic<ClassTypeLogic>();
    return logic ? csvLiveRecords<ClassType>(*logic) : Records{};
}

CsvFilterDataSource::Records CsvClassTypeFilterDataSource::storedSelection() const {
    auto store = csvFilterSettings();
    return store ? csvToRecords(store->reportsClassType()) : Records{};
}

void CsvClassTypeFilterDataSource::storeSelection(const Records& records) {
    if (auto store = csvFilterSettings()) {
        store->setReportsClassType(csvTyped<ClassType>(records));
    }
}

// MARK: Transaction types

std::shared_ptr<CsvTransactionTypeFilterDataSource>
CsvTransactionTypeFilterDataSource::initWithReportType(ReportType reportType) {
    auto source = std::make_shared<CsvTransactionTypeFilterDataSource>(reportType);
    source->load();
    return source;
}

CsvFilterDataSource::Records CsvTransactionTypeFilterDataSource::readItems() {
    auto logic = csvOpenLogic<TransactionTypeLogic>();
    if (!logic) {
        return {};
    }
    // Only the listed types depend on the report type. The stored selection does not: a list made
    // for `ReportType::None` reads and writes the same filter as the lists made for reports.
    return reportType_ == ReportType::None ? csvRecordsOf<TransactionType>(logic->arrayForCsvImport())
                            : csvLiveRecords<TransactionType>(*logic);
}

CsvFilterDataSource::Records CsvTransactionTypeFilterDataSource::storedSelection() const {
    auto store = csvFilterSettings();
    return store ? csvToRecords(store->reportsTransactionType()) : Records{};
}

void CsvTransactionTypeFilterDataSource::storeSelection(const Records& records) {
    if (auto store = csvFilterSettings()) {
        store->setReportsTransactionType(csvTyped<TransactionType>(records));
    }
}

std::shared_ptr<cg::Image> CsvTransactionTypeFilterDataSource::iconOf(const fnd::ObjectPtr& record,
                                                                      fnd::Size size) {
    auto type = std::dynamic_pointer_cast<TransactionType>(record);
    if (!type) {
        return nullptr;
    }
    if (auto icon = csvGuideIcon(*type, size)) {
        return icon;
    }
    // Keeps the requested space in a row whose type has neither a picture nor a badge.
    return UIImageExtensions::imageWithColor(cg::Color::clear(), size);
}

// MARK: Accounts

std::shared_ptr<CsvBalanceFilterDataSource> CsvBalanceFilterDataSource::initWithReportType(
    ReportType reportType) {
    auto source = std::make_shared<CsvBalanceFilterDataSource>(reportType);
    source->load();
    return source;
}

CsvFilterDataSource::Records CsvBalanceFilterDataSource::readItems() {
    auto logic = csvOpenLogic<BalanceLogic>();
    return logic ? csvRecordsOf<Balance>(logic->arrayForReportType(reportType_)) : Records{};
}

CsvFilterDataSource::Records CsvBalanceFilterDataSource::storedSelection() const {
    auto store = csvFilterSettings();
    if (!store) {
        return {};
    }
    // This mapping must stay the same as the one in `storeSelection`, or a selection would be
    // written to one list and read from another. Cash flow and future balance share a list, so
    // unticking an account for one also changes what the other starts with. `reportsCashFlow`
    // serves the remaining report types, not `ReportType::CashFlow`.
    switch (reportType_) {
        case ReportType::CashFlow:
        case ReportType::FutureBalance:
            return csvToRecords(store->futureBalanceArray());
        case ReportType::NetWorth:
            return csvToRecords(store->netWorthBalanceArray());
        default:
            return csvToRecords(store->reportsCashFlow());
    }
}

void CsvBalanceFilterDataSource::storeSelection(const Records& records) {
    auto store = csvFilterSettings();
    if (!store) {
        return;
    }
    const auto accounts = csvTyped<Balance>(records);
    // Mirrors the cases in `storedSelection`; a report type given its own list has to be added in
    // both places.
    switch (reportType_) {
        case ReportType::CashFlow:
        case ReportType::FutureBalance:
            store->setFutureBalanceArray(accounts);
            break;
        case ReportType::NetWorth:
            store->setNetWorthBalanceArray(accounts);
            break;
        default:
            store->setReportsCashFlow(accounts);
            break;
    }
}

std::shared_ptr<cg::Image> CsvBalanceFilterDataSource::iconOf(const fnd::ObjectPtr& record,
                                                              fnd::Size size) {
    auto account = std::dynamic_pointer_cast<Balance>(record);
    if (!account) {
        return nullptr;
    }
    if (auto icon = csvGuideIcon(*account, size)) {
        return icon;
    }
    // Reached only when the account's own picture or badge gave nothing. The name is optional, and
    // without one the account has no icon.
    if (auto name = account->defaultImageName()) {
        return csvTemplateImage(cg::Image::imageNamed(*name), size);
    }
    return nullptr;
}

}  // namespace orv
