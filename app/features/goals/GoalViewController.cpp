/*
 * Runs the goal editor: a table whose sections, rows and headers are decided by the view model,
 * with a goal-type selector as title and Cancel and Save beside it. The table asks this controller
 * for cells, and the class of each row's view model selects the cell. Taps go to the view model,
 * which answers through the delegate methods at the end by reloading rows, switching Save or
 * opening a list. Those lists return their choices through handlers that write into the view
 * model, so the goal's state lives there and not in the cells.
 */
#include "app/features/goals/GoalViewController.h"

#include "app/domain/goals/GoalLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/features/accounts/editor/BalanceListViewController.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/goals/GoalsTypeSelectorViewModel.h"
#include "app/features/goals/OVAmountTextFieldWithPeriodCellViewModel.h"
#include "app/features/goals/OVAmountTextFieldWithPeriodViewCell.h"
#include "app/features/goals/OVGoalCategoryFilterDataSource.h"
#include "app/features/lists/guides/CurrencyListViewController.h"
#include "app/features/lists/guides/FilterCategoryViewController.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "app/features/lists/guides/IconManagerViewController.h"
#include "app/features/lists/guides/OVGuideEditCellViewModel.h"
#include "app/features/lists/guides/OVGuideEditViewCell.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/TypeSelectorTitleView.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelFactory.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/OVBalanceCellViewModel.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVCurrencyCellViewModel.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/cells/OVTitleTextCellViewModel.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/pickers/OVCustomPickerCellViewModel.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

std::string editorText(const char* key) {
    return LocalizationServiceFacade::localizedStringForKey(key);
}

// The root's only child is the table, which resizes with it. The table is handed to the
// controller, which becomes its data source and delegate later, in viewDidLoad.
ui::Layouts::TopLevelObjects buildGoalEditorLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("goal.table");
    table->setBackgroundColor(cg::Color::clear());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    root->addSubview(table);
    if (auto owner = context.ownerAs<GoalViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

// Section first, then row: row 3 of section 2 becomes "goal.row.2.3". The cell code relies on this
// prefix to recognise identifiers it gave out itself.
std::string rowIdentifier(const ui::IndexPath& path) {
    return "goal.row." + std::to_string(path.section) + "." + std::to_string(path.row);
}

}  // namespace

GoalViewController::GoalViewController(std::shared_ptr<GoalViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

void GoalViewController::registerLayout() {
    // Guards the class registration against a repeat; the layout is added on every call.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<GoalViewController, ui::ViewController>(kClassName);
    }
    ui::Layouts::add(kClassName, buildGoalEditorLayout);
}

void GoalViewController::didInit() {
    ViewController::didInit();
    setHidesBottomBarWhenPushed(true);
}

// MARK: - Life cycle

void GoalViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The cell code dequeues by these classes' kClassName, so a new kind of row needs its cell
    // registered here too. Without that, it would end up as the empty fallback row.
    if (auto table = tableView()) {
        OVReusableCell::registerCellWithTableView<OVSegmentedTableViewCell>(*table);
        OVReusableCell::registerCellWithTableView<OVHintCell>(*table);
        OVReusableCell::registerCellWithTableView<OVGuideEditViewCell>(*table);
        OVReusableCell::registerCellWithTableView<AmountTextFieldCell>(*table);
        OVReusableCell::registerCellWithTableView<OVAmountTextFieldWithPeriodViewCell>(*table);
        OVReusableCell::registerCellWithTableView<TitleTextCell>(*table);
        OVReusableCell::registerCellWithTableView<BaseTableCell>(*table);
        OVReusableCell::registerCellWithTableView<BalanceCell>(*table);
        OVReusableCell::registerCellWithTableView<OVCustomPickerTableViewCell>(*table);
        table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kHeaderIdentifier);
        // Set after the registrations, so that whenever the table starts asking for cells, their
        // classes are known.
        table->setDataSource(self<GoalViewController>());
        table->setDelegate(self<GoalViewController>());
    }
    configureNavigationItem();
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void GoalViewController::viewWillAppear(bool animated) {
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
    }
    ViewController::viewWillAppear(animated);
}

