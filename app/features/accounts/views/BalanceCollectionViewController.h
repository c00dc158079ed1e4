#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/kit/uikit/collections/CollectionViewController.h"

namespace orv {

class Balance;

// The asset accounts as tiles in two sections, cash-flow accounts and other assets, each under a
// header with its total in the default currency. The accounts are read once, when the view
// loads; each appearance only shows the loaded sections again.
class BalanceCollectionViewController : public CollectionViewController, public OVLoadQueues {
public:
    static constexpr const char* kClassName = "BalanceCollectionViewController";
    static constexpr const char* kHeaderIdentifier = "Header";
    using SectionList = std::vector<std::shared_ptr<Balance>>;
    using CollectionViewController::CollectionViewController;

    const std::vector<SectionList>& sectionDataSources() const { return sectionDataSources_; }
    const std::array<std::string, 2>& sectionTitles() const { return sectionTitles_; }

    // Registers the header layout, sets the titles and reads both sections on the load queue;
    // they are installed on the main queue, where the collection reads them.
    void loadData();
    // The header's total: the accounts' balances in the default currency, "%.2f %@" with the
    // default currency's symbol.
    static std::string sumStringForSection(const SectionList& accounts);

    std::string cellClass() const override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int64_t numberOfSectionsInCollectionView(ui::CollectionView& collection) override;
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    void collectionViewConfigureCell(ui::CollectionView& collection, ui::CollectionViewCell& cell,
                                     const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        ui::CollectionView& collection, const std::string& kind,
        const ui::IndexPath& indexPath) override;

    std::string className() const override { return kClassName; }

private:
    std::vector<SectionList> sectionDataSources_;
    std::array<std::string, 2> sectionTitles_;
};

}  // namespace orv
