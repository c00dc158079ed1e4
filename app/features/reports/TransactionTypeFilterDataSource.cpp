/*
 * Supplies the transaction types offered by a report's filter, keeps the user's selection in the
 * settings and draws the icons of the rows. RecordFilterDataSource works through the overrides
 * here: one reads the items, three read, write and clear the selection. The report type, fixed at
 * construction, decides which types are listed and which settings key is used, so planned
 * transactions keep a selection apart from the other reports.
 */
#include "app/features/reports/TransactionTypeFilterDataSource.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace type_filter {

using Types = std::vector<std::shared_ptr<TransactionType>>;

// Narrows the base class's records to the typed list the settings setters take, keeping their
// order. Null entries and records of another type are dropped without notice: three records of
// which one is a Payee give two types.
Types typesOf(const RecordFilterDataSource::Records& records) {
    Types types;
    for (const auto& record : records) {
        if (auto type = std::dynamic_pointer_cast<TransactionType>(record)) {
            types.push_back(std::move(type));
        }
    }
    return types;
}

}  // namespace type_filter

using namespace type_filter;
using Keys = ProfileSettingsKeys;

std::shared_ptr<TransactionTypeFilterDataSource>
TransactionTypeFilterDataSource::initWithReportType(ReportType reportType) {
    return std::make_shared<TransactionTypeFilterDataSource>(reportType);
}

// The key is chosen by the same test on the report type as in storedSelection, storeSelection and
// removeStoredSelection. All four must agree, or a selection would be written under one key and
// read or cleared under another.
TransactionTypeFilterDataSource::TransactionTypeFilterDataSource(ReportType reportType)
    : RecordFilterDataSource(reportType, reportType == ReportType::PlannedTransactions ? "reportsPlannedTransactionType"
                                                         : "reportsTransactionType") {
    // Loading starts here and not in the base constructor, because virtual calls made while the
    // base is being constructed do not reach this class's overrides.
    load();
}

std::string TransactionTypeFilterDataSource::title() const {
    return localizedText("TransactionTypeName");
}

RecordFilterDataSource::Records TransactionTypeFilterDataSource::readItems() {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    // A missing profile and a missing logic object end the same way, with an empty list of items.
    auto logic = provider ? provider->getLogic<TransactionTypeLogic>() : nullptr;
    if (!logic) {
        return {};
    }
    Types types = reportType_ == ReportType::None ? logic->arrayForCsvImport() : logic->getTransactionTypes();
    // A vector of TransactionType pointers does not convert to a vector of record pointers, so the
    // list is rebuilt element by element; the objects themselves are shared.
    return Records(types.begin(), types.end());
}

std::optional<RecordFilterDataSource::Records> TransactionTypeFilterDataSource::storedSelection()
    const {
    auto store = settings();
    if (!store) {
        return std::nullopt;
    }
    auto stored = reportType_ == ReportType::PlannedTransactions ? store->reportsPlannedTransactionType()
                                   : store->reportsTransactionType();
    // No value means that no selection is on record. A list that is present but empty is returned
    // as empty Records, which callers can tell apart from nullopt.
    if (!stored) {
        return std::nullopt;
    }
    return Records(stored->begin(), stored->end());
}

void TransactionTypeFilterDataSource::storeSelection(const Records& records) {
    if (auto store = settings()) {
        if (reportType_ == ReportType::PlannedTransactions) {
            store->setReportsPlannedTransactionType(typesOf(records));
        } else {
            store->setReportsTransactionType(typesOf(records));
        }
    }
}

void TransactionTypeFilterDataSource::removeStoredSelection() {
    if (auto store = settings()) {
        // Writes a null value, not an empty list. The settings keep the two apart, as storedKeys
        // in CsvFilterTest shows with "null" and "[]".
        store->set(reportType_ == ReportType::PlannedTransactions ? Keys::kReportsPlannedTransactionType
                                    : Keys::kReportsTransactionType,
                   fnd::Value());
    }
}

std::shared_ptr<cg::Image> TransactionTypeFilterDataSource::imageForItemAtIndex(int64_t index) {
    return imageForItemAtIndexWithSize(index, {kImageSide, kImageSide});
}

std::shared_ptr<cg::Image> TransactionTypeFilterDataSource::imageForItemAtIndexWithSize(
    int64_t index, fnd::Size size) {
    // An item that is missing or is not a TransactionType gives null; the clear image at the end
    // is only for a type without a usable picture.
    auto type = std::dynamic_pointer_cast<TransactionType>(itemAtIndex(index));
    if (!type) {
        return nullptr;
    }
    // A standard picture becomes a template, so the view's tint colours it, while the badge of the
    // other branch is returned as drawn. If scaling fails, control falls to the clear image and
    // the badge is not tried.
    if (type->isStandartImage()) {
        auto scaled = UIImageExtensions::imageScaledToSize(type->image(), size);
        if (scaled) {
            return scaled->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        }
    } else if (auto badge = type->arcImageForSize(size)) {
        return badge;
    }
    return UIImageExtensions::imageWithColor(cg::Color::clear(), size);
}

}  // namespace orv
