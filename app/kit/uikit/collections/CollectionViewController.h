#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Object.h"
#include "platform/ui/CollectionView.h"

namespace orv {

// The base of the screens that show one grid of items with one cell class:
// one section, every cell registered and dequeued under "Cell", `items`
// as the model. Subclasses name their cell class and configure the cells.
class CollectionViewController : public ViewController,
                                 public virtual ui::CollectionViewDataSource,
                                 public ui::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "CollectionViewController";
    static constexpr const char* kCellIdentifier = "Cell";

    using ViewController::ViewController;

    std::vector<std::shared_ptr<fnd::Object>>& items() { return items_; }
    const std::vector<std::shared_ptr<fnd::Object>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<fnd::Object>> items) { items_ = std::move(items); }
    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
    void setCollectionView(std::weak_ptr<ui::CollectionView> collection) {
        collectionView_ = std::move(collection);
    }
    std::shared_ptr<ui::CollectionViewLayout> collectionViewLayout() const;

    // The registered class name of the cells; the platform's plain cell here.
    virtual std::string cellClass() const;
    // The cell's layout (interface file) when one of the class's name is
    // registered, else the class itself, under "Cell".
    virtual void registerCellReuseIdentifiers();

    void loadView() override;
    void viewDidLoad() override;

    int64_t numberOfSectionsInCollectionView(ui::CollectionView& collection) override;
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    // Nothing in the base.
    virtual void collectionViewConfigureCell(ui::CollectionView& collection,
                                             ui::CollectionViewCell& cell,
                                             const ui::IndexPath& indexPath);

    std::string className() const override { return kClassName; }

private:
    std::vector<std::shared_ptr<fnd::Object>> items_;
    std::weak_ptr<ui::CollectionView> collectionView_;
};

}  // namespace orv
