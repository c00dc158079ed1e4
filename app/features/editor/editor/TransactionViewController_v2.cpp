/*
 * Drives a table form that edits one transaction through a working copy: item_ is the stored
 * record, or null for a new one, and editingItem_ is the copy the rows read and change. The form
 * is a list of sections holding row identifiers; configureTableViewDataSourceForTransaction
 * composes it from the copy and stores it on the table, and the data source methods read it back
 * to build, measure and separate rows. A change that affects the layout must therefore be followed
 * by a recompose, and one that affects validity by checkSaveButtonState. The setters may run
 * before the view loads: they keep their state in fields, and viewDidLoad builds the views and
 * composes the form from it. viewWillAppear and viewDidAppear then pick up what a category or
 * currency screen changed meanwhile.
 */
#include "app/features/editor/editor/TransactionViewController_v2.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/features/accounts/views/AccountItemCell.h"
#include "app/kit/common/ItemCell.h"
#include "app/features/editor/editor/AttachmentMenuCell.h"
#include "app/features/editor/editor/EditorHooks.h"
#include "app/features/editor/editor/ImageAttachmentCell.h"
#include "app/features/editor/editor/OVEditTransactionViewModel.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/BalanceAmountTextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/DatePeriodicityCell.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"
#include "app/kit/ledger/editing/TypeSelectorItemToTransactionTypeConverter.h"
#include "app/kit/ledger/editing/TypeSelectorTitleView.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelFactory.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/ImageAccessoryCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

std::string editorText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// An unset account counts as not bound, so callers can pass optional accounts without checking
// them first.
bool boundToBank(const std::shared_ptr<Balance>& account) {
    return account && account->onlineBankAccount() != nullptr;
}

// The cell class each row identifier is made of.
const std::vector<std::pair<std::string, std::string>>& cellClasses() {
    using V = TransactionViewController_v2;
    // Several identifiers share one class but are registered apart, so a reused cell comes back
    // for the same kind of row. An identifier placed in the form needs an entry here, because the
    // row builder uses the dequeued cell straight away.
    static const std::vector<std::pair<std::string, std::string>> classes{
        {V::kAccountCell, AccountItemCell::kClassName},
        {V::kAccountCellTransfer, BalanceAmountTextFieldCell::kClassName},
        {V::kSecondAccountCell, BalanceAmountTextFieldCell::kClassName},
        {V::kCategoryAmountCell, CategoryAmountTableViewCell::kClassName},
        {V::kCategoryCell, ItemCell::kClassName},
        {V::kAssetsCell, AccountItemCell::kClassName},
        {V::kLiabilitiesCell, AccountItemCell::kClassName},
        {V::kChangeBalanceCell, SwitchCell::kClassName},
        {V::kInterestCell, AmountTextFieldCell::kClassName},
        {V::kPrincipalCell, AmountTextFieldCell::kClassName},
        {V::kExtraPaymentCell, AmountTextFieldCell::kClassName},
        {V::kDateCell, DatePeriodicityCell::kClassName},
        {V::kDatePickerCell, DatePickerCell::kClassName},
        {V::kAutoCell, SwitchCell::kClassName},
        {V::kPlannedCell, TitleTextCell::kClassName},
        {V::kEndPeriodicityCell, TitleTextCell::kClassName},
        {V::kEndDatePickerCell, DatePickerCell::kClassName},
        {V::kReconcileCell, ImageAccessoryCell::kClassName},
        {V::kMenuCell, AttachmentMenuCell::kClassName},
        {V::kClassTypeCell, TextFieldCell::kClassName},
        {V::kPayeeCell, TextFieldCell::kClassName},
        {V::kCheckNumberCell, TextFieldCell::kClassName},
        {V::kDescriptionCell, TextViewCell::kClassName},
        {V::kImageAttachmentCell, ImageAttachmentCell::kClassName},
        {V::kOwnerCell, TextFieldCell::kClassName},
        {V::kPaidCell, ButtonCell::kClassName},
        {V::kDeleteCell, ButtonCell::kClassName},
        {V::kInfoCell, OVInfoCell::kClassName},
    };
    return classes;
}

// Separator placement asks this: an amount row keeps its bottom line even when it ends its
// section.
bool isAmountRow(const std::string& identifier) {
    using V = TransactionViewController_v2;
    return identifier == V::kCategoryAmountCell || identifier == V::kAccountCellTransfer ||
           identifier == V::kSecondAccountCell || identifier == V::kInterestCell ||
           identifier == V::kPrincipalCell || identifier == V::kExtraPaymentCell;
}

}  // namespace

TransactionViewController_v2::TransactionViewController_v2() = default;

// The category logic is held weakly and stored in viewDidLoad. If the view did not load, or the
// logic has already been destroyed, there is nothing to unregister.
TransactionViewController_v2::~TransactionViewController_v2() {
    // The observer's target is this screen, gone by now: dropping gone targets removes it.
    if (auto categories = categoryLogic_.lock()) {
        categories->removeTarget(nullptr);
    }
}

// The delegates need a shared pointer to this screen, which a constructor cannot supply. This step
// has to run before the setters, since they call viewModel_ without a null check.
void TransactionViewController_v2::didInit() {
    BaseScreen::didInit();
    needsActivateAmountField_ = false;
    viewModel_ = std::make_shared<OVEditTransactionViewModel>();
    viewModel_->setViewModelDelegate(self<TransactionViewController_v2>());
    viewModel_->setViewModelUIDelegate(self<TransactionViewController_v2>());
}

// The result is null when no profile is open, so callers test it before use.
std::shared_ptr<TransactionLogic> TransactionViewController_v2::transactionLogic() const {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    return provider ? provider->getLogic<TransactionLogic>() : nullptr;
}

// The form lives on the table, not in a field of this screen. Before the table exists a reference
// to the empty form is returned, which lets the readers below work at any time. Do not hold the
// reference across a recompose, which stores a new array.
const FormCellArray& TransactionViewController_v2::cellArray() const {
    return tableView_ ? UITableViewOVReusableCell::cellArray(*tableView_) : emptyForm_;
}

// A path outside the form gives an empty string, so callers can compare the result with row
// identifiers without a range check of their own.
std::string TransactionViewController_v2::identifierAt(const ui::IndexPath& path) const {
    const auto& form = cellArray();
    if (path.section < 0 || size_t(path.section) >= form.size()) {
        return {};
    }
    const auto& rows = form[size_t(path.section)];
    if (path.row < 0 || size_t(path.row) >= rows.size()) {
        return {};
    }
    return rows[size_t(path.row)];
}

// The occurrence picks among repeated rows: with three category lines, occurrence 0 is the first
// and 2 the last, while 3 gives null.
std::shared_ptr<ui::TableViewCell> TransactionViewController_v2::cellWithIdentifier(
    const std::string& identifier, size_t occurrence) {
    if (!tableView_) {
        return nullptr;
    }
    auto paths = UITableViewOVReusableCell::arrayIndexPathsForIdentifier(*tableView_, identifier);
    if (occurrence >= paths.size()) {
        return nullptr;
    }
    // After a reload the table may not have built its rows yet; laying it out first gives the
    // lookup a cell to find.
    tableView_->layoutIfNeeded();
    return tableView_->cellForRowAtIndexPath(paths[occurrence]);
}

