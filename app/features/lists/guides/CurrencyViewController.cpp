/*
 * Runs a table form that edits a working copy of one currency and writes it back on Save. setItem
 * keeps a weak link to the stored record and fills itemEditing_; the name, rate, favourite and
 * base rows read that copy, and their handlers change it. The rate row works in the inverse of the
 * stored rate, so configureRateRow and rateChanged convert in opposite directions. saveButtonTap
 * decides whether the base currency changes and passes the copy to writeCurrency, which updates
 * the record and undoes or reloads it if a step fails. rateValid_ connects typing to saving: while
 * it is false, Save is disabled and saveButtonTap returns early.
 */
#include "app/features/lists/guides/CurrencyViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/features/lists/guides/CustomImageItemCell.h"
#include "app/features/lists/guides/DecimalTextFieldCell.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextView.h"

namespace orv {

namespace {

constexpr double kDrawTurn = 0.0001;

// The condition is false on each check, so the time limit is what ends the run. This gives the
// main loop a brief turn in the middle of a synchronous action, enough for pending UI work to be
// handled.
void turnMainRunLoop() {
    fnd::RunLoop::main().runUntil([] { return false; }, kDrawTurn);
}

std::string trimmedCurrencyName(const std::string& text) {
    return fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(text);
}

}  // namespace

fnd::Status CurrencyViewController::writeCurrency(CurrencyLogic& logic,
                                                  const std::shared_ptr<Currency>& item,
                                                  const Currency& values, bool switchDefault) {
    // The snapshot has to be taken before the next copy overwrites the record, because both
    // rollback paths below restore from it.
    auto saved = Currency::create();
    item->copyCurrency(*saved);
    // Both logic calls receive the record itself, not the values, so the new values must be in it
    // before either call.
    values.copyCurrency(*item);
    if (switchDefault) {
        // The switch changes no row and no other record when it fails.
        fnd::Status switched = logic.editDefaultCurrency(item);
        if (!switched) {
            saved->copyCurrency(*item);
            return switched;
        }
    }
    fnd::Status written = logic.editObject(std::static_pointer_cast<BaseObject>(item));
    if (!written) {
        // After a successful switch the snapshot is out of date: restoring it would mark the
        // record as non-base although the switch is already stored. Without a switch nothing was
        // stored, so the snapshot is still right.
        if (switchDefault) {
            // The switch is stored: the record shows its row again.
            logic.reloadObject(item);
        } else {
            saved->copyCurrency(*item);
        }
    }
    return written;
}

void CurrencyViewController::setItem(const std::shared_ptr<Currency>& currency) {
    // item_ is weak, so this screen does not keep the stored record alive; item() returns null
    // once its owners release it.
    item_ = currency;
    // A null currency still gets a blank working copy, so code that reads itemEditing_ after this
    // call has an object to use.
    itemEditing_ = Currency::create();
    if (currency) {
        currency->copyCurrency(*itemEditing_);
    }
}

// Looked up on each call instead of being cached; the result is null when no profile provider can
// be opened, and callers check for that.
std::shared_ptr<CurrencyLogic> CurrencyViewController::logic() const {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->getLogic<CurrencyLogic>() : nullptr;
}

std::string CurrencyViewController::rateTitle() const {
    if (!itemEditing_) {
        return {};
    }
    std::string baseSymbol = itemEditing_->symbol();
    // The base currency is measured against itself, so its own symbol appears on both sides.
    // Another currency takes the stored base's symbol, for example "1 EUR / 1 USD:", and falls
    // back to its own symbol when no logic or base is found.
    if (!itemEditing_->isDefault()) {
        if (auto logic = this->logic()) {
            if (auto base = logic->getDefaultCurrency()) {
                baseSymbol = base->symbol();
            }
        }
    }
    return OVStringFormat::stringWithFormat("1 %@ / 1 %@:", {itemEditing_->symbol(), baseSymbol});
}

// MARK: controller

void CurrencyViewController::viewDidLoad() {
    BaseListViewController::viewDidLoad();
    UIViewControllerOrvane::addThemeTarget(*this);
    // The cell code and row handlers use itemEditing_ without a null check, so a copy must exist
    // before the table loads. With no stored record behind it, saveButtonTap writes nothing.
    if (!itemEditing_) {
        setItem(nullptr);
    }
    setTitle(itemEditing_->symbol());
    cancelItem_ = UIViewControllerOrvane::customBackNavigationItem(
        *this, connections_.guarded([this] { cancelButtonTap(); }));
    cancelItem_->setAccessibilityIdentifier("currencyEditor.cancel");
    saveItem_ = ui::BarButtonItem::itemWithTitle(localizedText("SaveButtonTitle"),
                                                 ui::BarButtonItemStyle::Done);
    saveItem_->setAccessibilityIdentifier("currencyEditor.save");
    saveItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { saveButtonTap(); }));
    navigationItem()->setLeftBarButtonItem(cancelItem_);
    navigationItem()->setRightBarButtonItem(saveItem_);

    auto table = tableView();
    // Without a table the navigation buttons are already in place, but no rate row is created; the
    // other methods therefore check rateRow_ before using it.
    if (!table) {
        return;
    }
    table->registerCellLayout(CustomImageItemCell::kClassName, kKeyCell);
    table->registerCellLayout(TextFieldCell::kClassName, kNameCell);
    table->registerCellLayout(SwitchCell::kClassName, kFavoriteCell);
    table->registerCellLayout(TitleTextCell::kClassName, kMainCell);
    // A row supplied by the hook takes precedence; the standard layout is loaded only when the
    // hook is absent or returns null. The rate row is one instance held by the controller, which
    // is why kRateCell is not registered for reuse.
    if (auto make = CurrencyScreensHooks::current().makeRateRow) {
        rateRow_ = make(*table);
    }
    if (!rateRow_) {
        rateRow_ =
            ui::Layouts::firstOfClass<DecimalTextFieldCell>(DecimalTextFieldCell::kClassName);
    }
    // The second section has no rows. It exists so that its header can show footterView_ below the
    // form.
    UITableViewOVReusableCell::setCellArray(
        *table, {{kKeyCell, kNameCell, kRateCell, kFavoriteCell, kMainCell}, {}});
    table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setDataSource(self<CurrencyViewController>());
    table->setDelegate(self<CurrencyViewController>());
    if (auto text = textView()) {
        text->setText(localizedText("CurrencyHelp"));
    }
    configureRateRow();
    applyTheme();
    table->reloadData();
}

