/*
 * Lists the accounts a report can be filtered by, grouped into sections by account type, and keeps
 * the selection and up to two switches in the profile settings. The report type given at
 * construction decides which settings entries are used; cash flow and future balance share one
 * account list, so a selection stored for either applies to both. Loading fills the items and then
 * counts the sections from them, and the section methods answer from those counts until the next
 * load. When there is no settings store, reads give no selection or false, and writes are dropped.
 */
#include "app/domain/reports/filters/BalanceFilterDataSource.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace balance_filter {

// The grouping of report types here is repeated in storedSelection, storeSelection and
// removeStoredSelection, so a type moved to another list has to be moved in all four.
std::string accountsKeyPath(ReportType reportType) {
    switch (reportType) {
        case ReportType::CashFlow:
        case ReportType::FutureBalance:
            return "futureBalanceArray";
        case ReportType::NetWorth:
            return "netWorthBalanceArray";
        case ReportType::PlannedTransactions:
            return "reportsPlannedCashFlow";
        case ReportType::DebtBalance:
            return "debtBalanceReportBalances";
        default:
            return "reportsCashFlow";
    }
}

// Looked up on each call instead of being kept, so the answer follows the profile open at that
// moment. It is null when no profile is open, and callers check for that.
std::shared_ptr<BalanceLogic> balanceLogic() {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->getLogic<BalanceLogic>() : nullptr;
}

// Template mode makes the picture a shape drawn in the tint colour, ignoring its own colours. Null
// when scaling gives nothing, which lets the caller try another image.
cg::ImagePtr templateImage(const cg::ImagePtr& image, fnd::Size size) {
    auto scaled = UIImageExtensions::imageScaledToSize(image, size);
    return scaled ? scaled->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                  : nullptr;
}

}  // namespace balance_filter

using namespace balance_filter;
using Keys = ProfileSettingsKeys;

std::shared_ptr<BalanceFilterDataSource> BalanceFilterDataSource::initWithReportType(
    ReportType reportType) {
    return std::make_shared<BalanceFilterDataSource>(reportType);
}

// Debt balance has its own hidden accounts entry and the other types share one. Only future
// balance and debt balance have a merge entry; the rest get an empty key path.
BalanceFilterDataSource::BalanceFilterDataSource(ReportType reportType)
    : RecordFilterDataSource(reportType, accountsKeyPath(reportType)),
      hiddenKeyPath_(reportType == ReportType::DebtBalance ? "debtBalanceReportShowHiddenAccounts"
                                      : "reportsShowHiddenAccounts"),
      mergedKeyPath_(reportType == ReportType::FutureBalance    ? "futureBalanceShowMergedData"
                     : reportType == ReportType::DebtBalance ? "debtBalanceReportShowMergedData"
                                        : "") {
    // Runs during construction, so virtual calls made from here reach this class's versions and
    // not those of a class derived from it. The base class already holds the report type by then.
    loadData();
}

std::string BalanceFilterDataSource::title() const { return localizedText("CashFlowCellName"); }

// The account types searched for hidden accounts when numberOfSwitchItems decides which switches
// to offer. An empty list means the report type has no switches at all.
std::vector<int32_t> BalanceFilterDataSource::switchBalanceTypesForReportType(
    ReportType reportType) {
    switch (reportType) {
        case ReportType::CashFlow:
        case ReportType::FutureBalance:
            return {Balance::kCashFlow, Balance::kCreditCard};
        case ReportType::NetWorth:
            return {Balance::kCashFlow, Balance::kCreditCard, Balance::kOtherAsset,
                    Balance::kOtherLiability};
        case ReportType::DebtBalance:
            return {Balance::kCreditCard, Balance::kOtherLiability};
        default:
            return {};
    }
}

// A section is a run of neighbouring accounts of one type, so the grouping relies on the order of
// the items: types A, A, B give two sections with counts 2 and 1, while A, B, A would give three,
// with A appearing twice. The old sections are cleared first, as this runs again after each switch
// change.
void BalanceFilterDataSource::loadData() {
    load();
    sectionInfos_.clear();
    // Starts without a value, so the first account opens a section whatever its type number is,
    // and back() below has an element to count in.
    std::optional<int32_t> previous;
    for (const auto& item : items_) {
        auto account = std::dynamic_pointer_cast<Balance>(item);
        if (!account) {
            continue;
        }
        const int32_t type = account->balanceType();
        if (!previous || *previous != type) {
            sectionInfos_.push_back({type, account->typeName(), 0});
            previous = type;
        }
        ++sectionInfos_.back().count;
    }
}