// MARK: presets

void TransactionViewController_v2::setItem(const fnd::ObjectPtr& transaction) {
    // An object of another class casts to null, and the typed overload then clears item_.
    setItem(std::dynamic_pointer_cast<Transaction>(transaction));
}

// item_ is assigned before the copy is made because setEditingItem looks at it: with a stored
// item, the start account comes from the loop here and not from the copy.
void TransactionViewController_v2::setItem(const std::shared_ptr<Transaction>& item) {
    item_ = item;
    if (item_) {
        // The first bank-linked account, in the order cash flow, second cash flow, liabilities,
        // becomes the start account. checkSaveButtonState later requires a stored banking
        // transaction to still use it.
        for (const auto& account :
             {item_->cashFlow(), item_->secondCashFlow(), item_->liabilities()}) {
            if (boundToBank(account)) {
                startBalance_ = account;
                break;
            }
        }
        // A copy handed in earlier is kept, so edits already made on it are not replaced by a
        // fresh copy of the record.
        if (!editingItem_) {
            auto copy = std::dynamic_pointer_cast<Transaction>(item_->copyObject());
            // The form edits the stored pictures in a list of its own (a record copy has none).
            if (copy && item_->isRegistered()) {
                copy->setImageArray(item_->imageAttachments());
            }
            setEditingItem(copy);
        }
    }
    viewModel_->setItem(item_);
    viewModel_->setStartBalance(startBalance_);
}

void TransactionViewController_v2::setItemEditing(const fnd::ObjectPtr& transaction) {
    setItemEditing(std::dynamic_pointer_cast<Transaction>(transaction));
}

// The header can be attached here only once the views exist. When the copy arrives before loading,
// viewWillAppear attaches it instead.
void TransactionViewController_v2::setItemEditing(const std::shared_ptr<Transaction>& copy) {
    setEditingItem(copy);
    if (item_ && item_->isPending() && tableView_ && headerView_) {
        tableView_->setTableHeaderView(headerView_);
    }
}

// Central entry for a new working copy: the field, the view model and the form have to change
// together, or the rows would show one object while the view model judges another.
void TransactionViewController_v2::setEditingItem(const std::shared_ptr<Transaction>& copy) {
    editingItem_ = copy;
    viewModel_->setEditingItem(copy);
    // A new transaction has no stored record to take the start account from, so the copy supplies
    // it.
    if (!item_ && copy) {
        startBalance_ = copy->sourceBalanceWithOnlineAccount();
        viewModel_->setStartBalance(startBalance_);
    }
    updateOnlineBankingPlannedState();
    // Passing false stores the new rows without redrawing. Before the table exists the call
    // returns at once, and viewDidLoad composes the form later.
    configureTableViewDataSourceForTransaction(editingItem_, false);
}

void TransactionViewController_v2::setOnlineTransaction(
    const std::shared_ptr<OBTransaction>& transaction) {
    onlineTransaction_ = transaction;
    viewModel_->setOnlineTransaction(transaction);
}

void TransactionViewController_v2::setOnlineTransaction(const fnd::ObjectPtr& transaction) {
    setOnlineTransaction(std::dynamic_pointer_cast<OBTransaction>(transaction));
}

void TransactionViewController_v2::setRootViewController(std::weak_ptr<ui::ViewController> root) {
    ViewController::setRootViewController(std::move(root));
}

// Prepares a new transaction from a category, a type or an account, told apart by casting. A null
// or unrelated object still creates the blank copy when there is none, which the date overload
// relies on.
void TransactionViewController_v2::setCategoryOrTransactionType(const fnd::ObjectPtr& preset) {
    if (!editingItem_) {
        auto copy = Transaction::createClear();
        // In a shared profile a new transaction gets the current user as its owner. If the hook is
        // not installed or returns no user, the copy stays as createClear made it.
        if (SettingsEnvironment::shared() &&
            SettingsEnvironment::shared()->isCurrentProfileShared()) {
            if (auto hook = AccountLifecycleHooks::shared().currentProfileUserKey) {
                if (auto user = hook()) {
                    copy->setUserId(*user);
                }
            }
        }
        setEditingItem(copy);
    }
    if (auto category = std::dynamic_pointer_cast<Categories>(preset)) {
        // The order counts in this branch. The type is set from the category's flow, then the
        // lines are cleared so that the category becomes the first one. The substitute account is
        // looked up last, because that lookup uses the first category in the split and also has to
        // leave alone a default account the category may have brought.
        needCategoryAnimation_ = true;
        setTransactionType(TransactionType::openProfileTypeWithIdentifier(
            category->flowType() == Categories::kIncome ? Transaction::kIncome
                                                        : Transaction::kExpense));
        editingItem_->setSplitArray({});
        setCategory(category);
        setSubstituteCashFlowStep();
        setSubstituteAssetStep();
        setSubstituteLiabilityStep();
    } else if (auto type = std::dynamic_pointer_cast<TransactionType>(preset)) {
        setSubstituteCashFlowStep();
        setTransactionType(type);
        setSubstituteAssetStep();
        setSubstituteLiabilityStep();
    } else if (auto account = std::dynamic_pointer_cast<Balance>(preset)) {
        // A preset account counts as a deliberate choice. Both flags are raised so that
        // checkCategoryCash does not replace it with the default account of a category added
        // later.
        editingItem_->setCashFlowByEdit(account, item_);
        editingItem_->setIsCleared(account->defaultCleared());
        isBalanceSelected_ = true;
        isBalanceSelectedManually_ = true;
        updateOnlineBankingPlannedState();
        reloadForm();
    }
    checkSaveButtonState();
}

// Sets the date of the copy, creating a blank one first if needed.
void TransactionViewController_v2::setCategoryOrTransactionType(fnd::Date date) {
    if (!editingItem_) {
        setCategoryOrTransactionType(fnd::ObjectPtr());
    }
    editingItem_->setDate(date);
    // The comparison is with the present moment, not the end of today. At 10:00 a date of 15:00
    // the same day makes the transaction planned, while 09:00 leaves its class as it was.
    if (date > fnd::Date::now()) {
        editingItem_->setTransactionClassType(Transaction::kClassPlanned);
        configureTableViewDataSourceForTransaction(editingItem_, true);
    }
    checkSaveButtonState();
}

// Shared by the presets and the title picker. The type decides which rows exist, what the title
// says and whether the data can be saved, so all three are refreshed after the copy has taken it.
void TransactionViewController_v2::setTransactionType(
    const std::shared_ptr<TransactionType>& type) {
    if (!editingItem_ || !type) {
        return;
    }
    viewModel_->setTransactionType(type);
    if (splitTotalView_) {
        splitTotalView_->setItem(editingItem_);
    }
    editingItem_->setTransactionType(type);
    configureTableViewDataSourceForTransaction(editingItem_, true);
    updateNavigationItemTitle();
    checkSaveButtonState();
}