// Builds the title view and both buttons from scratch and replaces what the navigation item held.
// It needs the view model's goal type and save state, but copes with a missing view model by
// leaving Save disabled.
void GoalViewController::configureNavigationItem() {
    auto item = navigationItem();
    titleView_ = ui::create<TypeSelectorTitleView>(fnd::Rect{});
    titleView_->setAccessibilityIdentifier("goal.type");
    // The title view and its view model are linked both ways: the view is passed in as delegate,
    // then receives the model below.
    auto made = TypeSelectorViewModelFactory::createGoalTypeSelectorViewModelWithViewDelegate(
        titleView_, viewModel_ ? viewModel_->goalLogic() : nullptr);
    // The factory returns the general interface, while the goal type settings need the concrete
    // class. If the cast fails, the title view still works with the model it was given but has no
    // goal type preset.
    titleViewModel_ = std::dynamic_pointer_cast<GoalsTypeSelectorViewModel>(made);
    if (made) {
        titleView_->setViewModel(made);
    }
    if (titleViewModel_ && viewModel_) {
        titleViewModel_->setIsTypeSelectable(viewModel_->isTypeSelectable());
        titleViewModel_->setCurrentSelectedItem(viewModel_->goalType());
        // A weak reference, so the title's handler does not keep the goal's view model alive. It
        // is attached after the current type is set, so presetting the type cannot count as the
        // user's pick.
        std::weak_ptr<GoalViewModel> weakModel = viewModel_;
        titleViewModel_->setPickerAction([weakModel](GoalType type) {
            if (auto model = weakModel.lock()) {
                model->didSelectGoalType(type);
            }
        });
    }
    titleView_->setContentView(view());
    titleView_->setNavigationItem(item);
    // The title view starts with an empty rectangle, so it has to be measured once its content is
    // known and before it goes into the bar.
    titleView_->sizeToFit();
    item->setTitleView(titleView_);
    titleView_->applyTheme();

    cancelButton_ = ui::BarButtonItem::itemWithTitle(editorText("CancelButtonTitle"),
                                                     ui::BarButtonItemStyle::Plain);
    cancelButton_->setAccessibilityIdentifier("goal.cancel");
    cancelButton_->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { cancelButtonClicked(); }));
    item->setLeftBarButtonItem(cancelButton_);
    saveButton_ = ui::BarButtonItem::itemWithTitle(editorText("SaveButtonTitle"),
                                                   ui::BarButtonItemStyle::Done);
    saveButton_->setAccessibilityIdentifier("goal.save");
    saveButton_->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { saveButtonClicked(); }));
    // Asked from the view model directly, so a change that was reported before the button existed
    // is not lost.
    saveEnabled_ = viewModel_ && viewModel_->canSave();
    saveButton_->setEnabled(saveEnabled_);
    item->setRightBarButtonItem(saveButton_);
}

void GoalViewController::cancelButtonClicked() {
    dismiss();
}

// The editor closes after a successful save, or at once if there is no view model and so nothing
// to store. A failed save shows an alert and leaves the editor open.
void GoalViewController::saveButtonClicked() {
    if (!viewModel_) {
        dismiss();
        return;
    }
    auto status = viewModel_->save();
    if (!status.ok()) {
        // The goal was not stored: the editor stays, so nothing typed is lost.
        UIViewControllerOVAlertModel::presentAlert(
            *this, OVAlertModel::infoAlertWithTitle(editorText("ErrorDialogTitle"), std::nullopt));
        return;
    }
    dismiss();
}

void GoalViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    // Does nothing without a navigation controller, so the lists opened below depend on the editor
    // being inside a navigation stack.
    if (auto navigation = navigationController(); navigation && screen) {
        navigation->pushViewController(screen, true);
    }
}

// MARK: - Table