RecordFilterDataSource::Records BalanceFilterDataSource::readItems() {
    auto logic = balanceLogic();
    if (!logic) {
        return {};
    }
    Records records;
    for (const auto& account : logic->arrayForReportType(reportType_)) {
        records.push_back(account);
    }
    return records;
}

// No value means that nothing is stored or that there is no store, which differs from a stored
// empty list: that one comes back as an empty set of records.
std::optional<RecordFilterDataSource::Records> BalanceFilterDataSource::storedSelection() const {
    auto store = settings();
    if (!store) {
        return std::nullopt;
    }
    ReportFilterSettings::List<Balance> stored;
    switch (reportType_) {
        case ReportType::CashFlow:
        case ReportType::FutureBalance:
            stored = store->futureBalanceArray();
            break;
        case ReportType::NetWorth:
            stored = store->netWorthBalanceArray();
            break;
        case ReportType::PlannedTransactions:
            stored = store->reportsPlannedCashFlow();
            break;
        case ReportType::DebtBalance:
            stored = store->debtBalanceReportBalances();
            break;
        default:
            stored = store->reportsCashFlow();
            break;
    }
    if (!stored) {
        return std::nullopt;
    }
    return Records(stored->begin(), stored->end());
}

void BalanceFilterDataSource::storeSelection(const Records& records) {
    auto store = settings();
    if (!store) {
        return;
    }
    ReportFilterSettings::Accounts accounts;
    // Records that are not accounts are left out, since the settings lists take accounts only.
    for (const auto& record : records) {
        if (auto account = std::dynamic_pointer_cast<Balance>(record)) {
            accounts.push_back(std::move(account));
        }
    }
    switch (reportType_) {
        case ReportType::CashFlow:
        case ReportType::FutureBalance:
            store->setFutureBalanceArray(accounts);
            break;
        case ReportType::NetWorth:
            store->setNetWorthBalanceArray(accounts);
            break;
        case ReportType::PlannedTransactions:
            store->setReportsPlannedCashFlow(accounts);
            break;
        case ReportType::DebtBalance:
            store->setDebtBalanceReportBalances(accounts);
            break;
        // All report types not named above share this one list, so storing a selection for one of
        // them replaces it for the others.
        default:
            store->setReportsCashFlow(accounts);
            break;
    }
}

// Writes a default-constructed value and not an empty account list, because storedSelection treats
// a missing list and an empty one differently.
void BalanceFilterDataSource::removeStoredSelection() {
    auto store = settings();
    if (!store) {
        return;
    }
    switch (reportType_) {
        case ReportType::CashFlow:
        case ReportType::FutureBalance:
            store->set(Keys::kFutureBalanceArray, fnd::Value());
            break;
        case ReportType::NetWorth:
            store->set(Keys::kNetWorthBalanceArray, fnd::Value());
            break;
        case ReportType::PlannedTransactions:
            store->set(Keys::kReportsPlannedCashFlow, fnd::Value());
            break;
        case ReportType::DebtBalance:
            store->set(Keys::kDebtBalanceArray, fnd::Value());
            break;
        default:
            // This key is saved by whoever writes the future-balance accounts after it.
            store->set(Keys::kReportsCashFlow, fnd::Value());
            store->saveData(true);
            break;
    }
}

// Merging changes what the report shows even with every account selected, so a merge switch that
// is on counts as a filter too.
bool BalanceFilterDataSource::isFilterSetted() const {
    return RecordFilterDataSource::isFilterSetted() || (hasMergedData() && mergedData());
}

// The switch defaults are opposite for the two types with merging: future balance goes back to
// separate accounts with hidden ones shown, debt balance to merged data with hidden ones left out.
// For other types the hidden switch keeps its value.
void BalanceFilterDataSource::reset() {
    removeStoredSelection();
    if (reportType_ == ReportType::FutureBalance) {
        setMergedData(false);
        setShowHidden(true);
    } else if (reportType_ == ReportType::DebtBalance) {
        setMergedData(true);
        setShowHidden(false);
    }
    selectEverything();
}

std::shared_ptr<cg::Image> BalanceFilterDataSource::imageForItemAtIndex(int64_t index) {
    return imageForItemAtIndexWithSize(index, {kImageSide, kImageSide});
}