// Adding a category can also fill in the account, through the category's default one.
void TransactionViewController_v2::setCategory(const std::shared_ptr<Categories>& category) {
    if (!editingItem_) {
        return;
    }
    editingItem_->addCategories(category);
    checkCategoryCash(category);
}

// Takes over a category's default account, but only while nobody has chosen one, the transaction
// is new and the split has at most one line. With two lines the categories could name different
// accounts, so the current one stays.
void TransactionViewController_v2::checkCategoryCash(const std::shared_ptr<Categories>& category) {
    if (isBalanceSelected_ || isBalanceSelectedManually_ || !category || item_ ||
        editingItem_->splitArray().size() > 1) {
        return;
    }
    auto account = category->defaultCashFlow();
    // A default account that has since been deleted is passed over.
    if (account && !account->isDeleted()) {
        // The row identifier is recorded before the selection so that both name the same row.
        balanceCellId_ = kAccountCell;
        selectBalance(account, kAccountCell);
    }
}

// Fills an empty account from the preset substitute first, and otherwise from what BalanceLogic
// proposes for the first category. An account already on the copy is not replaced.
void TransactionViewController_v2::setSubstituteCashFlowStep() {
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    if (!copy->cashFlow()) {
        std::shared_ptr<Balance> account = substituteCashFlow_;
        if (!account) {
            auto provider = ModelEnvironment::shared()->openProfileProvider();
            auto balances = provider ? provider->getLogic<BalanceLogic>() : nullptr;
            if (balances) {
                account = balances->substituteObjectForCategory(copy->firstCategoryInSplit());
            }
        }
        // A bank-linked account is not filled in by itself: checkSaveButtonState refuses a new
        // unplanned transaction from such an account, so the suggestion would leave the Save
        // button disabled.
        if (account && !boundToBank(account)) {
            copy->setCashFlow(account);
            reloadForm();
        }
    }
    // This also applies to an account that was set before the call, so the cleared flag follows
    // the default of whichever reconciled account the copy ends up with.
    if (copy->cashFlow() && copy->cashFlow()->useReconcile()) {
        copy->setIsCleared(copy->cashFlow()->defaultCleared());
    }
}

// The substitute is used only when the copy has no asset yet and the account is of a kind accepted
// on the asset side: another asset or a cash flow account.
void TransactionViewController_v2::setSubstituteAssetStep() {
    auto copy = editingItem_;
    if (!copy || copy->assets() || !substituteAsset_) {
        return;
    }
    const int32_t kind = substituteAsset_->balanceType();
    if (kind == Balance::kOtherAsset || kind == Balance::kCashFlow) {
        copy->setAssets(substituteAsset_);
        reloadForm();
    }
}

// The liability counterpart: it accepts other liabilities and credit cards, and leaves a liability
// already chosen untouched.
void TransactionViewController_v2::setSubstituteLiabilityStep() {
    auto copy = editingItem_;
    if (!copy || copy->liabilities() || !substituteLiability_) {
        return;
    }
    const int32_t kind = substituteLiability_->balanceType();
    if (kind == Balance::kOtherLiability || kind == Balance::kCreditCard) {
        copy->setLiabilities(substituteLiability_);
        reloadForm();
    }
}

// MARK: Save rule

void TransactionViewController_v2::checkSaveButtonState() {
    if (!saveButton_) {
        return;
    }
    bool enabled = editingItem_ != nullptr;
    auto logic = transactionLogic();
    // Without an open profile there is no logic to validate the data, and that counts as not
    // savable.
    if (enabled) {
        enabled = logic && logic->checkDataBeforeSaving(editingItem_);
    }
    if (enabled && viewModel_->isEditRestricted()) {
        enabled = false;
    }
    // A new transaction from an online banking account can be saved only as a planned one.
    if (enabled && !item_ && !editingItem_->isPlanned() &&
        editingItem_->fromOnlineBankingAccount()) {
        enabled = false;
    }
    // A stored banking transaction may be rearranged but must keep its bank account in one of
    // three roles. Moving the account from cash flow to second cash flow passes; replacing it with
    // another account in every role does not. Shared pointers are compared, so it has to be the
    // same object and not merely an equal account.
    if (enabled && item_ && item_->isOnlineBankingTransaction() && startBalance_) {
        auto copy = editingItem_;
        enabled = copy->cashFlow() == startBalance_ || copy->secondCashFlow() == startBalance_ ||
                  copy->liabilities() == startBalance_;
    }
    saveButton_->setEnabled(enabled);
}

// MARK: life cycle

void TransactionViewController_v2::viewDidLoad() {
    // The view model is given the whole state again here, so that it agrees with the fields
    // whatever order the setters ran in.
    BaseScreen::viewDidLoad();
    viewModel_->setItem(item_);
    viewModel_->setEditingItem(editingItem_);
    viewModel_->setStartBalance(startBalance_);
    viewModel_->setOnlineTransaction(onlineTransaction_);

    // These frames are provisional. updateTableHeader later fits the header to its text and
    // configureFooterView stretches footerView_ to the free space; the texts come from relabel.
    headerView_ = ui::create<ui::View>(fnd::Rect(0, 0, view()->bounds().width(), 44));
    headerLabel_ = ui::create<ui::Label>(fnd::Rect(15, 10, view()->bounds().width() - 30, 24));
    headerLabel_->setNumberOfLines(0);
    headerView_->addSubview(headerLabel_);
    footerView_ = ui::create<ui::View>(fnd::Rect(0, 0, view()->bounds().width(), 64));
    onlineBankingSettingsButton_ = ui::create<ui::Button>(fnd::Rect(15, 10, 200, 44));
    onlineBankingSettingsButton_->setAccessibilityIdentifier("editor.onlineBanking");
    footerView_->addSubview(onlineBankingSettingsButton_);
    connections().onAction(*onlineBankingSettingsButton_, ui::ControlEvent::TouchUpInside,
                           [this] { viewModel_->onlineBankingClick(); });

    footterView_ = ui::create<ui::View>(fnd::Rect(0, 0, view()->bounds().width(), 60));
    helpTextView_ = ui::create<ui::Label>(fnd::Rect(15, 5, view()->bounds().width() - 30, 50));
    helpTextView_->setNumberOfLines(0);
    helpTextView_->setFont(UIFontOrvane::floatingLabelFont());
    footterView_->addSubview(helpTextView_);
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize(fnd::Size(375, 562));
    }
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    // The table comes first because the form is stored on it, and the navigation bar comes before
    // the last check because that check needs the Save button. Composing the form earlier would do
    // nothing.
    configureTableView();
    configureNavigationItem();
    configureTableViewDataSourceForTransaction(editingItem_, true);
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        if (auto categories = provider->getLogic<CategoryLogic>()) {
            // The callback only raises a flag. The lines are looked up again in viewWillAppear, so
            // several category changes made while another screen is in front cost one rebuild.
            categoryLogic_ = categories;
            categories->addTarget(
                self<TransactionViewController_v2>(),
                connections().guarded([this] { needCheckDeletedCategory_ = true; }));
        }
    }
    checkSaveButtonState();
    applyTheme();
}

