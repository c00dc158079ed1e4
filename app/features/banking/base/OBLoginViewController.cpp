/*
 * Shows a bank login form as a table whose rows are ready-made cells: a fill handler makes them
 * once, and the data source then hands out the same objects on each ask. The row makers take cells
 * from the table, so the handler can only work after viewDidLoad has built the table and
 * registered both row identifiers. Whether the screen is first on its navigation stack decides
 * both the close button at load and the way cancelling leaves. Work handed to the main queue or to
 * a button row holds the screen weakly.
 */
#include "app/features/banking/base/OBLoginViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

// Registers a form row by the kit's layout of its class, or by the class while no layout is
// registered.
template <typename Cell>
void registerFormCell(ui::TableView& table, const std::string& identifier) {
    if (ui::Layouts::contains(Cell::kClassName)) {
        table.registerCellLayout(Cell::kClassName, identifier);
    } else {
        table.registerCellClass<Cell>(identifier);
    }
}

}  // namespace

// Also true without a navigation controller and for an empty stack, so a screen presented on its
// own is offered the close button as well.
bool OBLoginViewController::isRootOfStack() const {
    const auto navigation = navigationController();
    if (!navigation) {
        return true;
    }
    const auto& stack = navigation->viewControllers();
    return stack.empty() || stack.front().get() == this;
}

void OBLoginViewController::viewDidLoad() {
    auto root = view();
    const auto me = self<OBLoginViewController>();
    headerView_ = ui::create<ui::View>(fnd::Rect(0, 0, root->bounds().size.width, 0));
    headerLabel_ = ui::create<ui::Label>(fnd::Rect(0, 0, root->bounds().size.width, 0));
    headerLabel_->setNumberOfLines(0);
    headerView_->addSubview(headerLabel_);

    tableView_ = ui::create<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
    tableView_->setAccessibilityIdentifier("oblogin.form");
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    // Both identifiers have to be registered before buttonCell or textFieldCellWithPlaceholder
    // asks the table for a row.
    registerFormCell<TextFieldCell>(*tableView_, kTextFieldCell);
    registerFormCell<ButtonCell>(*tableView_, kButtonCell);
    tableView_->setDataSource(me);
    tableView_->setDelegate(me);
    root->addSubview(tableView_);

    // Runs once the header and table exist, and before the left item is tested below, so an item
    // set by then is respected.
    BaseScreen::viewDidLoad();
    if (const auto bank = loginBank()) {
        navigationItem()->setTitle(bank->name());
    }
    // A screen presented first in its stack keeps the left item its presenter gave it.
    if (isRootOfStack() && !navigationItem()->leftBarButtonItem()) {
        makeCloseButton("oblogin.close");
    }
    applyTheme();
}

void OBLoginViewController::applyTheme() {
    BaseScreen::applyTheme();
    // The label exists only from viewDidLoad on; a theme applied earlier leaves it alone, and
    // viewDidLoad ends by applying the theme itself.
    if (headerLabel_) {
        headerLabel_->setFont(UIFontOrvane::titleCellFont());
        headerLabel_->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    }
}

void OBLoginViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_) {
        tableView_->setFrame(view()->bounds());
    }
}

void OBLoginViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Dropped after the appearance has ended: the stack is not changed inside its own transition.
    std::weak_ptr<OBLoginViewController> weak = self<OBLoginViewController>();
    // The weak reference keeps a waiting block from prolonging the screen's life; if the screen is
    // gone by then, nothing is removed.
    fnd::DispatchQueue::main().async([weak] {
        const auto screen = weak.lock();
        if (!screen) {
            return;
        }
        const auto* me = screen.get();
        screen->removePreviousViewControllerWhere([me](const ui::ViewController& other) {
            return &other != me && other.className() == kAccountListClassName;
        });
    });
}

void OBLoginViewController::cancelButtonClick() {
    if (const auto application = ui::Application::sharedApplication()) {
        application->setIdleTimerDisabled(false);
    }
    // Posted before anything closes, so observers still find the stack whole: with this screen
    // pushed on one other, they count two controllers.
    fnd::NotificationCenter::defaultCenter().post(kCloseNotification);
    const auto navigation = navigationController();
    if (!navigation) {
        dismissViewControllerAnimated(true, [] {});
        return;
    }
    // As first screen there is nothing to pop back to, so the navigation controller is dismissed
    // with all it holds; a pushed screen takes only itself off.
    if (isRootOfStack()) {
        navigation->dismissViewControllerAnimated(true, [] {});
        return;
    }
    navigation->popViewControllerAnimated(true);
}

std::vector<ui::TableViewCellPtr>& OBLoginViewController::cellArray() {
    if (!cellsFilled_) {
        // Set before the handler runs, so a handler that calls cellArray itself gets the rows made
        // so far instead of starting over. It is set without a handler too, so the handler has to
        // be in place before the table first asks for its rows.
        cellsFilled_ = true;
        if (fillCellArray_) {
            fillCellArray_(cells_);
        }
    }
    return cells_;
}

// Gives null before viewDidLoad, when there is no table to take a row from, and when the row taken
// is not a ButtonCell.
std::shared_ptr<ButtonCell> OBLoginViewController::buttonCell() {
    auto cell = std::dynamic_pointer_cast<ButtonCell>(
        tableView_ ? tableView_->dequeueReusableCellWithIdentifier(kButtonCell) : nullptr);
    if (!cell) {
        return nullptr;
    }
    if (const auto button = cell->button()) {
        button->setTitle(localizedText("LoginButtonTitle"), ui::ControlStates::Normal);
    }
    cell->setStyle(kNeutralButtonStyle);
    cell->setBottomVerticallyAlignment(true);
    // The screen keeps its rows in cells_, so a strong reference in the tap handler would form a
    // cycle and neither would be freed.
    std::weak_ptr<OBLoginViewController> weak = self<OBLoginViewController>();
    cell->setButtonTap([weak] {
        if (const auto screen = weak.lock()) {
            screen->loginButtonClick();
        }
    });
    return cell;
}

// Gives null under the same conditions as buttonCell. A null pushed into the form is shown as a
// blank row.
std::shared_ptr<TextFieldCell> OBLoginViewController::textFieldCellWithPlaceholder(
    const std::string& placeholder, bool secure) {
    auto cell = std::dynamic_pointer_cast<TextFieldCell>(
        tableView_ ? tableView_->dequeueReusableCellWithIdentifier(kTextFieldCell) : nullptr);
    if (!cell) {
        return nullptr;
    }
    const auto tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    cell->setTintColor(tint);
    cell->setCellTintColor(tint);
    if (const auto field = cell->textField()) {
        field->setTintColor(tint);
        field->setAutocorrectionType(kAutocorrectionNo);
        field->setAutocapitalizationType(kAutocapitalizationNone);
        field->setText("");
        field->setReturnKeyType(TextFieldCell::kReturnKeyDone);
    }
    cell->setSecure(secure);
    UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    cell->setPlaceholder(placeholder);
    return cell;
}

int64_t OBLoginViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(cellArray().size());
}

ui::TableViewCellPtr OBLoginViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    auto& cells = cellArray();
    const auto row = static_cast<size_t>(path.row);
    // A negative row turns into a huge number in the cast and fails this test as well. Rows past
    // the end and null entries get a blank cell, so the table receives a cell in every case.
    if (row < cells.size() && cells[row]) {
        return cells[row];
    }
    return ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
}

std::optional<double> OBLoginViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

}  // namespace orv
