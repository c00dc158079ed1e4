/*
 * Shows a list of items as one section of a grid and acts as the grid's data source and delegate.
 * Loading the view creates a grid when none is connected; after loading, the grid is wired up and
 * its cell layout or class is registered. Cells are dequeued under that same identifier and passed
 * to a configure hook that subclasses override, so registration has to precede the first dequeue.
 */
#include "app/kit/uikit/collections/CollectionViewController.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Layouts.h"

namespace orv {

std::shared_ptr<ui::CollectionViewLayout> CollectionViewController::collectionViewLayout() const {
    auto collection = collectionView();
    return collection ? collection->collectionViewLayout() : nullptr;
}

std::string CollectionViewController::cellClass() const {
    return fnd::demangledTypeName(typeid(ui::CollectionViewCell));
}

void CollectionViewController::loadView() {
    ViewController::loadView();
    if (collectionView()) {
        return;
    }
    // Without a layout of its own the screen is its grid.
    auto root = view();
    auto collection = ui::create<ui::CollectionView>(root->bounds());
    collection->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    root->addSubview(collection);
    // The member is a weak pointer. The root view is what keeps the grid alive, so it must be
    // added there before the local pointer goes away.
    collectionView_ = collection;
}

void CollectionViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto collection = collectionView()) {
        // Passed as weak pointers because the screen holds the view that holds the grid; strong
        // ones would form a cycle.
        collection->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(
            self<CollectionViewController>()));
        collection->setDelegate(
            std::weak_ptr<ui::CollectionViewDelegate>(self<CollectionViewController>()));
    }
    registerCellReuseIdentifiers();
}

void CollectionViewController::registerCellReuseIdentifiers() {
    auto collection = collectionView();
    const std::string name = cellClass();
    if (!collection || name.empty()) {
        return;
    }
    // A layout registered under the class's name wins over the class. With no grid or an empty
    // name nothing is registered.
    if (ui::Layouts::contains(name)) {
        collection->registerCellLayout(name, kCellIdentifier);
        return;
    }
    collection->registerCellClassNamed(name, kCellIdentifier);
}

int64_t CollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return 1;
}

int64_t CollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&,
                                                                       int64_t) {
    // Reads the current list; replacing the items does not reload the grid by itself.
    return static_cast<int64_t>(items_.size());
}

ui::CollectionViewCellPtr CollectionViewController::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    auto cell = collection.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    collectionViewConfigureCell(collection, *cell, indexPath);
    return cell;
}

void CollectionViewController::collectionViewConfigureCell(ui::CollectionView&,
                                                           ui::CollectionViewCell&,
                                                           const ui::IndexPath&) {}

}  // namespace orv