// Each view is tested on its own, so this can run before viewDidLoad has created them and again
// whenever the texts have to be renewed.
void TransactionViewController_v2::relabel() {
    if (headerLabel_) {
        headerLabel_->setText(editorText("OBTransactionHeaderText"));
        headerLabel_->setFont(UIFontOrvane::floatingLabelFont());
    }
    if (helpTextView_) {
        helpTextView_->setText(OVStringFormat::stringWithFormat(
            "%@ %@",
            {editorText("RepeatTransactionHelp"), editorText("RepeatTransactionSettingsHelp")}));
    }
    if (onlineBankingSettingsButton_) {
        onlineBankingSettingsButton_->setTitle(editorText("OnlineBankingTitle"),
                                               ui::ControlStates::Normal);
    }
    if (cancelButton_) {
        cancelButton_->setTitle(editorText("CancelButtonTitle"));
    }
    if (saveButton_) {
        saveButton_->setTitle(editorText("SaveButtonTitle"));
    }
}

void TransactionViewController_v2::configureTableView() {
    tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    tableView_->setAccessibilityIdentifier("editor.table");
    // The form lies on the screen's ground (the theme's background under the see-through bars),
    // not on a grouped table's own light grey, which a dark theme's texts do not read on.
    tableView_->setBackgroundColor(cg::Color::clear());
    view()->addSubview(tableView_);
    tableView_->setRowHeight(kRowHeight);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Identifiers have to be registered before the dequeue calls that follow, which would
    // otherwise have nothing to create a cell from.
    registerTableViewCellIdentifiers();
    // This cell and the picture cell are taken once and kept. The height method measures the same
    // instance that the row builder returns, and handlers attached here stay with it through
    // reloads.
    descriptionCell_ = std::dynamic_pointer_cast<TextViewCell>(
        tableView_->dequeueReusableCellWithIdentifier(kDescriptionCell));
    if (descriptionCell_) {
        descriptionCell_->setAccessibilityIdentifier(std::string("editor.") + kDescriptionCell);
        descriptionCell_->setReturnHandler(
            connections().guarded([this](const std::string& text, bool) { noteTyped(text); }));
        descriptionCell_->setEndEditingHandler(connections().guarded([this] { noteEnded(); }));
    }
    imageAttachmentCell_ = std::dynamic_pointer_cast<ImageAttachmentCell>(
        tableView_->dequeueReusableCellWithIdentifier(kImageAttachmentCell));
    if (imageAttachmentCell_) {
        imageAttachmentCell_->setAccessibilityIdentifier(std::string("editor.") +
                                                         kImageAttachmentCell);
        imageAttachmentCell_->setReturnDeleteImageHandler(connections().guarded(
            [this](const std::shared_ptr<ImageAttachment>& removed) { imageRemoved(removed); }));
    }
    // One total view serves as the split footer for the life of the table, so its button is
    // connected once here rather than each time a footer is requested.
    splitTotalView_ = std::dynamic_pointer_cast<SplitTotalView>(
        tableView_->dequeueReusableHeaderFooterViewWithIdentifier(kFooterSplitIdentifier));
    if (splitTotalView_) {
        if (auto button = splitTotalView_->splitButton()) {
            button->setAccessibilityIdentifier("editor.split");
            connections().onAction(*button, ui::ControlEvent::TouchUpInside,
                                   [this] { splitButtonClicked(); });
        }
        splitTotalView_->setItem(editingItem_);
    }
    // The table gets its data source and delegate last, so that its first requests for rows and
    // heights already find the kept cells.
    tableView_->setDataSource(self<TransactionViewController_v2>());
    tableView_->setDelegate(self<TransactionViewController_v2>());
}

void TransactionViewController_v2::registerTableViewCellIdentifiers() {
    for (const auto& [identifier, className] : cellClasses()) {
        // A class that has a layout is registered through it, and the others by class name. A
        // dequeued cell is used the same way in both cases.
        if (ui::Layouts::contains(className)) {
            tableView_->registerCellLayout(className, identifier);
        } else {
            tableView_->registerCellClassNamed(className, identifier);
        }
    }
    tableView_->registerHeaderFooterLayout(SplitTotalView::kClassName, kFooterSplitIdentifier);
}

// Gives null before the title view exists, or when its model is of another class.
std::shared_ptr<TransactionTypeSelectorViewModel> TransactionViewController_v2::titleViewModel()
    const {
    return titleView_ ? std::dynamic_pointer_cast<TransactionTypeSelectorViewModel>(
                            titleView_->viewModel())
                      : nullptr;
}

void TransactionViewController_v2::configureNavigationItem() {
    titleView_ = ui::create<TypeSelectorTitleView>(fnd::Rect(0, 0, 200, 44));
    titleView_->setAccessibilityIdentifier("editor.type");
    auto model =
        TypeSelectorViewModelFactory::createTransactionTypeSelectorViewModelWithViewDelegate(
            titleView_);
    model->setIsEdit(isEditing());
    // The picked item is first converted to a transaction type; an item without a matching type
    // changes nothing.
    model->setPickerAction(connections().guarded([this](TypeSelectorItem picked) {
        if (auto type = TypeSelectorItemToTransactionTypeConverter::convertWithItemType(picked)) {
            setTransactionType(type);
        }
    }));
    if (editingItem_ && editingItem_->transactionType()) {
        model->setTransactionType(editingItem_->transactionType());
    }
    // An imported transaction may be offered a limited choice of types. The exception is an
    // imported transfer that is not a banking transaction while isImported_ is off: it keeps the
    // full choice.
    if (editingItem_ && editingItem_->transactionClassType() == Transaction::kClassImported &&
        (isImported_ || editingItem_->transactionTypeIdentifier() != Transaction::kTransfer ||
         editingItem_->isOnlineBankingTransaction())) {
        // For a banking transaction the view model lists the allowed types; for other imports the
        // money's direction decides. An imported expense, for example, is offered expense types.
        if (editingItem_->isOnlineBankingTransaction()) {
            model->setAvailableTransactionTypeIdentifiers(
                viewModel_->availableTransactionTypeIdentifiers());
        } else {
            // isIncome_ counts only together with isImported_; otherwise the direction comes from
            // the copy alone.
            const bool income = editingItem_->isIncome() || (isImported_ && isIncome_);
            model->setFlowType(income ? FlowType::Income : FlowType::Expense);
        }
    }
    // The model must be in place before sizeToFit, because the width of the title follows its
    // text.
    titleView_->setViewModel(model);
    titleView_->sizeToFit();
    titleView_->setContentView(view());
    auto navigation = navigationItem();
    titleView_->setNavigationItem(navigation);
    navigation->setTitleView(titleView_);

    cancelButton_ = ui::BarButtonItem::itemWithTitle(editorText("CancelButtonTitle"),
                                                     ui::BarButtonItemStyle::Plain);
    cancelButton_->setAccessibilityIdentifier("editor.cancel");
    cancelButton_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { cancelButtonClicked(); }));
    saveButton_ = ui::BarButtonItem::itemWithTitle(editorText("SaveButtonTitle"),
                                                   ui::BarButtonItemStyle::Done);
    saveButton_->setAccessibilityIdentifier("editor.save");
    saveButton_->setAction(
        connections().guarded([this](ui::BarButtonItem&) { saveButtonClicked(); }));
    navigation->setLeftBarButtonItem(cancelButton_);
    navigation->setRightBarButtonItem(saveButton_);
}

