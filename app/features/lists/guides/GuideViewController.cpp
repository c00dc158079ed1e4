/*
 * Runs the form that adds, renames or deletes one reference item. The caller sets the class, the
 * table and, for an existing item, the item before the view loads, because viewDidLoad picks the
 * title, the working copy and the sections from them. Typing flows through nameChanged into the
 * copy and decides whether Save is enabled. Saving hands both the original and the copy to the
 * logic, where a null original stands for a new item. Save, Cancel and delete all leave through
 * close, but a refused save stays on the screen.
 */
#include "app/features/lists/guides/GuideViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/GuideItemLogic.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIViewTree.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

std::string trimmedName(const std::string& text) {
    return fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(text);
}

}  // namespace

std::shared_ptr<BaseGuideObject> GuideViewController::newItemOfClass(
    const std::string& objectClass) {
    // An unregistered class name gives no info, and an object of another kind fails the cast; both
    // end in null, so callers must check the result.
    const auto* info = fnd::ClassRegistry::shared().classNamed(objectClass);
    auto item = info ? std::dynamic_pointer_cast<BaseGuideObject>(info->makeObject()) : nullptr;
    if (item) {
        item->applyCreationDefaults();
    }
    return item;
}

void GuideViewController::setItem(const std::shared_ptr<BaseGuideObject>& item) {
    item_ = item;
    // Edits go to the copy, so cancelling leaves the caller's object as it was. Passing null
    // clears the copy too, and viewDidLoad then creates a fresh one.
    itemEditing_ = item ? std::dynamic_pointer_cast<BaseGuideObject>(item->copyObject()) : nullptr;
}

// Looked up anew on each call. The result is null when no profile provider is open or the class
// has no logic of this type, so each caller tests it.
std::shared_ptr<GuideItemLogic> GuideViewController::logic() const {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider
               ? std::dynamic_pointer_cast<GuideItemLogic>(provider->getLogicForType(objectClass_))
               : nullptr;
}

void GuideViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    // With the swipe off, the user leaves through the buttons or the delete row.
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    if (item_) {
        setTitle(localizedText("EditButtonTitle"));
    } else {
        setTitle(localizedText("AddButtonTitle"));
        // This stays null for an unknown class; nameChanged and saveButtonTap then return without
        // doing anything.
        itemEditing_ = newItemOfClass(objectClass_);
    }
    cancelItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CancelButtonTitle"),
                                                   ui::BarButtonItemStyle::Plain);
    cancelItem_->setAccessibilityIdentifier("guideEditor.cancel");
    cancelItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { cancelButtonTap(); }));
    saveItem_ = ui::BarButtonItem::itemWithTitle(localizedText("SaveButtonTitle"),
                                                 ui::BarButtonItemStyle::Done);
    saveItem_->setAccessibilityIdentifier("guideEditor.save");
    saveItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { saveButtonTap(); }));
    navigationItem()->setLeftBarButtonItem(cancelItem_);
    navigationItem()->setRightBarButtonItem(saveItem_);

    auto table = tableView();
    if (!table) {
        return;
    }
    table->setRowHeight(kRowHeight);
    table->registerCellLayout(TextFieldCell::kClassName, kNameCell);
    table->registerCellLayout(ButtonCell::kClassName, kDeleteCell);
    // The name cell is dequeued once and kept, and the data source returns this same instance, so
    // a table reload does not lose the typed text.
    nameCell_ = std::dynamic_pointer_cast<TextFieldCell>(
        table->dequeueReusableCellWithIdentifier(kNameCell));
    if (nameCell_) {
        nameCell_->setPlaceholder(localizedText("GuideNameTitle"));
        if (auto field = nameCell_->textField()) {
            field->setText(itemEditing_ ? itemEditing_->name() : std::string());
            field->setAccessibilityIdentifier("guideEditor.name");
        }
        nameCell_->setReturnStringHandler(
            connections_.guarded([this](const std::string& text) { nameChanged(text); }));
        UITableViewCellExtensions::addCenterBottomSeparator(*nameCell_);
        // Sets the state of Save before anything is typed. It must come after saveItem_ and
        // itemEditing_ are set, since nameChanged uses both.
        nameChanged(nameCell_->textField() ? nameCell_->textField()->text() : std::string());
    }
    // Each inner array is one section: a new item has one section, and a stored item has two, the
    // second holding the delete row.
    FormCellArray cells = {{kNameCell}};
    if (item_) {
        cells.push_back({kDeleteCell});
    }
    // The layout is stored on the table before reloadData, because the data source methods read
    // their section and row counts back from it.
    UITableViewOVReusableCell::setCellArray(*table, std::move(cells));
    table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    table->setDataSource(self<GuideViewController>());
    table->setDelegate(self<GuideViewController>());
    table->reloadData();
}

void GuideViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (nameCell_ && nameCell_->textField()) {
        nameCell_->textField()->becomeFirstResponder();
    }
}

void GuideViewController::nameChanged(const std::string& text) {
    if (!itemEditing_) {
        return;
    }
    // Only the copy gets the trimmed name; the field keeps its spaces. Typing "  Bob " stores
    // "Bob", and a field of spaces stores an empty name.
    itemEditing_->setName(trimmedName(text));
    auto logic = this->logic();
    if (saveItem_) {
        saveItem_->setEnabled(logic && logic->canSaveObject(item_, itemEditing_));
    }
}

int64_t GuideViewController::numberOfSectionsInTableView(ui::TableView& table) {
    return static_cast<int64_t>(UITableViewOVReusableCell::cellArray(table).size());
}

int64_t GuideViewController::tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) {
    const auto& cells = UITableViewOVReusableCell::cellArray(table);
    // The sign is tested before the cast, as -1 would turn into a huge unsigned index. A section
    // outside the layout has 0 rows.
    return section >= 0 && static_cast<size_t>(section) < cells.size()
               ? static_cast<int64_t>(cells[static_cast<size_t>(section)].size())
               : 0;
}

ui::TableViewCellPtr GuideViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const auto identifier = UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path);
    if (identifier == kNameCell && nameCell_) {
        return nameCell_;
    }
    auto cell = std::dynamic_pointer_cast<ButtonCell>(
        table.dequeueReusableCellWithIdentifier(kDeleteCell, path));
    if (cell) {
        cell->setStyle(0);
        cell->setButtonTap(connections_.guarded([this] { deleteButtonTap(); }));
        if (auto button = cell->button()) {
            button->setAccessibilityIdentifier("guideEditor.delete");
        }
    }
    return cell;
}

void GuideViewController::saveButtonTap() {
    if (auto table = tableView()) {
        if (auto responder = UIViewTree::findFirstResponder(*table)) {
            responder->resignFirstResponder();
        }
    }
    auto logic = this->logic();
    if (!logic || !itemEditing_) {
        return;
    }
    if (nameCell_ && nameCell_->textField()) {
        // The name is read from the field again, so the save does not depend on the change handler
        // having seen the last input.
        itemEditing_->setName(trimmedName(nameCell_->textField()->text()));
    }
    // The logic has the final say here, even if Save was enabled. On refusal the copy is kept and
    // the keyboard returns to the name for another try.
    const auto status = logic->saveObject(item_, itemEditing_, WriteOptions{});
    if (status) {
        close();
        return;
    }
    if (nameCell_ && nameCell_->textField()) {
        nameCell_->textField()->becomeFirstResponder();
    }
}

void GuideViewController::cancelButtonTap() {
    close();
}

void GuideViewController::deleteButtonTap() {
    // A new item has no stored original, so there is nothing to delete and the editor just closes.
    if (auto logic = this->logic(); logic && item_) {
        (void)logic->deleteObject(std::static_pointer_cast<BaseObject>(item_));
    }
    close();
}

void GuideViewController::close() {
    // Without a navigation controller there is nothing to pop, and the call does nothing.
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

}  // namespace orv