int64_t GoalViewController::numberOfSectionsInTableView(ui::TableView&) {
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

int64_t GoalViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

// Shared by the plain amount row and the one with a period, whose cell is also an
// AmountTextFieldCell. It wires the currency button: the tap opens the currency list, and the
// choice goes to the view model and back into the row. It runs whenever such a row is configured,
// so a reused cell gets new handlers.
void GoalViewController::configureAmountCell(AmountTextFieldCell& cell) {
    cell.setContainerForKeyboardView(view());
    // The cell holds the handler, so a strong reference inside it would make the cell keep itself
    // alive. The list may also outlast the row, hence the lock on every use.
    std::weak_ptr<AmountTextFieldCell> weakCell = cell.self<AmountTextFieldCell>();
    cell.setSelectCurrencyHandler(connections_.guarded([this, weakCell] {
        auto row = weakCell.lock();
        if (!row) {
            return;
        }
        // Keeps the amount field from giving up the keyboard while the currency list is on top;
        // the list's return handler lifts this again.
        row->setBlockTextFieldResignFirtsResponder(true);
        auto list = ui::create<CurrencyListViewController>();
        list->setReturnValueHandler(
            connections_.guarded([this, weakCell](const std::shared_ptr<fnd::Object>& value) {
                auto amountRow = weakCell.lock();
                // Lifted before the value is checked, so a result that is not a Currency also
                // releases the field.
                if (amountRow) {
                    amountRow->setBlockTextFieldResignFirtsResponder(false);
                }
                auto currency = std::dynamic_pointer_cast<Currency>(value);
                if (!currency) {
                    return;
                }
                // The input currency only: the goal keeps its own until the currency row.
                if (viewModel_) {
                    // The view model is updated first and even when the row is gone, so the choice
                    // survives a table reload that dropped the cell.
                    viewModel_->setCurrentCurrency(currency);
                }
                if (amountRow) {
                    if (auto field = amountRow->textField()) {
                        field->becomeFirstResponder();
                    }
                    amountRow->setCurrentCurrency(currency);
                }
            }));
        push(list);
    }));
    UITableViewCellExtensions::addCenterBottomSeparator(cell);
    // The amount itself takes the taps and the typing.
    if (auto field = cell.textField()) {
        field->setAccessibilityIdentifier("goal.amount");
    }
}

// Picks a cell by trying the row's view model against the known classes in turn. Each branch
// dequeues its cell, fills it if the dequeue gave the expected class, and leaves the result null
// otherwise, which the end of the method catches.
ui::TableViewCellPtr GoalViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(path) : nullptr;
    ui::TableViewCellPtr result;
    // The first cast that fits wins, so a view model class derived from another has to be tested
    // before its base. Keep this in mind when adding or moving a branch.
    if (auto hint = std::dynamic_pointer_cast<OVHintCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<OVHintCell>(
            table.dequeueReusableCellWithIdentifier(OVHintCell::kClassName));
        if (cell) {
            // The tint colour is optional; black stands in when none is set.
            cell->applyPrimaryColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
            if (auto label = cell->hintLabel()) {
                label->setFont(label->font().fontWithSize(kHintFontSize));
                label->setTextAlignment(fnd::TextAlignment::Left);
            }
            cell->configureWithModel(hint);
        }
        result = cell;
    } else if (auto name = std::dynamic_pointer_cast<OVGuideEditCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<OVGuideEditViewCell>(
            table.dequeueReusableCellWithIdentifier(OVGuideEditViewCell::kClassName));
        if (cell) {
            if (auto old = cell->guideEditView()) {
                old->removeFromSuperview();
            }
            // A fresh header each time: the old one kept the handlers of an older table.
            if (auto header = ui::Layouts::firstOfClass<GuideEditView>(GuideEditView::kClassName)) {
                cell->setGuideEditView(header);
                if (auto field = header->nameField()) {
                    field->setAccessibilityIdentifier("goal.name");
                }
            }
            // Comes after the new header is in place, so the name and its handlers land in that
            // header and not in the removed one.
            cell->configureForViewModel(*name);
        }
        result = cell;
    } else if (auto period =
                   std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<OVAmountTextFieldWithPeriodViewCell>(
            table.dequeueReusableCellWithIdentifier(
                OVAmountTextFieldWithPeriodViewCell::kClassName));
        if (cell) {
            // The cell gets the shared pointer here, unlike the plain amount row, which passes a
            // reference. The common wiring follows once the cell has its model.
            cell->configureForViewModel(period);
            configureAmountCell(*cell);
        }
        result = cell;
    } else if (auto amount = std::dynamic_pointer_cast<OVAmountTextFieldCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<AmountTextFieldCell>(
            table.dequeueReusableCellWithIdentifier(AmountTextFieldCell::kClassName));
        if (cell) {
            cell->configureForViewModel(*amount);
            configureAmountCell(*cell);
        }
        result = cell;
    } else if (auto currency = std::dynamic_pointer_cast<OVCurrencyCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<TitleTextCell>(
            table.dequeueReusableCellWithIdentifier(TitleTextCell::kClassName));
        if (cell) {
            // Currency rows and titled rows draw on the same pool of TitleTextCell. Accessory,
            // selection and detail colour are therefore set in both branches, so that a reused
            // cell does not carry over the other's look.
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->setUseCustomSelection(true);
            UITableViewCellExtensions::addCenterBottomSeparator(*cell);
            if (auto title = cell->titleLabel()) {
                title->setText(currency->title());
            }
            if (auto detail = cell->detailLabel()) {
                detail->setTextColor(UIColorOrvane::budgetLightTextColor());
                // Without a currency an empty text is written, which clears whatever a reused cell
                // showed before.
                detail->setText(currency->currency() ? currency->currency()->key() : std::string());
            }
        }
        result = cell;
    } else if (auto titled = std::dynamic_pointer_cast<OVTitleTextCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<TitleTextCell>(
            table.dequeueReusableCellWithIdentifier(TitleTextCell::kClassName));
        if (cell) {
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->setUseCustomSelection(true);
            if (auto detail = cell->detailLabel()) {
                detail->setTextColor(UIColorOrvane::budgetLightTextColor());
            }
            UITableViewCellExtensions::addCenterBottomSeparator(*cell);
            cell->configureForViewModel(*titled);
        }
        result = cell;
    } else if (auto plain = std::dynamic_pointer_cast<OVCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<BaseTableCell>(
            table.dequeueReusableCellWithIdentifier(BaseTableCell::kClassName));
        if (cell) {
            cell->configureForCellViewModel(*plain);
        }
        result = cell;
    } else if (auto account = std::dynamic_pointer_cast<OVBalanceCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<BalanceCell>(
            table.dequeueReusableCellWithIdentifier(BalanceCell::kClassName));
        if (cell) {
            UITableViewCellExtensions::addCenterBottomSeparator(*cell);
            // Set before the account is configured, so the row is filled with its status already
            // hidden.
            cell->setHideStatus(true);
            cell->configureForViewModel(*account);
        }
        result = cell;
    } else if (auto picker = std::dynamic_pointer_cast<OVCustomPickerCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<OVCustomPickerTableViewCell>(
            table.dequeueReusableCellWithIdentifier(OVCustomPickerTableViewCell::kClassName));
        if (cell) {
            cell->configureForViewModel(picker);
            UITableViewCellExtensions::addCenterBottomSeparator(*cell);
        }
        result = cell;
    }
    // Also reached when the view model is known but its cell could not be dequeued as the expected
    // class. The table thus gets a cell in every case.
    if (!result) {
        // A row the editor does not know shows as an empty row.
        result = ui::create<ui::TableViewCell>();
    }
    // A row identifier is written when the cell has none or carries one from an earlier position:
    // a cell reused from "goal.row.1.0" at section 2, row 3 becomes "goal.row.2.3". An identifier
    // a cell was given elsewhere is kept. rfind with position 0 tests for the prefix only.
    if (result->accessibilityIdentifier().empty() ||
        result->accessibilityIdentifier().rfind("goal.row.", 0) == 0) {
        result->setAccessibilityIdentifier(rowIdentifier(path));
    }
    return result;
}