// Keeps the title in step with the copy after a type change. It is resized as well, since a longer
// type name would not fit the old width.
void TransactionViewController_v2::updateNavigationItemTitle() {
    if (auto model = titleViewModel(); model && editingItem_ && editingItem_->transactionType()) {
        model->setTransactionType(editingItem_->transactionType());
        titleView_->sizeToFit();
    }
}

void TransactionViewController_v2::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    // This observer is added on each appearance and removed in viewWillDisappear, so a form
    // covered by another screen does not react to that screen's keyboard.
    if (tableView_) {
        UITableViewOVReusableCell::addKeyboardObserver(*tableView_);
    }
    // Unlike the table's observer, this one is registered once and not removed on disappearing.
    // The flag prevents a second registration, which would run keyboardDidShow twice for each
    // keyboard.
    if (!observesKeyboardDidShow_) {
        observesKeyboardDidShow_ = true;
        connections().observe(ui::kKeyboardDidShowNotification,
                              [this](const fnd::Notification&) { keyboardDidShow(); });
    }
    if (needCheckDeletedCategory_) {
        needCheckDeletedCategory_ = false;
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        auto categories = provider ? provider->getLogic<CategoryLogic>() : nullptr;
        if (categories && editingItem_) {
            // Each line gets its category again by primary key, so that it points at the current
            // object after an edit elsewhere. A line without a key, or whose key finds nothing, is
            // left without a category.
            for (const auto& line : editingItem_->splitArray()) {
                auto key = line->categoryPrimaryKey();
                line->setCategory(key && !key->empty() ? categories->getCategory(*key) : nullptr);
            }
        }
        reloadForm();
    }
    // For a pending transaction where just the category may change, the split total is blocked and
    // dimmed, which also stops its split button from adding lines.
    if (viewModel_->isDisabledSelectionExceptCategory() && editingItem_ &&
        editingItem_->isPending() && splitTotalView_) {
        splitTotalView_->setUserInteractionEnabled(false);
        splitTotalView_->setAlpha(0.5);
    }
    // The header is attached before it is measured; updateTableHeader then sizes it for the
    // current table width.
    if (item_ && item_->isPending() && tableView_) {
        tableView_->setTableHeaderView(headerView_);
        updateTableHeader();
    }
}

void TransactionViewController_v2::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Back from the currency list: the recorded amount row takes the currency and reopens entry.
    if (currencyCellIndexPath_ && selectedCurrency_) {
        if (tableView_) {
            if (auto amount = std::dynamic_pointer_cast<AmountTextFieldCell>(
                    tableView_->cellForRowAtIndexPath(*currencyCellIndexPath_))) {
                amount->setCurrentCurrency(selectedCurrency_);
                amount->textFieldButtonTap();
            }
        }
        // All three values belong to one visit to the currency list and are cleared together, so
        // the next appearance takes the normal path.
        currencyCellIndexPath_.reset();
        selectedCurrency_.reset();
        cellForSelectedCurrency_.reset();
        // Returning here skips updateViewForData, which would reload the table underneath the
        // amount entry that has just been reopened.
        return;
    }
    // When no currency was picked, the remembered row is dropped here and the form is refreshed as
    // usual.
    cellForSelectedCurrency_.reset();
    currencyCellIndexPath_.reset();
    if (titleView_) {
        titleView_->setContentView(view());
        // The bar gives the title its font once it shows; the width follows the text.
        titleView_->sizeToFit();
    }
    updateViewForData();
    // The block runs after this callback has returned, when the screen may already be gone, so it
    // holds a weak pointer and checks it first.
    auto weak = std::weak_ptr<TransactionViewController_v2>(self<TransactionViewController_v2>());
    fnd::DispatchQueue::main().async([weak] {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        // The voice screen that produced this transaction is not returned to.
        if (auto navigation = screen->navigationController()) {
            // The stack is edited as a copy and handed back without animation. Only the first
            // controller of that class is taken out, and without a match the stack is not touched.
            auto stack = navigation->viewControllers();
            auto voice = std::find_if(stack.begin(), stack.end(), [](const auto& controller) {
                return controller && controller->className() == "VoiceViewController";
            });
            if (voice != stack.end()) {
                stack.erase(voice);
                navigation->setViewControllers(stack, false);
            }
        }
        if (screen->openBalanceList_) {
            // The account row is noted before the list opens, so that the choice is tied to that
            // row.
            screen->balanceCellId_ = kAccountCell;
            screen->performSegueWithIdentifier(kBalanceSegue, screen);
        }
    });
}

// Rebuilds the form and then opens at most one amount entry: the line whose category was just
// picked comes first, and the pending request to activate the first amount is considered only
// without such a line.
void TransactionViewController_v2::updateViewForData() {
    configureTableViewDataSourceForTransaction(editingItem_, true);
    if (selectCategoryIndexPath_ && tableView_) {
        // Back from the category picker: the line it chose takes the amount entry.
        const ui::IndexPath path = *selectCategoryIndexPath_;
        selectCategoryIndexPath_.reset();
        // The path was recorded against the earlier form. The rebuilt one may have fewer sections
        // or rows, for example after split lines were removed, so it is checked before use.
        if (path.section < tableView_->numberOfSections() &&
            path.row < tableView_->numberOfRowsInSection(path.section)) {
            // The row is reloaded before the cell is fetched, so that entry opens on a cell
            // already showing the new category.
            tableView_->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
            auto line = std::dynamic_pointer_cast<CategoryAmountTableViewCell>(
                tableView_->cellForRowAtIndexPath(path));
            auto field = line ? line->textField() : nullptr;
            // On an iPad the entry opens whatever the amount is. Elsewhere it opens only for a
            // line still at zero: a line holding 25 stays closed, so picking another category does
            // not disturb an amount already typed.
            if (field && field->isEnabled() &&
                (ui::Environment::current().isPad() || line->value() == 0)) {
                line->textFieldButtonTap();
            }
        }
    } else if (needsActivateAmountField_) {
        // The request is used up here. If a category line was handled instead, the flag stays set
        // for the next call.
        needsActivateAmountField_ = false;
        if (auto cell = std::dynamic_pointer_cast<AmountTextFieldCell>(
                cellWithIdentifier(kCategoryAmountCell))) {
            cell->textFieldButtonTap();
        }
    }
    configureFooterView();
}

void TransactionViewController_v2::viewWillDisappear(bool animated) {
    BaseScreen::viewWillDisappear(animated);
    if (tableView_) {
        // On the way to the currency list the row is still in the middle of amount entry, so
        // editing is left open. Leaving for anything else ends it and closes the keyboard.
        if (!cellForSelectedCurrency_) {
            view()->endEditing(true);
        }
        UITableViewOVReusableCell::removeKeyboardObserver(*tableView_);
    }
}

// A rotation or resize changes both how the header text wraps and how much space is left below the
// rows, so both views are measured again.
void TransactionViewController_v2::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    updateTableHeader();
    configureFooterView();
}

