/*
 * Loads two lists of accounts off the main thread and serves them to a collection view as tiles
 * under section headers. viewDidLoad starts the load, a block on the load queue builds the lists,
 * and a second block on the main queue swaps them into sectionDataSources_. The data source
 * methods read that vector alone, so before the swap the collection has no sections. Each index is
 * checked against it, and headers compute their totals from the same lists.
 */
#include "app/features/accounts/views/BalanceCollectionViewController.h"

#include <cstdio>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/accounts/views/BalanceCollectionViewCell.h"
#include "app/features/accounts/views/BalanceCollectionViewHeader.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/CollectionViewLayout.h"

namespace orv {

std::string BalanceCollectionViewController::cellClass() const {
    return BalanceCollectionViewCell::kClassName;
}

void BalanceCollectionViewController::viewDidLoad() {
    CollectionViewController::viewDidLoad();
    loadData();
}

void BalanceCollectionViewController::viewDidAppear(bool animated) {
    CollectionViewController::viewDidAppear(animated);
    // Shows lists that arrived before the view appeared, since loadData skips its own reload in
    // that case.
    if (auto collection = collectionView()) {
        collection->reloadData();
    }
}

void BalanceCollectionViewController::loadData() {
    if (auto collection = collectionView()) {
        collection->registerSupplementaryViewLayout(ui::kCollectionElementKindSectionHeader,
                                                    BalanceCollectionViewHeader::kClassName,
                                                    kHeaderIdentifier);
    }
    // The position in this array is the section number, so the order must match the push_back
    // calls below: index 0 for cash flow, index 1 for other assets.
    sectionTitles_ = {InterfaceLanguage::localizedString("BalanceCategoryCashFlow"),
                      InterfaceLanguage::localizedString("BalanceCategoryOtherTotalAssets")};
    // Weak, so a pending load does not keep a closed screen alive; the main-queue block locks it
    // and gives up if the controller is gone.
    std::weak_ptr<BalanceCollectionViewController> weakSelf =
        self<BalanceCollectionViewController>();
    q_loadData()->async([weakSelf] {
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        auto logic = provider ? provider->getLogic<BalanceLogic>() : nullptr;
        // Stays empty when no profile provider or logic is available, and installing it then
        // leaves the collection with zero sections.
        std::vector<SectionList> sections;
        if (logic) {
            sections.push_back(logic->activeAccounts(Balance::kCashFlow, true));
            sections.push_back(logic->activeAccounts(Balance::kOtherAsset, true));
        }
        // The collection reads the lists on the main thread, so they are replaced there.
        fnd::DispatchQueue::main().async([weakSelf, sections = std::move(sections)]() mutable {
            auto me = weakSelf.lock();
            if (!me) {
                return;
            }
            // Replaces both lists in one step, so item counts and cells come from the same load.
            me->sectionDataSources_ = std::move(sections);
            if (me->isViewAppeared()) {
                if (auto collection = me->collectionView()) {
                    collection->reloadData();
                }
            }
        });
    });
}

// Adds up balances already converted to the default currency, so accounts in different currencies
// can share one total. For 1234.5 and 10.25 with the symbol "$" the result is "1244.75 $"; an
// empty list gives "0.00 $". Without a default currency the symbol is empty and the number ends
// with a space.
std::string BalanceCollectionViewController::sumStringForSection(const SectionList& accounts) {
    double sum = 0;
    for (const auto& account : accounts) {
        sum += account->defaultCurrencySum();
    }
    auto currency = std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    const std::string symbol = currency ? currency->symbol() : std::string();
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", sum);
    return std::string(number) + " " + symbol;
}

int64_t BalanceCollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return int64_t(sectionDataSources_.size());
}

int64_t BalanceCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&,
                                                                              int64_t section) {
    if (section < 0 || section >= int64_t(sectionDataSources_.size())) {
        return 0;
    }
    return int64_t(sectionDataSources_[size_t(section)].size());
}

void BalanceCollectionViewController::collectionViewConfigureCell(ui::CollectionView&,
                                                                  ui::CollectionViewCell& cell,
                                                                  const ui::IndexPath& indexPath) {
    auto* tile = dynamic_cast<BalanceCollectionViewCell*>(&cell);
    // A negative section turns into a huge unsigned value here, so the single upper-bound test
    // below rejects it too.
    const auto section = size_t(indexPath.section);
    if (!tile || section >= sectionDataSources_.size() ||
        size_t(indexPath.item()) >= sectionDataSources_[section].size()) {
        return;
    }
    tile->setItem(sectionDataSources_[section][size_t(indexPath.item())]);
}

std::shared_ptr<ui::CollectionReusableView>
BalanceCollectionViewController::collectionViewViewForSupplementaryElementOfKind(
    ui::CollectionView& collection, const std::string& kind, const ui::IndexPath& indexPath) {
    if (kind != ui::kCollectionElementKindSectionHeader) {
        return nullptr;
    }
    auto view =
        collection.dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, indexPath);
    auto header = std::dynamic_pointer_cast<BalanceCollectionViewHeader>(view);
    const auto section = size_t(indexPath.section);
    // The view is returned even when this test fails; it then keeps the blank labels that the
    // header's own clear() gave it.
    if (header && section < sectionDataSources_.size()) {
        if (auto title = header->titleLabel()) {
            title->setText(section < sectionTitles_.size() ? sectionTitles_[section] : "");
        }
        if (auto sum = header->sumLabel()) {
            sum->setText(sumStringForSection(sectionDataSources_[section]));
        }
    }
    return view;
}

}  // namespace orv
