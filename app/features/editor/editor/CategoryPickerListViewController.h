#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/features/editor/editor/PickerProtocol.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace orv {

class Categories;

// The categories of one flow as a plain list: parents by name, each followed by its live
// subcategories by name, one category left out (with its subcategories when it is a parent).
// Parents that have subcategories, deleted ones included, cannot be picked. A pick goes to
// pickerAction and closes the list. Rows "categoryList.<primaryKey>", Cancel "categoryList.cancel".
class CategoryPickerListViewController : public BaseScreen,
                                         public PickerProtocol,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CategoryPickerListViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kFooterHeight = 1;

    ~CategoryPickerListViewController() override;

    int64_t flowType() const { return flowType_; }
    void setFlowType(int64_t flowType) { flowType_ = flowType; }
    // The list does not keep the category; its caller does while the list shows.
    std::shared_ptr<Categories> notShowObject() const { return notShowObject_.lock(); }
    void setNotShowObject(const std::shared_ptr<Categories>& category) {
        notShowObject_ = category;
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    const std::vector<std::shared_ptr<Categories>>& items() const { return items_; }

    const PickerAction& pickerAction() const override { return pickerAction_; }
    void setPickerAction(PickerAction action) override { pickerAction_ = std::move(action); }
    fnd::ObjectPtr pickedValue() const override { return pickedValue_; }

    void reloadData();
    void reloadView();
    // The rows for these top-level categories (see the class comment).
    std::vector<std::shared_ptr<Categories>> flatCategoryArrayFromArray(
        const std::vector<std::shared_ptr<Categories>>& categories) const;
    void pickValue(const std::shared_ptr<Categories>& category);
    void cancelButtonClicked();

    void viewDidLoad() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }

private:
    int64_t flowType_ = 2;
    std::weak_ptr<Categories> notShowObject_;
    PickerAction pickerAction_;
    fnd::ObjectPtr pickedValue_;
    std::weak_ptr<ui::TableView> tableView_;
    std::vector<std::shared_ptr<Categories>> items_;
};

}  // namespace orv