// The label keeps 15 points on each side and 10 above and below. In a table 375 wide it gets 345;
// if the text then needs 40 points of height, the header becomes 60 high. The very large height
// given to sizeThatFits leaves the text free to wrap.
void TransactionViewController_v2::updateTableHeader() {
    if (!tableView_ || !headerView_ || !headerLabel_) {
        return;
    }
    const double width = tableView_->bounds().width() - 30;
    auto fitted = headerLabel_->sizeThatFits(fnd::Size(width, 1e6));
    headerLabel_->setFrame(fnd::Rect(15, 10, width, fitted.height));
    headerView_->setFrame(fnd::Rect(0, 0, tableView_->bounds().width(), fitted.height + 20));
}

// Stretches the footer with the online banking button over the space the rows leave free. It
// applies to a stored item whose import type is above 2. The table check also covers the button
// and the footer view, because viewDidLoad creates them before the table.
void TransactionViewController_v2::configureFooterView() {
    if (!tableView_ || !item_ || item_->importType() <= 2) {
        return;
    }
    double used = 0;
    // The heights come from this screen's own delegate methods rather than from the table, so the
    // sum reflects the form just stored even if the table has not laid it out yet.
    const int64_t sections = numberOfSectionsInTableView(*tableView_);
    for (int64_t section = 0; section < sections; ++section) {
        const int64_t rows = tableViewNumberOfRowsInSection(*tableView_, section);
        for (int64_t row = 0; row < rows; ++row) {
            used += tableViewHeightForRowAtIndexPath(*tableView_, ui::IndexPath{section, row})
                        .value_or(kRowHeight);
        }
        used += tableViewHeightForFooterInSection(*tableView_, section).value_or(0);
        if (section > 0) {
            used += tableViewHeightForHeaderInSection(*tableView_, section).value_or(0);
        }
    }
    if (viewModel_->isDisabledSelectionExceptCategory() && headerView_) {
        used += headerView_->frame().height();
    }
    // The footer is not made lower than its button plus 20 points. With a 44 point button, a 600
    // point table and 500 used, it gets 105; with 580 used the remainder would be 25, so the
    // minimum of 64 applies.
    const double buttonHeight = onlineBankingSettingsButton_->frame().height() + 20;
    const double height = std::max(tableView_->bounds().height() - used + 5, buttonHeight);
    footerView_->setFrame(fnd::Rect(0, 0, view()->bounds().width(), height));
    // The footer is assigned again after its frame changes so that the table takes account of the
    // new height.
    tableView_->setTableFooterView(footerView_);
}

void TransactionViewController_v2::applyTheme() {
    BaseScreen::applyTheme();
    if (tableView_) {
        UITableViewOVReusableCell::applyTheme(*tableView_);
    }
    if (titleView_) {
        titleView_->applyTheme();
    }
}

// MARK: form

void TransactionViewController_v2::reloadForm() {
    configureTableViewDataSourceForTransaction(editingItem_, true);
}

// Lists the rows about time for a given state. A new repeating transaction gets date, auto,
// planned and end of repetition; a registered one gets the date, plus the reconcile row if one of
// its accounts is reconciled. The two groups do not mix, because needReconcileCell refuses
// anything unregistered.
std::vector<std::string> TransactionViewController_v2::dateSectionForTransaction(
    const Transaction& transaction) const {
    std::vector<std::string> rows{kDateCell};
    if (!transaction.isRegistered() &&
        transaction.transactionClassType() != Transaction::kClassFrequent) {
        rows.push_back(kAutoCell);
        // A stored item that is detached keeps the auto row but loses the planned row and, with
        // it, the end of repetition.
        if (!item_ || !item_->isDetached()) {
            rows.push_back(kPlannedCell);
            auto rule = transaction.periodicity();
            if (rule && !rule->isOnce()) {
                rows.push_back(kEndPeriodicityCell);
            }
        }
    }
    if (needReconcileCell(transaction)) {
        rows.push_back(kReconcileCell);
    }
    return rows;
}

// Optional details get a row only once they hold a value. In a preview with no details the result
// is empty, and the caller still adds it as a section, so the main, date and detail sections keep
// the positions 0, 1 and 2.
std::vector<std::string> TransactionViewController_v2::moreSectionForTransaction(
    const Transaction& transaction) const {
    std::vector<std::string> rows;
    if (!isPreviewing()) {
        rows.push_back(kMenuCell);
    }
    if (transaction.classType()) {
        rows.push_back(kClassTypeCell);
    }
    if (transaction.payee()) {
        rows.push_back(kPayeeCell);
    }
    if (!transaction.checkNumber().empty()) {
        rows.push_back(kCheckNumberCell);
    }
    if (!transaction.description().empty()) {
        rows.push_back(kDescriptionCell);
    }
    if (transaction.imageArray() && !transaction.imageArray()->empty()) {
        rows.push_back(kImageAttachmentCell);
    }
    return rows;
}

// One reconciled account among the three is enough, so a transfer shows the row even if only its
// receiving side is reconciled.
bool TransactionViewController_v2::needReconcileCell(const Transaction& transaction) const {
    if (!transaction.isRegistered()) {
        return false;
    }
    for (const auto& account :
         {transaction.cashFlow(), transaction.secondCashFlow(), transaction.liabilities()}) {
        if (account && account->useReconcile()) {
            return true;
        }
    }
    return false;
}

