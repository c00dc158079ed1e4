#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/kit/common/TransactionTypeSelectorFactory.h"
#include "app/kit/navigation/CategoryEditorConfiguring.h"

namespace fnd {
class Object;
}
namespace ui {
class CollectionView;
struct IndexPath;
class View;
class ViewController;
}

namespace orv {

class Categories;
class TransactionType;

// Identifiers under which the later screens register the controllers the
// category grid opens (ControllerRegistry); until they do, a tap that
// would open one does nothing.
inline constexpr const char* kCategoryEditorIdentifier = "CategoryViewController";
inline constexpr const char* kSubCategoryPageIdentifier = "SubCategoryCollectionViewController";
inline constexpr const char* kCategoryPickerListIdentifier = "CategoryPickerListViewController";

// What the grid sets on the replacement picker it pushes when a category in
// use is deleted.
class CategoryPickerListConfiguring {
public:
    using PickerAction = std::function<void(const std::shared_ptr<fnd::Object>& picked)>;
    virtual ~CategoryPickerListConfiguring() = default;
    virtual void setFlowType(int64_t flowType) = 0;
    virtual void setNotShowObject(std::shared_ptr<Categories> category) = 0;
    virtual void setRootViewController(std::weak_ptr<ui::ViewController> root) = 0;
    virtual void setPickerAction(PickerAction action) = 0;
};

// A host told that a subcategory left its group by a drop out of the grid
// (told even when the move could not be stored).
class CategoryGridDropOutListener {
public:
    virtual ~CategoryGridDropOutListener() = default;
    virtual void collectionViewDidDropOutItemAtIndexPath(ui::CollectionView& collection,
                                                         const ui::IndexPath& path) = 0;
};

// What the grid sets on the subcategory page it opens.
class SubCategoryPageConfiguring {
public:
    using PickerAction = std::function<void(const std::shared_ptr<fnd::Object>& picked)>;
    virtual ~SubCategoryPageConfiguring() = default;
    virtual void setSubCategoryPageEditing(bool editing) = 0;
    virtual void setPickerAction(PickerAction action) = 0;
    virtual void setItem(std::shared_ptr<Categories> group) = 0;
    virtual void setShowTransactionTypePicker(bool show) = 0;
    virtual void setTransactionType(std::shared_ptr<TransactionType> type) = 0;
};

// What the grid asks of the title view of the topmost screen: the
// transaction type its selector shows (the transaction editor's type
// selector answers it).
class TransactionTypeTitleView {
public:
    virtual ~TransactionTypeTitleView() = default;
    virtual std::shared_ptr<TransactionType> titleTransactionType() const = 0;
};

}  // namespace orv