// Tries the images in turn: a standard image as a tinted template, or for other accounts the badge
// drawn for this size. If the one that applies yields nothing, the account's default image is used
// by name, and null is returned when there is none.
std::shared_ptr<cg::Image> BalanceFilterDataSource::imageForItemAtIndexWithSize(int64_t index,
                                                                                fnd::Size size) {
    auto account = std::dynamic_pointer_cast<Balance>(itemAtIndex(index));
    if (!account) {
        return nullptr;
    }
    if (account->isStandartImage()) {
        if (auto image = templateImage(account->image(), size)) {
            return image;
        }
    } else if (auto badge = account->arcImageForSize(size)) {
        return badge;
    }
    if (auto name = account->defaultImageName()) {
        return templateImage(cg::Image::imageNamed(*name), size);
    }
    return nullptr;
}

// MARK: Switches

bool BalanceFilterDataSource::showHidden() const {
    auto store = settings();
    if (!store) {
        return false;
    }
    // The second flag is shared by all types except debt balance, so changing it for one report
    // changes it for the others.
    return reportType_ == ReportType::DebtBalance ? store->debtBalanceReportShowHiddenAccounts()
                             : store->reportsShowHiddenAccounts();
}

void BalanceFilterDataSource::setShowHidden(bool value) {
    if (auto store = settings()) {
        if (reportType_ == ReportType::DebtBalance) {
            store->setDebtBalanceReportShowHiddenAccounts(value);
        } else {
            store->setReportsShowHiddenAccounts(value);
        }
    }
}

bool BalanceFilterDataSource::mergedData() const {
    auto store = settings();
    if (!store) {
        return false;
    }
    if (reportType_ == ReportType::FutureBalance) {
        return store->futureBalanceShowMergedData();
    }
    if (reportType_ == ReportType::DebtBalance) {
        return store->debtBalanceReportShowMergedData();
    }
    return false;
}

// Does nothing for report types without merging, in step with mergedData, which answers false for
// them.
void BalanceFilterDataSource::setMergedData(bool value) {
    if (auto store = settings()) {
        if (reportType_ == ReportType::FutureBalance) {
            store->setFutureBalanceShowMergedData(value);
        } else if (reportType_ == ReportType::DebtBalance) {
            store->setDebtBalanceReportShowMergedData(value);
        }
    }
}

// Title, value and change all ask isMergedSwitch which switch an index means, so the three agree
// on the order.
std::string BalanceFilterDataSource::titleForSwitchAtIndex(int64_t index) const {
    return localizedText(isMergedSwitch(index) ? "MergeDataTitle" : "HiddenAccountsTitle");
}

bool BalanceFilterDataSource::valueForSwitchAtIndex(int64_t index) const {
    return isMergedSwitch(index) ? mergedData() : showHidden();
}

// The setting is written before loading, so that the items and sections are rebuilt with the new
// value in place.
void BalanceFilterDataSource::valueChangedAtSwitchWithIndex(int64_t index, bool value) {
    if (isMergedSwitch(index)) {
        setMergedData(value);
    } else {
        setShowHidden(value);
    }
    loadData();
}

// The merge switch is offered whether or not hidden accounts exist, the hidden switch only if
// there are some. Future balance thus has 2 or 1 switches, and cash flow 1 or 0. Without an
// account logic no hidden accounts are counted.
int64_t BalanceFilterDataSource::numberOfSwitchItems() const {
    const std::vector<int32_t> types = switchBalanceTypesForReportType(reportType_);
    if (types.empty()) {
        return 0;
    }
    auto logic = balanceLogic();
    const bool anyHidden = logic && !logic->arrayHiddenBalance(false, types).empty();
    if (reportType_ == ReportType::FutureBalance || reportType_ == ReportType::DebtBalance) {
        return anyHidden ? 2 : 1;
    }
    return anyHidden ? 1 : 0;
}

// MARK: Sections

int64_t BalanceFilterDataSource::numberOfSections() const {
    return static_cast<int64_t>(sectionInfos_.size());
}

int64_t BalanceFilterDataSource::numberOfItemsInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) {
        return 0;
    }
    return sectionInfos_[static_cast<size_t>(section)].count;
}

// Turns a place in a section into an index in the flat item list by adding the counts of the
// sections before it. With counts 3 and 2, row 1 of section 1 is item 1 + 3 = 4. The row itself is
// not checked against its section, and a section past the end adds all the counts.
int64_t BalanceFilterDataSource::itemIndexForIndexPath(int64_t row, int64_t section) const {
    int64_t index = row;
    for (int64_t earlier = 0; earlier < section && earlier < numberOfSections(); ++earlier) {
        index += sectionInfos_[static_cast<size_t>(earlier)].count;
    }
    return index;
}

// The title was taken from the type name of the account that opened the section; an index out of
// range gives an empty text.
std::string BalanceFilterDataSource::titleForHeaderInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) {
        return {};
    }
    return sectionInfos_[static_cast<size_t>(section)].title;
}

}  // namespace orv