// Turns the copy into sections of row identifiers and stores them on the table. A null transaction
// or an unknown kind gives an empty form.
void TransactionViewController_v2::configureTableViewDataSourceForTransaction(
    const std::shared_ptr<Transaction>& transaction, bool needReload) {
    if (!tableView_) {
        return;
    }
    // A recomposed form has no picker open.
    closeInlinePicker();
    FormCellArray form;
    // The value -1 matches no section, so kinds without split lines show no total footer.
    splitSection_ = -1;
    if (transaction) {
        const int32_t kind = transaction->transactionTypeIdentifier();
        std::vector<std::string> main;
        bool composed = true;
        switch (kind) {
            case Transaction::kExpense:
            case Transaction::kIncome: {
                main = {kAccountCell, kCategoryAmountCell};
                // The first category row is already in the list, so counting starts at 1. No lines
                // or one line give a single category row; three lines give an account row followed
                // by three category rows.
                const size_t lines = transaction->splitArray().size();
                for (size_t i = 1; i < lines; ++i) {
                    main.push_back(kCategoryAmountCell);
                }
                splitSection_ = 0;
                break;
            }
            case Transaction::kTransfer:
                main = {kAccountCellTransfer, kSecondAccountCell};
                break;
            case Transaction::kAssetIn:
            case Transaction::kAssetOut:
                main = {kAccountCell, kCategoryAmountCell, kAssetsCell, kChangeBalanceCell};
                break;
            case Transaction::kLiabilityGrows:
                main = {kAccountCell, kCategoryAmountCell, kLiabilitiesCell, kChangeBalanceCell};
                break;
            // A payment has one category row and separate rows for interest, principal and extra
            // payment, yet it carries the split total footer like an expense.
            case Transaction::kLiabilityPayment:
                main = {kAccountCell,  kCategoryCell,  kLiabilitiesCell,
                        kInterestCell, kPrincipalCell, kExtraPaymentCell};
                splitSection_ = 0;
                break;
            // Opening balances and adjustments bring two short sections of their own. They leave
            // out the menu, and show the description row even when it is empty.
            case Transaction::kOpeningBalance:
            case Transaction::kBalanceAdjustment:
                form.push_back({kAccountCellTransfer, kDateCell});
                form.push_back({kDescriptionCell});
                composed = false;
                break;
            default:
                composed = false;
                break;
        }
        if (composed) {
            form.push_back(main);
            form.push_back(dateSectionForTransaction(*transaction));
            form.push_back(moreSectionForTransaction(*transaction));
        }
        // The range test depends on the numbering of the kinds: a new kind numbered outside these
        // two ends would get neither the owner row nor the action rows.
        const bool knownKind =
            kind >= Transaction::kExpense && kind <= Transaction::kBalanceAdjustment;
        if (knownKind && SettingsEnvironment::shared() &&
            SettingsEnvironment::shared()->isCurrentProfileShared() && transaction->user(true)) {
            form.push_back({kOwnerCell});
        }
        // The actions are for a stored record the user may change: previews, opening balances,
        // banking transactions and restricted edits get none. When the section is present it
        // contains Delete, and the paid row goes before it if TransactionLogic allows it.
        if (knownKind && item_ && !isPreviewing() && kind != Transaction::kOpeningBalance &&
            !viewModel_->isDisabledSelectionExceptCategory() && !viewModel_->isEditRestricted() &&
            !transaction->isOnlineBankingTransaction()) {
            std::vector<std::string> actions;
            if (TransactionLogic::showRegisteredButton(transaction)) {
                actions.push_back(kPaidCell);
            }
            actions.push_back(kDeleteCell);
            form.push_back(actions);
        }
        // The note goes in front of the main rows and shifts them down by one. Code that needs a
        // split line must therefore count category rows, as splitIndexOf does, instead of deriving
        // it from the row number.
        if (viewModel_->plannedOnlineBankingTransactionMode() && !form.empty()) {
            form.front().insert(form.front().begin(), kInfoCell);
        }
    }
    UITableViewOVReusableCell::setCellArray(*tableView_, std::move(form));
    // Without a reload the stored form is already new while the table still shows the old rows, so
    // a caller passing false leaves the redraw to a later step.
    if (needReload && isViewLoaded()) {
        tableView_->reloadData();
        configureFooterView();
    }
}

// Gives null for a path before the first category row, and also when the copy has fewer lines than
// the form has rows, as with a blank copy whose single category row has no line behind it.
std::shared_ptr<SplitTransaction> TransactionViewController_v2::splitTransactionByIndexPath(
    const ui::IndexPath& path) const {
    if (!editingItem_) {
        return nullptr;
    }
    const int64_t index = splitIndexOf(path);
    const auto& lines = editingItem_->splitArray();
    if (index < 0 || size_t(index) >= lines.size()) {
        return nullptr;
    }
    return lines[size_t(index)];
}

// Counts the category rows up to and including the path. For the rows info, account, category,
// category, row 3 gives 1 and row 1 gives -1. A row below the last category gives that category's
// index, so the result alone does not prove that the path is a category row.
int64_t TransactionViewController_v2::splitIndexOf(const ui::IndexPath& path) const {
    const auto& form = cellArray();
    if (path.section < 0 || size_t(path.section) >= form.size()) {
        return -1;
    }
    const auto& rows = form[size_t(path.section)];
    int64_t index = -1;
    for (int64_t row = 0; row <= path.row && size_t(row) < rows.size(); ++row) {
        if (rows[size_t(row)] == kCategoryAmountCell || rows[size_t(row)] == kCategoryCell) {
            ++index;
        }
    }
    return index;
}

// MARK: table

int64_t TransactionViewController_v2::numberOfSectionsInTableView(ui::TableView&) {
    return int64_t(cellArray().size());
}

int64_t TransactionViewController_v2::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                     int64_t section) {
    const auto& form = cellArray();
    return section >= 0 && size_t(section) < form.size() ? int64_t(form[size_t(section)].size())
                                                         : 0;
}

ui::TableViewCellPtr TransactionViewController_v2::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const std::string identifier = identifierAt(path);
    // The two kept cells are returned directly. Dequeuing here could produce another instance,
    // without the handlers attached in configureTableView and different from the one the height
    // method measures.
    if (identifier == kDescriptionCell && descriptionCell_) {
        configureDescriptionCell(descriptionCell_);
        addBottomLineForCell(*descriptionCell_, path);
        return descriptionCell_;
    }
    if (identifier == kImageAttachmentCell && imageAttachmentCell_) {
        configureImageAttachmentCell(imageAttachmentCell_);
        addBottomLineForCell(*imageAttachmentCell_, path);
        return imageAttachmentCell_;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // A reused cell may still be dimmed from the row it showed before, so full opacity is restored
    // before the row is configured.
    cell->contentView()->setAlpha(1.0);
    std::string accessibility = std::string("editor.") + identifier;
    // Category rows share one identifier, so the line index is appended: the first ends in .0 and
    // the second in .1.
    if (identifier == kCategoryAmountCell) {
        accessibility += "." + std::to_string(splitIndexOf(path));
    }
    cell->setAccessibilityIdentifier(accessibility);
    if (identifier == kAccountCell || identifier == kAssetsCell || identifier == kLiabilitiesCell) {
        configureAccountCell(std::dynamic_pointer_cast<AccountItemCell>(cell), identifier);
    } else if (identifier == kAccountCellTransfer || identifier == kSecondAccountCell) {
        configureBalanceAmountCell(std::dynamic_pointer_cast<BalanceAmountTextFieldCell>(cell),
                                   identifier);
    } else if (identifier == kCategoryAmountCell) {
        configureCategoryAmountCell(std::dynamic_pointer_cast<CategoryAmountTableViewCell>(cell),
                                    path);
    } else if (identifier == kCategoryCell) {
        configureCategoryCell(cell, path);
    } else if (identifier == kInterestCell || identifier == kPrincipalCell ||
               identifier == kExtraPaymentCell) {
        configureAmountCell(std::dynamic_pointer_cast<AmountTextFieldCell>(cell), identifier);
    } else if (identifier == kInfoCell) {
        configureInfoCell(cell);
    } else if (identifier == kDateCell) {
        configureDateCell(cell);
    } else {
        configureDetailCell(cell, identifier, path);
    }
    // The separators and the pending state are applied after the row has been configured, so that
    // the configuration does not overwrite them.
    addBottomLineForCell(*cell, path);
    cell->setSeparatorInset(cg::EdgeInsets{0, kSeparatorLeft, 0, kSeparatorRight});
    configureCellForPending(*cell, path);
    return cell;
}

