#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class BaseGuideObject;
class GuideItemLogic;
class TextFieldCell;

// The editor of one payee or class: its name, Save and Cancel, and a delete row for a stored
// item. It edits a copy and writes it through the logic of `objectClass` only on Save; the
// logic refuses an empty name or the name of another live item (and says why itself).
class GuideViewController : public ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "GuideViewController";
    static constexpr const char* kNameCell = "nameCell";
    static constexpr const char* kDeleteCell = "deleteCell";
    static constexpr double kRowHeight = 50;

    using ViewController::ViewController;

    // A new item of the model class, with its creation defaults (a new key); none for a class
    // that is no reference item.
    static std::shared_ptr<BaseGuideObject> newItemOfClass(const std::string& objectClass);

    const std::string& objectClass() const { return objectClass_; }
    void setObjectClass(std::string objectClass) { objectClass_ = std::move(objectClass); }
    const std::shared_ptr<BaseGuideObject>& item() const { return item_; }
    // Stores the item and makes its working copy.
    void setItem(const std::shared_ptr<BaseGuideObject>& item);
    const std::shared_ptr<BaseGuideObject>& itemEditing() const { return itemEditing_; }

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<TextFieldCell>& nameCell() const { return nameCell_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelBarButtonItem() const { return cancelItem_; }
    const std::shared_ptr<ui::BarButtonItem>& saveBarButtonItem() const { return saveItem_; }

    void saveButtonTap();
    void cancelButtonTap();
    void deleteButtonTap();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;

    std::string className() const override { return kClassName; }

private:
    std::shared_ptr<GuideItemLogic> logic() const;
    void nameChanged(const std::string& text);
    void close();

    std::string objectClass_;
    std::shared_ptr<BaseGuideObject> item_;
    std::shared_ptr<BaseGuideObject> itemEditing_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<TextFieldCell> nameCell_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::BarButtonItem> saveItem_;
    ScreenConnections connections_;
};

}  // namespace orv
