#pragma once

#include <memory>

namespace orv {

class Categories;
class TransactionType;

// What the category screens (the grids of the budget) set on the category editor they open
// through ControllerRegistry under "CategoryViewController".
class CategoryEditorConfiguring {
public:
    virtual ~CategoryEditorConfiguring() = default;
    virtual void setCategoryEditorEditing(bool editing) = 0;
    virtual void setItem(std::shared_ptr<Categories> category) = 0;
    virtual void setIsEditingItem(bool editing) = 0;
    virtual void setShowTransactionTypePicker(bool show) = 0;
    virtual void setTransactionType(std::shared_ptr<TransactionType> type) = 0;
};

}  // namespace orv