// Decides the lines from the form alone, without looking at a cell, so the result is the same for
// a new and a reused one.
TransactionViewController_v2::SeparatorLines TransactionViewController_v2::separatorLinesAt(
    const ui::IndexPath& path) const {
    SeparatorLines lines;
    const std::string identifier = identifierAt(path);
    if (identifier.empty()) {
        return lines;
    }
    const int32_t kind = editingItem_ ? editingItem_->transactionTypeIdentifier() : -1;
    // The top line sets the date row apart from the split total footer above it; the three kinds
    // named here are those that have that footer.
    lines.top = identifier == kEndPeriodicityCell ||
                (identifier == kDateCell &&
                 (kind == Transaction::kExpense || kind == Transaction::kIncome ||
                  kind == Transaction::kLiabilityPayment));
    // This index is within range because identifierAt has already returned a non-empty identifier
    // for the path.
    const auto& rows = cellArray()[size_t(path.section)];
    const bool last = size_t(path.row) + 1 == rows.size();
    const auto contains = [&rows](const char* id) {
        return std::find(rows.begin(), rows.end(), id) != rows.end();
    };
    // The first matching case decides, so the order matters. For date, auto and planned rows, the
    // first two get a bottom line and planned does not. When the date picker opens, the date row
    // gives up its line and the picker carries it, so the two read as one block.
    if (identifier == kDatePickerCell) {
        lines.bottom = true;
    } else if (identifier == kPlannedCell || identifier == kInfoCell || identifier == kPaidCell ||
               identifier == kDeleteCell || identifier == kMenuCell) {
        // The last row of a section normally goes without a line; amount, asset and liability rows
        // are the exception and keep theirs.
        lines.bottom = false;
    } else if (last && !(isAmountRow(identifier) || identifier == kAssetsCell ||
                         identifier == kLiabilitiesCell)) {
        lines.bottom = false;
    } else if (identifier == kDateCell && contains(kDatePickerCell)) {
        lines.bottom = false;
    } else if (identifier == kEndPeriodicityCell && contains(kEndDatePickerCell)) {
        lines.bottom = false;
    } else {
        lines.bottom = true;
    }
    return lines;
}

// The lines are subviews found again by tag, so a reused cell gets its existing line moved, shown
// or hidden instead of another one on top. A line that is not wanted and does not exist yet is not
// created.
void TransactionViewController_v2::addBottomLineForCell(ui::TableViewCell& cell,
                                                        const ui::IndexPath& path) {
    const SeparatorLines lines = separatorLinesAt(path);
    const double width = std::max(0.0, cell.bounds().width() - kSeparatorLeft - kSeparatorRight);
    const auto place = [&cell, width](int64_t tag, bool shown, bool top) {
        auto line = cell.viewWithTag(tag);
        if (!line && !shown) {
            return;
        }
        if (!line) {
            line = ui::create<ui::View>();
            line->setTag(tag);
            // The free margin lies on the opposite side, so the line stays at its own edge when
            // the cell changes height after this call.
            line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      (top ? ui::Autoresizing::FlexibleBottomMargin
                                           : ui::Autoresizing::FlexibleTopMargin));
            line->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
            cell.addSubview(line);
        }
        // The bottom line lies inside the cell: in one 44 points high it starts at 43.5.
        const double y = top ? 0 : cell.bounds().height() - 0.5;
        line->setFrame(fnd::Rect(kSeparatorLeft, y, width, 0.5));
        line->setHidden(!shown);
    };
    place(kTopLineTag, lines.top, true);
    place(kBottomLineTag, lines.bottom, false);
}

std::optional<double> TransactionViewController_v2::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    const std::string identifier = identifierAt(path);
    if (identifier == kInfoCell) {
        return ui::TableView::kAutomaticDimension;
    }
    // The height goes by the text of the identifier: any row whose identifier contains this word
    // gets the picker height, so take care when naming new rows.
    if (identifier.find("Picker") != std::string::npos) {
        return kPickerRowHeight;
    }
    // The row grows with its text but does not become lower than an ordinary row.
    if (identifier == kDescriptionCell && descriptionCell_) {
        return std::max(kRowHeight, descriptionCell_->cellHeight());
    }
    if (identifier == kImageAttachmentCell && imageAttachmentCell_) {
        // Measured with the copy's pictures, which the row may not show yet.
        configureImageAttachmentCell(imageAttachmentCell_);
        // The width is set before measuring, because the height the cell reports can depend on how
        // its contents fit the table's current width.
        imageAttachmentCell_->setFrame(
            fnd::Rect(0, 0, tableView_->bounds().width(), imageAttachmentCell_->frame().height()));
        return imageAttachmentCell_->cellHeight();
    }
    return kRowHeight;
}

std::optional<double> TransactionViewController_v2::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    // The main and date sections sit almost directly under what precedes them; later sections use
    // the table's own spacing.
    if (section == 0 || section == 1) {
        return 1.0;
    }
    return ui::TableView::kAutomaticDimension;
}

std::shared_ptr<ui::View> TransactionViewController_v2::tableViewViewForHeaderInSection(
    ui::TableView&, int64_t) {
    return nullptr;
}

void TransactionViewController_v2::tableViewWillDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                            const ui::IndexPath& path) {
    // The table sets its own inset on a row it shows; the form's rows keep theirs.
    if (identifierAt(path) != kDescriptionCell) {
        cell.setSeparatorInset(cg::EdgeInsets{0, kSeparatorLeft, 0, kSeparatorRight});
    }
}

void TransactionViewController_v2::tableViewWillDisplayHeaderView(ui::TableView&, ui::View& header,
                                                                  int64_t) {
    header.setBackgroundColor(cg::Color::clear());
}

// Both the recorded section and the current kind have to agree before the footer gets a height.
// The footer view method and configureFooterView rely on this answer, so a change here affects all
// three.
std::optional<double> TransactionViewController_v2::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t section) {
    if (section == splitSection_ && editingItem_) {
        const int32_t kind = editingItem_->transactionTypeIdentifier();
        if (kind == Transaction::kExpense || kind == Transaction::kIncome ||
            kind == Transaction::kLiabilityPayment) {
            return kSplitFooterHeight;
        }
    }
    return 0.0;
}

std::shared_ptr<ui::View> TransactionViewController_v2::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    // The height decides whether there is a view, which keeps a view from appearing in a section
    // that reserves no space for it.
    if (tableViewHeightForFooterInSection(table, section).value_or(0) <= 0 || !splitTotalView_) {
        return nullptr;
    }
    // The copy is handed over on each request, so the totals follow the current lines even if the
    // whole copy was replaced.
    splitTotalView_->setItem(editingItem_);
    return splitTotalView_;
}

// MARK: view model

void TransactionViewController_v2::editTransactionViewModelSendDiagnosticData(
    OVEditTransactionViewModel&) {
    EditorHooks::shared()->sendDiagnosticData(*this);
}

void TransactionViewController_v2::editTransactionViewModelClose(OVEditTransactionViewModel&) {
    dismiss();
}

void TransactionViewController_v2::editTransactionViewModelShowOnlineBankingActionSheet(
    const std::shared_ptr<OVAlertModel>& sheet) {
    // The sheet is anchored to the button that opened it, while the plain alert below is presented
    // without an anchor.
    UIViewControllerOVAlertModel::presentAlert(*this, sheet, onlineBankingSettingsButton_);
}

void TransactionViewController_v2::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

void TransactionViewController_v2::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void TransactionViewController_v2::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

}  // namespace orv