void CurrencyViewController::applyTheme() {
    BaseListViewController::applyTheme();
    if (auto text = textView()) {
        text->setFont(UIFontOrvane::floatingLabelFont());
        text->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
}

// Brings the rate row in line with the working copy. It runs at load and again after the currency
// is picked as base, since the title, value and keyboard state all depend on that flag.
void CurrencyViewController::configureRateRow() {
    if (!rateRow_ || !itemEditing_) {
        return;
    }
    const bool base = itemEditing_->isDefault();
    rateRow_->setRowTitle(rateTitle());
    rateRow_->setDecimalPlaces(kRateDecimalPlaces);
    // The stored rate is the inverse of the displayed one: a stored 0.8 is shown as 1 / 0.8 =
    // 1.25. The base currency shows 1, and so does a stored rate of 0, which avoids dividing by
    // zero.
    rateRow_->setValue(base || itemEditing_->rate() == 0 ? 1 : 1 / itemEditing_->rate());
    rateRow_->setDisableKeyboard(base);
    rateRow_->setContainerForKeyboardView(view());
    rateRow_->setReturnDoubleHandler(
        connections_.guarded([this](double value) { rateChanged(value); }));
    // The row stores this handler, so capturing a shared pointer to the row would form a cycle and
    // keep it from being freed.
    std::weak_ptr<CurrencyRateRow> weakRow = rateRow_;
    rateRow_->setReturnCloseHandler([weakRow] {
        if (auto row = weakRow.lock()) {
            row->resignRow();
        }
    });
}

void CurrencyViewController::rateChanged(double value) {
    if (!itemEditing_) {
        return;
    }
    // A rate of 0 (or a cleared field) has no inverse: the rate stays as it was and Save waits
    // for a positive value.
    rateValid_ = value > 0;
    // Reverses the conversion in configureRateRow: typing 1.25 stores 1 / 1.25 = 0.8. Typing 0
    // leaves the earlier 0.8 in the copy and disables Save.
    if (rateValid_) {
        itemEditing_->setRate(1 / value);
    }
    // The button is created in viewDidLoad, so a value reported earlier finds none; rateValid_
    // still holds the result for saveButtonTap.
    if (saveItem_) {
        saveItem_->setEnabled(rateValid_);
    }
}

// MARK: table

int64_t CurrencyViewController::numberOfSectionsInTableView(ui::TableView& table) {
    return static_cast<int64_t>(UITableViewOVReusableCell::cellArray(table).size());
}

int64_t CurrencyViewController::tableViewNumberOfRowsInSection(ui::TableView& table,
                                                               int64_t section) {
    const auto& cells = UITableViewOVReusableCell::cellArray(table);
    // The negative test must come before the cast, since -1 converted to size_t becomes a huge
    // index. Sections outside the layout report no rows.
    return section >= 0 && static_cast<size_t>(section) < cells.size()
               ? static_cast<int64_t>(cells[static_cast<size_t>(section)].size())
               : 0;
}

void CurrencyViewController::separate(ui::TableViewCell& cell, const ui::IndexPath& path) {
    auto table = tableView();
    const int64_t rows = table ? tableViewNumberOfRowsInSection(*table, path.section) : 0;
    // With five rows, rows 0 to 3 get a bottom line and row 4 does not. The line is removed
    // explicitly because a reused cell may still carry one from another position.
    if (path.row + 1 < rows) {
        UITableViewCellExtensions::addCenterBottomSeparator(cell);
    } else {
        UITableViewCellExtensions::removeCenterBottomSeparator(cell);
    }
    if (path.section > 0 && path.row == 0) {
        UITableViewCellExtensions::addCenterTopSeparator(cell);
    }
}

ui::TableViewCellPtr CurrencyViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const auto identifier =
        UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path).value_or("");
    const auto tint = UIColorOrvane::tintColor();
    ui::TableViewCellPtr shown;
    // The rate row is returned directly, not dequeued, so the value being typed and its handlers
    // survive table reloads.
    if (identifier == kRateCell && rateRow_) {
        shown = rateRow_->rowCell();
    } else if (identifier == kKeyCell) {
        auto cell = std::dynamic_pointer_cast<CustomImageItemCell>(
            table.dequeueReusableCellWithIdentifier(kKeyCell, path));
        if (cell) {
            cell->setItem(itemEditing_);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            if (auto title = cell->titleLabel()) {
                title->setText("");
            }
        }
        shown = cell;
    } else if (identifier == kNameCell) {
        auto cell = std::dynamic_pointer_cast<TextFieldCell>(
            table.dequeueReusableCellWithIdentifier(kNameCell, path));
        if (cell) {
            cell->setPlaceholder(localizedText("GuideNameTitle"));
            cell->setCellTintColor(tint);
            if (auto field = cell->textField()) {
                field->setText(itemEditing_->name());
                field->setAccessibilityIdentifier("currencyEditor.name");
            }
            // Edits go to the working copy with surrounding whitespace and newlines trimmed; the
            // stored record keeps its name until Save.
            cell->setReturnStringHandler(connections_.guarded([this](const std::string& text) {
                itemEditing_->setName(trimmedCurrencyName(text));
            }));
        }
        shown = cell;
    } else if (identifier == kFavoriteCell) {
        auto cell = std::dynamic_pointer_cast<SwitchCell>(
            table.dequeueReusableCellWithIdentifier(kFavoriteCell, path));
        if (cell) {
            // The switch row's title is the platform's text label.
            auto title = cell->titleLabel() ? cell->titleLabel() : cell->textLabel();
            if (title) {
                title->setText(localizedText("AddToFavorite"));
                title->setFont(UIFontOrvane::titleCellFont());
                title->setTextColor(tint.value_or(cg::Color::black()));
            }
            if (auto control = cell->switchControl()) {
                control->setOn(itemEditing_->isFavorite());
                control->setAccessibilityIdentifier("currencyEditor.favorite");
            }
            cell->setReturnHandler(
                connections_.guarded([this](bool on) { itemEditing_->setIsFavorite(on); }));
        }
        shown = cell;
    } else if (identifier == kMainCell) {
        auto cell = std::dynamic_pointer_cast<TitleTextCell>(
            table.dequeueReusableCellWithIdentifier(kMainCell, path));
        if (cell) {
            if (auto title = cell->titleLabel()) {
                title->setText(localizedText("SetAsBaseCurrency"));
                title->setTextColor(tint.value_or(cg::Color::black()));
            }
            // Template rendering makes the check mark take the tint colour instead of the image's
            // own colours. The other branch clears the accessory, because a reused cell could
            // still show an earlier mark.
            if (itemEditing_->isDefault()) {
                auto mark = cg::Image::imageNamed("checkMark-left");
                auto view = ui::create<ui::ImageView>(
                    mark ? mark->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                         : nullptr);
                view->setTintColor(tint);
                cell->setAccessoryView(view);
            } else {
                cell->setAccessoryView(nullptr);
            }
        }
        shown = cell;
    }
    if (shown) {
        shown->setBackgroundColor(cg::Color::clear());
        separate(*shown, path);
        const char* row = identifier == kKeyCell       ? "key"
                          : identifier == kNameCell    ? "name"
                          : identifier == kRateCell    ? "rate"
                          : identifier == kFavoriteCell ? "favorite"
                                                        : "base";
        shown->setAccessibilityIdentifier(std::string("currencyEditor.row.") + row);
    }
    return shown;
}

void CurrencyViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                              const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path) != kMainCell) {
        return;
    }
    // Picking the base row also makes the currency a favourite. Both flags change in the working
    // copy, and tapping again does not clear them; the actual switch waits for Save.
    itemEditing_->setIsDefault(true);
    itemEditing_->setIsFavorite(true);
    // Must come before the reload: the rate row is a kept instance, so reloading shows whatever
    // was last set on it. Here it becomes 1 with its keyboard disabled.
    configureRateRow();
    std::vector<ui::IndexPath> rows;
    // These three rows depend on the flags just set: the check mark, the favourite switch and the
    // rate. An identifier missing from the layout is skipped.
    for (const char* identifier : {kMainCell, kFavoriteCell, kRateCell}) {
        if (auto found = UITableViewOVReusableCell::indexPathForIdentifier(table, identifier)) {
            rows.push_back(*found);
        }
    }
    table.reloadRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Automatic);
}

std::optional<double> CurrencyViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                int64_t section) {
    if (section == 0) {
        return kFormHeaderHeight;
    }
    // Later sections take the height of footterView_, so its frame must be sized before the table
    // asks; without the view the height is 0.
    return footterView_ ? footterView_->frame().height() : 0;
}

std::shared_ptr<ui::View> CurrencyViewController::tableViewViewForHeaderInSection(ui::TableView&,
                                                                                  int64_t section) {
    return section == 1 ? footterView_ : nullptr;
}

void CurrencyViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (rateRow_) {
        rateRow_->resignRow();
    }
}

// MARK: actions

void CurrencyViewController::saveButtonTap() {
    // The weak link is locked for the whole save, so the record cannot be freed midway. If it is
    // already gone, the tap does nothing and the screen stays open.
    auto item = this->item();
    auto logic = this->logic();
    if (!item || !logic || !itemEditing_ || !rateValid_) {
        return;
    }
    // Read before writeCurrency, which overwrites this flag in the record. A switch is needed only
    // when the copy is base and the record is not; a currency that was already base just has its
    // row written.
    const bool wasBase = item->isDefault();
    const bool switchDefault = itemEditing_->isDefault() && !wasBase;
    if (switchDefault) {
        // The write runs synchronously on this thread, so the loop gets a turn first to let the
        // wait view appear. Only a base switch shows it; an ordinary save goes straight to the
        // write.
        showWaitViewOfType(0);
        turnMainRunLoop();
    }
    const fnd::Status status = writeCurrency(*logic, item, *itemEditing_, switchDefault);
    if (switchDefault) {
        turnMainRunLoop();
        hideWaitView();
    }
    // On failure the screen stays open with the working copy untouched, so the user can correct it
    // or tap Save again. The next attempt reads the record's base flag afresh.
    if (!status) {
        UIViewControllerOVAlertModel::presentAlert(
            *this, OVAlertModel::infoAlertWithTitle(localizedText("ErrorDialogTitle"),
                                                    status.error().localizedDescription()));
        return;
    }
    close();
}

void CurrencyViewController::cancelButtonTap() {
    close();
}

void CurrencyViewController::close() {
    // Save and Cancel both leave through here. Without a navigation controller there is nothing to
    // pop, and the call has no effect.
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

}  // namespace orv