std::shared_ptr<ui::View> GoalViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                              int64_t section) {
    // A section whose rows are currently gone shows no header view, even if the view model names
    // one for it.
    if (!viewModel_ || !viewModel_->hasHeaderInSection(section) ||
        viewModel_->numberOfRowsInSection(section) == 0) {
        return nullptr;
    }
    auto model = viewModel_->viewModelForHeaderInSection(section);
    if (!model) {
        return nullptr;
    }
    // Uses the identifier under which viewDidLoad registered the header layout; the two must stay
    // the same.
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
    // A blank view fills the header's space when the layout gives no BalanceSectionHeader.
    if (!header) {
        return ui::create<ui::View>();
    }
    if (auto title = header->titleLabel()) {
        title->setFont(UIFontOrvane::sectionHeaderBoldFont());
    }
    if (auto sum = header->sumLabel()) {
        sum->setFont(UIFontOrvane::sectionHeaderBoldFont());
    }
    header->configureForBalanceCellViewModel(*model);
    return header;
}

// Sections without a header use the header height as spacing: section 0 gets kFirstSectionGap,
// while section 2 would get kSectionGap. A section with a header gets kHeaderHeight whatever its
// position.
std::optional<double> GoalViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                            int64_t section) {
    if (viewModel_ && viewModel_->hasHeaderInSection(section)) {
        return kHeaderHeight;
    }
    return section == 0 ? kFirstSectionGap : kSectionGap;
}

