#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {
class Object;
}

namespace orv {

class Categories;
class TransactionType;

// Identifiers under which the later screens register the controllers the
// category grid opens (ControllerRegistry); until they do, a tap that
// would open one does nothing.
inline constexpr const char* kCategoryEditorIdentifier = "CategoryViewController";
inline constexpr const char* kSubCategoryPageIdentifier = "SubCategoryCollectionViewController";

// What the grid sets on the category editor it opens.
class CategoryEditorConfiguring {
public:
    virtual ~CategoryEditorConfiguring() = default;
    virtual void setCategoryEditorEditing(bool editing) = 0;
    virtual void setItem(std::shared_ptr<Categories> category) = 0;
    virtual void setIsEditingItem(bool editing) = 0;
    virtual void setShowTransactionTypePicker(bool show) = 0;
    virtual void setTransactionType(std::shared_ptr<TransactionType> type) = 0;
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