std::optional<double> GoalViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                            int64_t) {
    // An explicit zero, so the space between sections comes from the header heights alone.
    return 0.0;
}

// Works from the same view model classes as the cell code, so a row kind with a height of its own
// needs a case here as well. Hint rows size themselves to their text, and rows not listed, or
// without a view model, take the default height.
std::optional<double> GoalViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(path) : nullptr;
    if (std::dynamic_pointer_cast<OVGuideEditCellViewModel>(row)) {
        return OVGuideEditViewCell::kRowHeight;
    }
    if (std::dynamic_pointer_cast<OVHintCellViewModel>(row)) {
        return ui::TableView::kAutomaticDimension;
    }
    if (std::dynamic_pointer_cast<OVCustomPickerCellViewModel>(row)) {
        return kPickerRowHeight;
    }
    return UITableViewOVReusableCell::defaultRowHeight();
}

void GoalViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                          const ui::IndexPath& path) {
    // The view model learns of the tap through the handler given to the deselection. The path is
    // captured by value, because the reference passed in need not outlive this call.
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections_.guarded([this, path] {
            if (viewModel_) {
                viewModel_->didSelectRowAtIndexPath(path);
            }
        }));
}

// MARK: - What the view model asks

void GoalViewController::goalViewModelViewDelegateUpdateData() {
    // Reads everything again from the view model, including section and row counts, so it suits
    // changes that the single-row methods below cannot express.
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void GoalViewController::goalViewModelViewDelegateChangeSaveButtonStateWithEnabled(bool enabled) {
    // The state is remembered even when the button does not exist yet; configureNavigationItem
    // then asks the view model for the current one.
    saveEnabled_ = enabled;
    if (saveButton_) {
        saveButton_->setEnabled(enabled);
    }
}

void GoalViewController::goalViewModelViewDelegateNeedsShowPeriodCellAtIndexPath(
    const ui::IndexPath& path) {
    if (auto table = tableView()) {
        // The row count comes from the view model, so the model has to count the new row before it
        // calls this. Otherwise the table and its data source would disagree.
        table->insertRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
    }
}

void GoalViewController::goalViewModelViewDelegateNeedsHidePeriodCellAtIndexPath(
    const ui::IndexPath& path) {
    if (auto table = tableView()) {
        // The mirror of the insertion: the view model must already have dropped the row, and the
        // path names its place before the removal.
        table->deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
    }
}

void GoalViewController::goalViewModelViewDelegateNeedsReloadCellAtIndexPath(
    const ui::IndexPath& path) {
    if (auto table = tableView()) {
        // Without animation, so the refreshed row does not flicker. Other rows keep their cells
        // and whatever is being typed in them.
        table->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
    }
}

// Changes the goal's own currency through setGoalCurrency, whereas the list opened from the amount
// row sets just the input currency. A returned value that is not a Currency is ignored.
void GoalViewController::goalViewModelViewDelegateNeedsOpenCurrencyList() {
    auto list = ui::create<CurrencyListViewController>();
    list->setReturnValueHandler(
        connections_.guarded([this](const std::shared_ptr<fnd::Object>& value) {
            if (auto currency = std::dynamic_pointer_cast<Currency>(value);
                currency && viewModel_) {
                viewModel_->setGoalCurrency(currency);
            }
        }));
    // Separate from the choice itself: the view model hears that the list is finished whether or
    // not a currency was picked before.
    list->setDidFinishHandler(connections_.guarded([this] {
        if (viewModel_) {
            viewModel_->selectCurrencyDidFinish();
        }
    }));
    push(list);
}

void GoalViewController::goalViewModelViewDelegateNeedsOpenBalancesList(
    const std::vector<std::shared_ptr<Balance>>&,
    const std::vector<std::shared_ptr<Balance>>& selectedBalances) {
    // The list offers the accounts of its select type itself.
    auto list = ui::create<BalanceListViewController>();
    // Savings goals ask for select type 7 and other goals for 8; a missing view model counts as
    // not savings and also gives 8.
    const bool savings = viewModel_ && viewModel_->goalType() == GoalTypeSavings;
    list->setSelectType(savings ? 7 : 8);
    list->setSelectedBalances(selectedBalances);
    // The list stays open after a tap, so several accounts can be picked in one visit. Each pick
    // or removal reaches the view model one account at a time, and the close handler marks the end
    // of the visit.
    list->setNotCloseWhenSelect(true);
    list->setExceptOnlineAccounts(false);
    list->setSelectBalanceHandler(
        connections_.guarded([this](const std::shared_ptr<Balance>& balance) {
            if (viewModel_) {
                viewModel_->selectBalance(balance);
            }
        }));
    list->setDeselectBalanceHandler(
        connections_.guarded([this](const std::shared_ptr<Balance>& balance) {
            if (viewModel_) {
                viewModel_->deselectBalance(balance);
            }
        }));
    list->setCloseHandler(connections_.guarded([this] {
        if (viewModel_) {
            viewModel_->editBalanceListDidFinish();
        }
    }));
    push(list);
}

void GoalViewController::goalViewModelViewDelegateNeedsOpenCategoriesList(
    const std::vector<std::shared_ptr<Categories>>& selectedCategories) {
    // Goals to increase income list categories with type 1; other goals, or a missing view model,
    // use 2.
    const bool income = viewModel_ && viewModel_->goalType() == GoalTypeIncreaseIncome;
    auto source = OVGoalCategoryFilterDataSource::initWithSelectedCategories(selectedCategories,
                                                                             income ? 1 : 2);
    // Unlike the account list, which reports single changes, this hands over a list of categories.
    // The data source takes the selection, and the screen reports when the visit ends.
    source->setSelectCategoriesHandler(
        connections_.guarded([this](const CategoryFlatFilterDataSource::CategoryList& categories) {
            if (viewModel_) {
                viewModel_->didSelectCategories(categories);
            }
        }));
    auto list = ui::create<FilterCategoryViewController>();
    list->setCategoryDataSource(source);
    list->setDidFinishHandler(connections_.guarded([this] {
        if (viewModel_) {
            viewModel_->selectCategoriesDidFinish();
        }
    }));
    push(list);
}

void GoalViewController::goalViewModelViewDelegateNeedsOpenImageList() {
    auto icons = ui::create<IconManagerViewController>();
    icons->setPresentViewController(self<ui::ViewController>());
    // The icon comes back as a name, and the view model stores the choice; the editor's row
    // changes when the model asks for a reload.
    icons->setPickerAction(connections_.guarded([this](const std::string& imageName) {
        if (viewModel_) {
            viewModel_->didSelectImageWithName(imageName);
        }
    }));
    push(icons);
}

}  // namespace orv
