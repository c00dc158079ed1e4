/*
 * Runs the form that edits one ledger account, as a table under an icon-and-name header. The cells
 * are made once, when the view loads, and kept as members; reloadCellArray picks those that apply
 * to the account, and the table methods read only the resulting cellArray_. reloadCellsData copies
 * the account into the cells, while currency and icon choices wait in currency_ and imageName_. A
 * link to online banking changes which rows show and which respond. Cancel, hide, delete and
 * restore all leave through closeWithSendAction, which knows whether the editor was pushed or
 * presented.
 */
#include "app/features/accounts/editor/BalanceEditViewController.h"

#include <algorithm>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/features/lists/guides/ReferenceListPickers.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

std::string formText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// The footer's button is kept this far from the footer's edges.
constexpr double kFooterButtonMargin = 10;
constexpr double kFooterButtonHeight = 44;

// The result is null when no profile provider opens and also when it is not a DatabaseProvider, so
// callers have to check it.
std::shared_ptr<DatabaseProvider> openProvider() {
    return std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
}

// A row's title: its own title label, or the platform's text label of rows without one.
void setRowTitle(BaseTableCell& cell, const std::string& title) {
    if (auto label = cell.titleLabel()) {
        label->setText(title);
    } else if (auto label = cell.textLabel()) {
        label->setText(title);
    }
}

// Takes the first cell of this class from the layout and builds a bare one when the layout gives
// none. A bare cell may lack labels or fields, which is why code that uses them checks for null
// first.
template <typename Cell>
std::shared_ptr<Cell> makeCell(const char* layout, const char* reuseIdentifier) {
    auto cell = ui::Layouts::firstOfClass<Cell>(layout);
    if (!cell) {
        cell = ui::create<Cell>();
    }
    (void)reuseIdentifier;
    return cell;
}

}  // namespace

// Undoes the addKeyboardObserver call in viewDidLoad. The table is null when the view was never
// loaded, and then there is nothing to undo.
BalanceEditViewController::~BalanceEditViewController() {
    if (tableView_) {
        UITableViewOVReusableCell::removeKeyboardObserver(*tableView_);
    }
}

std::shared_ptr<ui::NavigationController> BalanceEditViewController::makeNavigationController() {
    return ui::create<ui::NavigationController>(ui::create<BalanceEditViewController>());
}

std::shared_ptr<BalanceEditViewController> BalanceEditViewController::me() {
    return self<BalanceEditViewController>();
}

bool BalanceEditViewController::onPad() const {
    return ui::Environment::current().isPad();
}

// Null means no account or no online link, and the whole form uses that as its test for a linked
// account. The pointer is raw, so use it at once and do not store it.
OBAccount* BalanceEditViewController::link() const {
    return balance_ ? balance_->onlineBankAccount() : nullptr;
}

// Only the screen's title follows at once. The cells keep the old account's values until
// reloadCellsData runs.
void BalanceEditViewController::setBalance(std::shared_ptr<Balance> balance) {
    balance_ = std::move(balance);
    reloadTitle();
}

void BalanceEditViewController::reloadTitle() {
    if (!balance_) {
        return;
    }
    // Indexed by balanceType, so the order must match the type numbers 0 to 3. A type outside that
    // range leaves the title as it was.
    static const char* const kTitles[] = {"BalanceTypeCashFlow", "BalanceTypeCreditCard",
                                          "BalanceTypeOtherAsset", "BalanceTypeOtherLiability"};
    int32_t kind = balance_->balanceType();
    if (kind < 0 || kind > 3) {
        return;
    }
    navigationItem()->setTitle(formText(kTitles[kind]));
}

// Strips blanks and line breaks at both ends, so " Visa " gives "Visa". A name of blanks only, a
// missing header and a missing field all give an empty string.
std::string BalanceEditViewController::trimmedName() const {
    auto header = guideEditView();
    auto field = header ? header->nameField() : nullptr;
    return field ? fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(field->text())
                 : std::string();
}

std::string BalanceEditViewController::profileKey() const {
    auto provider = openProvider();
    return provider ? provider->accountPrimaryKey() : std::string();
}

// MARK: Loading

void BalanceEditViewController::loadContent() {
    auto bounds = view()->bounds();
    // The table leaves room for the header that viewDidLoad adds above it. With a view 600 high
    // and a headerHeight_ of 100, it starts at 100 and is 500 high.
    tableView_ = ui::create<ui::TableView>(
        fnd::Rect{0, headerHeight_, bounds.width(), bounds.height() - headerHeight_},
        ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    tableView_->setAccessibilityIdentifier("accountEditor.table");
    view()->addSubview(tableView_);
    separatorView_ = ui::create<ui::View>(fnd::Rect{0, headerHeight_, bounds.width(), 0.5});
    separatorView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    view()->addSubview(separatorView_);
    // The height of 64 is the button's 44 plus a margin of 10 above and below.
    footerView_ = ui::create<ui::View>(fnd::Rect{0, 0, bounds.width(), 64});
    onlineBankingButton_ = ui::create<ui::Button>();
    onlineBankingButton_->setAccessibilityIdentifier("accountEditor.onlineBanking");
    onlineBankingButton_->setFrame(
        {15, kFooterButtonMargin, bounds.width() - 30, kFooterButtonHeight});
    // The flexible top margin keeps the button 10 above the footer's bottom edge when
    // configureFooterView stretches the footer. In a footer 200 high the button moves from 10 down
    // to 146.
    onlineBankingButton_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                              ui::Autoresizing::FlexibleTopMargin);
    footerView_->addSubview(onlineBankingButton_);
}

void BalanceEditViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    auto& links = connections();
    if (auto title = onlineBankingButton_->titleLabel()) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    onlineBankingButton_->setTintColor(UIColorOrvane::tintColor());
    links.onAction(*onlineBankingButton_, ui::ControlEvent::TouchUpInside,
                   [this] { onlineBankingButtinClicked(); });

    // Remembered before anything is edited: Cancel puts this link back, and closeWithSendAction
    // uses it to tell whether the account was linked when the editor opened.
    oldAccount_ = balance_ ? balance_->onlineAccount() : nullptr;
    // A swipe back would leave the screen without going through cancelButtonClick, so the old
    // online link would not be put back.
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    // On a tablet an editor opened without an account makes one of its own, in the profile's
    // default currency when there is a provider, and marks it new. Everything below that fills the
    // form needs an account to read from.
    if (onPad() && !balance_) {
        auto made = Balance::create();
        if (auto provider = openProvider()) {
            made->setCurrency(std::dynamic_pointer_cast<Currency>(provider->defaultCurrency()));
        }
        setBalance(made);
        isNew_ = true;
    }
    // Lets viewDidAppear focus the name once; it clears the flag the first time the screen
    // appears.
    isFirstLoad_ = true;
    if (auto provider = openProvider()) {
        balanceLogic_ = provider->getLogic<BalanceLogic>();
    }

    // The icon-and-name header across the top at its height.
    auto header = ui::Layouts::firstOfClass<GuideEditView>(GuideEditView::kClassName);
    if (header) {
        header->setFrame({0, 0, view()->bounds().width(), headerHeight_});
        header->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        view()->addSubview(header);
        if (auto field = header->nameField()) {
            field->setAccessibilityIdentifier("accountEditor.name");
        }
        header->setImageClickHandler(links.guarded([this] { openIconPicker(); }));
        // Save is enabled only while the trimmed name is not empty. saveItem_ is made further
        // down, so the handler allows for it being null. reloadCellsData calls the same handler to
        // set the button's first state.
        header->setReturnStringHandler(links.guarded([this](const std::string& name) {
            if (saveItem_) {
                saveItem_->setEnabled(
                    !fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(name).empty());
            }
        }));
        guideEditView_ = header;
    }

    cancelItem_ = ui::BarButtonItem::itemWithTitle(formText("CancelButtonTitle"),
                                                   ui::BarButtonItemStyle::Plain);
    cancelItem_->setAccessibilityIdentifier("accountEditor.cancel");
    cancelItem_->setAction(links.guarded([this](ui::BarButtonItem&) { cancelButtonClick(); }));
    saveItem_ =
        ui::BarButtonItem::itemWithTitle(formText("SaveButtonTitle"), ui::BarButtonItemStyle::Done);
    saveItem_->setAccessibilityIdentifier("accountEditor.save");
    saveItem_->setAction(links.guarded([this](ui::BarButtonItem&) { saveButtonClick(); }));
    navigationItem()->setLeftBarButtonItem(cancelItem_);
    navigationItem()->setRightBarButtonItem(saveItem_);

    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me()));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me()));
    tableView_->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    UITableViewOVReusableCell::addKeyboardObserver(*tableView_);
    // When the keyboard is hidden, the table scrolls back until its top 44 points are visible.
    UITableViewOVReusableCell::setHideKeyboardHandler(*tableView_, links.guarded([this] {
        tableView_->scrollRectToVisible({0, 0, tableView_->bounds().width(), 44}, true);
    }));

    // The order matters. reloadCellsData writes to the cells without checking that they exist, and
    // relabel, which it calls, returns at once while cancelItem_ is null, so the cells and both
    // bar buttons must be made before it.
    makeCells();
    cellArray_.clear();
    reloadCellsData();

    // A hidden account can show both buttons, so both take the larger width: with 120 and 150,
    // each becomes 150.
    if (balance_ && balance_->isHidden() && deleteCell_ && restoreCell_) {
        double width = std::max(deleteCell_->buttonWidth(), restoreCell_->buttonWidth());
        deleteCell_->setButtonWidth(width);
        restoreCell_->setButtonWidth(width);
    }
    setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    if (onPad()) {
        // Only a tablet watches the keyboard, to hand over from a text field to an amount keypad
        // and to keep the note in view.
        links.observe(ui::kKeyboardDidShowNotification,
                      [this](const fnd::Notification&) { keyboardDidShow(); });
        links.observe(ui::kKeyboardDidHideNotification,
                      [this](const fnd::Notification&) { keyBoardDidHide(); });
    }
    separatorView_->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    applyTheme();
}

// Makes every row the form may need, whether or not the account shows it now, and connects the
// handlers. reloadCellArray later chooses among these cells, so showing or hiding a row keeps its
// value and its handlers. The editor must already be owned by a shared pointer, since me() is used
// for the delegate.
void BalanceEditViewController::makeCells() {
    auto& links = connections();
    auto container = view();
    auto delegate = std::static_pointer_cast<AmountTextFieldCellDelegate>(me());

    amountCell_ = makeCell<AmountTextFieldCell>(AmountTextFieldCell::kClassName, "amountCell");
    amountCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    amountCell_->setUseCustomSelection(false);
    amountCell_->setEditDelegate(delegate);
    amountCell_->setContainerForKeyboardView(container);
    amountCell_->setAccessibilityIdentifier("accountEditor.amount");
    // Passing the cell makes the chosen currency apply to this row alone. The currency row passes
    // null instead, which changes the currency of the whole form.
    amountCell_->setSelectCurrencyHandler(links.guarded([this] { openCurrencyList(amountCell_); }));

    debtCell_ = makeCell<AmountTextFieldCell>(AmountTextFieldCell::kClassName, "debtCell");
    debtCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    debtCell_->setContainerForKeyboardView(container);
    debtCell_->setEditDelegate(delegate);
    debtCell_->setAccessibilityIdentifier("accountEditor.debt");
    debtCell_->setSelectCurrencyHandler(links.guarded([this] { openCurrencyList(debtCell_); }));

    currencyCell_ = makeCell<TitleTextCell>(TitleTextCell::kClassName, "currencyCell");
    currencyCell_->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    currencyCell_->setUseCustomSelection(true);
    currencyCell_->setAccessibilityIdentifier("accountEditor.currency");
    if (auto title = currencyCell_->titleLabel()) {
        title->setText(formText("OneCurrency"));
    }
    currencyCell_->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
    // The default currency is what the row shows until reloadCellsData puts in the account's own.
    // An account without a currency keeps showing the default.
    if (auto provider = openProvider(); provider && provider->defaultCurrency()) {
        currencyCell_->setDetailText(provider->defaultCurrency()->key());
    }
    UITableViewCellExtensions::addCenterBottomSeparator(*currencyCell_);

    descriptionCell_ = makeCell<TextViewCell>(TextViewCell::kClassName, "descriptionCell");
    descriptionCell_->setAccessibilityIdentifier("accountEditor.description");
    if (auto note = descriptionCell_->textView()) {
        note->setPlaceholder(formText("DescriptionCellTitle"));
        note->setTintColor(UIColorOrvane::tintColor());
    }
    descriptionCell_->setReturnHandler(links.guarded([this](const std::string&, bool) {
        // An update with no changes makes the table ask for its row heights again, so the note's
        // row grows with its text while the cell itself is not reloaded.
        tableView_->beginUpdates();
        tableView_->endUpdates();
        if (auto path = indexPathOfCell(*descriptionCell_)) {
            tableView_->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::None, true);
        }
    }));

    reconcileCell_ = makeCell<SwitchCell>(SwitchCell::kClassName, "reconcileCell");
    reconcileCell_->setUseCustomSelection(false);
    reconcileCell_->setAccessibilityIdentifier("accountEditor.reconcile");
    reconcileCell_->setReturnHandler(links.guarded([this](bool on) { reconcileChanged(on); }));

    defaultClearedCell_ = makeCell<SwitchCell>(SwitchCell::kClassName, "defaultClearedCel");
    defaultClearedCell_->setUseCustomSelection(false);
    defaultClearedCell_->setAccessibilityIdentifier("accountEditor.defaultCleared");
    setRowTitle(*defaultClearedCell_, formText("DefaultClearedTitle"));
    // Its value is read at Save.
    defaultClearedCell_->setReturnHandler([](bool) {});

    deleteCell_ = makeCell<ButtonCell>(ButtonCell::kClassName, "deleteCell");
    deleteCell_->setStyle(0);
    deleteCell_->setAccessibilityIdentifier("accountEditor.delete");
    if (auto button = deleteCell_->button()) {
        button->setAccessibilityIdentifier("accountEditor.delete");
    }
    deleteCell_->setButtonTap(links.guarded([this] { showDeleteSheet(); }));

    restoreCell_ = makeCell<ButtonCell>(ButtonCell::kClassName, "restoreCell");
    restoreCell_->setStyle(1);
    restoreCell_->setAccessibilityIdentifier("accountEditor.restore");
    if (auto button = restoreCell_->button()) {
        button->setAccessibilityIdentifier("accountEditor.restore");
    }
    restoreCell_->setButtonTap(links.guarded([this] { restoreBalance(); }));

    // The hook may supply its own cell for a linked account. When it gives none, or there is no
    // link, a plain title row stands in, and updateBankCell fills in its text.
    if (auto bound = link()) {
        onlineAccountCell_ = AccountsScreenHooks::shared()->onlineAccountCell(*bound);
    }
    if (!onlineAccountCell_) {
        onlineAccountCell_ = makeCell<TitleTextCell>(TitleTextCell::kClassName, "OBAccountCell");
    }
    onlineAccountCell_->setAccessibilityIdentifier("accountEditor.onlineAccount");

    bankCell_ = makeCell<TitleTextCell>(TitleTextCell::kClassName, "bankCell");
    bankCell_->setUseCustomSelection(true);
    bankCell_->setAccessibilityIdentifier("accountEditor.bank");

    duplicateTransactionsCell_ =
        makeCell<TitleTextCell>(TitleTextCell::kClassName, TitleTextCell::kClassName);
    duplicateTransactionsCell_->setAccessoryType(
        ui::TableViewCellAccessoryType::DisclosureIndicator);
    duplicateTransactionsCell_->setShowClearButton(false);
    duplicateTransactionsCell_->setAccessibilityIdentifier("accountEditor.duplicates");
}

// MARK: Filling

void BalanceEditViewController::showImageNamed(const std::string& name) {
    auto header = guideEditView();
    auto provider = openProvider();
    // Changes only the picture. Callers set imageName_ themselves, so the chosen name is kept even
    // when there is no header or provider to show it.
    if (!header || !provider) {
        return;
    }
    header->setImageNamed(name, *provider);
}

// Copies the account into the form and so overwrites whatever was typed but not saved. The
// switches are set before reloadCellArray runs, because the position of the reconcile switch
// decides whether the default-cleared row is shown.
void BalanceEditViewController::reloadCellsData() {
    if (!balance_) {
        return;
    }
    if (auto header = guideEditView()) {
        if (auto field = header->nameField()) {
            field->setText(balance_->name());
        }
        // The handler is called by hand so that Save is right from the start: off for an unnamed
        // account, on for a named one.
        if (header->returnStringHandler()) {
            header->returnStringHandler()(balance_->name());
        }
    }
    imageName_ = balance_->imageName();
    showImageNamed(imageName_);
    auto accountCurrency = balance_->currency();
    const bool card = balance_->balanceType() == Balance::kCreditCard;
    // A card uses the first row for its limit and the debt row for what is owed: limit 1000 and
    // sum 250 show as 1000 and 250. For other types the first row is the sum, and the debt row is
    // filled but left out of the table.
    amountCell_->setValue(card ? balance_->limit() : balance_->sum(), accountCurrency,
                          accountCurrency);
    debtCell_->setValue(balance_->sum(), accountCurrency, accountCurrency);
    if (auto note = descriptionCell_->textView()) {
        note->setText(balance_->description());
    }
    currency_ = accountCurrency;
    if (currency_) {
        currencyCell_->setDetailText(currency_->key());
    }
    if (auto control = reconcileCell_->switchControl()) {
        control->setOn(balance_->useReconcile());
    }
    if (auto control = defaultClearedCell_->switchControl()) {
        control->setOn(balance_->defaultCleared());
    }
    updateOnlineBankingState();
    relabel();
    reloadCellArray();
}

// Rebuilds the list of rows from the account's type, its link and the reconcile switch. Section 0
// is the form; an account that is not new may get further sections for restore and delete. An
// unlinked cash account with reconcile on gives amount, currency, bank, reconcile, default cleared
// and description, in that order.
void BalanceEditViewController::reloadCellArray() {
    if (!tableView_ || !balance_) {
        return;
    }
    cellArray_.clear();
    std::vector<std::shared_ptr<ui::TableViewCell>> form;
    form.push_back(amountCell_);
    if (balance_->balanceType() == Balance::kCreditCard) {
        form.push_back(debtCell_);
    }
    form.push_back(currencyCell_);
    if (balance_->isCashAccount()) {
        if (auto bound = link()) {
            form.push_back(onlineAccountCell_);
            auto bank = bound->bank();
            if (bank && AccountsScreenHooks::shared()->isMarkTransactionAsDuplicateSupportedForBank(
                            *bank)) {
                form.push_back(duplicateTransactionsCell_);
            }
        } else {
            form.push_back(bankCell_);
            form.push_back(reconcileCell_);
            // Reads the switch and not the account, so a change the user has not saved yet still
            // decides whether the next row shows.
            auto control = reconcileCell_->switchControl();
            if (control && control->isOn()) {
                form.push_back(defaultClearedCell_);
            }
        }
    }
    form.push_back(descriptionCell_);
    cellArray_.push_back(std::move(form));
    if (!isNew_) {
        if (balance_->isHidden()) {
            cellArray_.push_back({restoreCell_});
        }
        auto bound = link();
        // A linked account under restrictions gets no delete button; an unlinked one that is not
        // new gets it in every case.
        if (!bound || !AccountsScreenHooks::shared()->isRestrictionsApply(*bound)) {
            cellArray_.push_back({deleteCell_});
        }
    }
    // The table is reloaded before the footer is measured, and both need the finished cellArray_,
    // because the footer's height depends on the rows above it.
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
    configureFooterView();
}

// Brings the bank row in line with the present link: a fresh cell from the hook, else text in the
// plain row, or the connect prompt when there is no link. It ends by rebuilding the rows, since a
// changed link also changes which of them belong in the form.
void BalanceEditViewController::updateBankCell() {
    if (auto bound = link()) {
        auto hooks = AccountsScreenHooks::shared();
        auto fresh = hooks->onlineAccountCell(*bound);
        if (fresh) {
            onlineAccountCell_ = fresh;
            // The cell from the hook is a new one, so it needs the identifier again.
            onlineAccountCell_->setAccessibilityIdentifier("accountEditor.onlineAccount");
        } else if (auto plain = std::dynamic_pointer_cast<TitleTextCell>(onlineAccountCell_)) {
            auto bank = bound->bank();
            // An account without a name of its own falls back to displayedName. With the name
            // Savings at a bank called First, the row reads "Savings (First)".
            std::string name = bound->name().value_or("");
            if (name.empty()) {
                name = bound->displayedName();
            }
            if (auto title = plain->titleLabel()) {
                title->setText(name + " (" + (bank ? bank->name() : std::string()) + ")");
            }
        }
    } else if (bankCell_) {
        if (auto title = bankCell_->titleLabel()) {
            title->setText(formText("ConnectBankCellTitle"));
        }
        bankCell_->setShowClearButton(false);
        bankCell_->removeCustomImage();
    }
    reloadCellArray();
}

// The amount, debt and currency rows are active only while the account has no online link. This
// has to run again when the link changes, because the cells keep the last state they were given.
void BalanceEditViewController::updateOnlineBankingState() {
    const bool active = link() == nullptr;
    amountCell_->active(active);
    debtCell_->active(active);
    currencyCell_->active(active);
}

// Looks every text up again, so a later call shows the interface language in force at that time.
// Cells and buttons that may not exist yet are checked one by one, and the bank row and the
// screen's title are refreshed at the end, once there is a table and an account.
void BalanceEditViewController::relabel() {
    // The base sets the texts once before the form is made; the form sets them again.
    if (!cancelItem_) {
        return;
    }
    cancelItem_->setTitle(formText("CancelButtonTitle"));
    saveItem_->setTitle(formText("SaveButtonTitle"));
    if (auto button = restoreCell_ ? restoreCell_->button() : nullptr) {
        button->setTitle(formText("RestorePurchaseButtonTitle"), ui::ControlStates::Normal);
        button->setTintColor(cg::Color::white());
    }
    if (auto button = deleteCell_ ? deleteCell_->button() : nullptr) {
        button->setTitle(formText("DeleteShortButtonTitle"), ui::ControlStates::Normal);
        button->setTintColor(cg::Color::white());
    }
    if (reconcileCell_) {
        setRowTitle(*reconcileCell_, formText("UseReconcileTitle"));
    }
    const bool card = balance_ && balance_->balanceType() == Balance::kCreditCard;
    if (debtCell_) {
        if (auto title = debtCell_->titleLabel()) {
            title->setText(formText("CreditCardSumCellTitle"));
        }
        if (auto field = debtCell_->textField()) {
            field->setPlaceholder(formText("CreditCardSumCellTitle"));
        }
    }
    if (amountCell_) {
        // The same row carries two meanings, the limit for a card and the balance for other types.
        // This choice must agree with the value that reloadCellsData puts there.
        const std::string key = card ? "CreditCardLimitCellTitle" : "BalancePageTitle";
        if (auto title = amountCell_->titleLabel()) {
            title->setText(formText(key));
        }
        if (auto field = amountCell_->textField()) {
            field->setPlaceholder(formText(key));
        }
    }
    if (auto header = guideEditView()) {
        if (auto field = header->nameField()) {
            field->setPlaceholder(formText("GuideNameTitle"));
        }
    }
    if (onlineBankingButton_) {
        onlineBankingButton_->setTitle(formText("OnlineBankingTitle"), ui::ControlStates::Normal);
    }
    if (duplicateTransactionsCell_) {
        if (auto title = duplicateTransactionsCell_->titleLabel()) {
            title->setText(formText("DuplicateTransactionsTitle"));
        }
    }
    if (tableView_ && balance_) {
        updateBankCell();
        reloadTitle();
        tableView_->reloadData();
    }
}

// MARK: Footer and rows

std::optional<ui::IndexPath> BalanceEditViewController::indexPathOfCell(
    const ui::TableViewCell& cell) const {
    // Searches the form's own rows by identity, so a row that is scrolled out of sight is found
    // too. No result means the cell is not part of the form at present.
    for (size_t section = 0; section < cellArray_.size(); ++section) {
        const auto& rows = cellArray_[section];
        for (size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].get() == &cell) {
                return ui::IndexPath::forRow(int64_t(row), int64_t(section));
            }
        }
    }
    return std::nullopt;
}

// Shows the online banking button under the rows of a linked account, at the bottom of the screen
// when there is room. In a view 700 high, with the table at 100, rows of 400 and a bottom inset of
// 34, the footer is 166 high. With rows of 560 only 6 would be left, so it gets the least height
// of 64 and scrolls with the rows.
void BalanceEditViewController::configureFooterView() {
    if (!tableView_) {
        return;
    }
    // Removed first, so an account without a link ends up with no footer; a linked one gets it
    // back below at its new size.
    tableView_->setTableFooterView(nullptr);
    if (!link()) {
        return;
    }
    double content = 0;
    for (size_t section = 0; section < cellArray_.size(); ++section) {
        content += kSectionHeaderHeight + kSectionFooterHeight;
        for (size_t row = 0; row < cellArray_[section].size(); ++row) {
            // The dereference relies on the height method returning a number on every path, so it
            // must not start to return an empty value.
            content += *tableViewHeightForRowAtIndexPath(
                *tableView_, ui::IndexPath::forRow(int64_t(row), int64_t(section)));
        }
    }
    const double available = view()->bounds().height() - content - tableView_->frame().origin.y -
                             view()->safeAreaInsets().bottom;
    const double least = onlineBankingButton_->frame().height() + 2 * kFooterButtonMargin;
    footerView_->setFrame({0, 0, view()->bounds().width(), std::max(available, least)});
    tableView_->setTableFooterView(footerView_);
}

void BalanceEditViewController::reloadCells(
    const std::vector<std::shared_ptr<ui::TableViewCell>>& cells) {
    if (!tableView_) {
        return;
    }
    for (const auto& cell : cells) {
        // A row that is being edited is passed over, as reloading it would disturb the input.
        // Cells that are not in the form, such as the debt row of a cash account, have no path and
        // are skipped as well.
        if (!cell || cell->isFirstResponder()) {
            continue;
        }
        if (auto path = indexPathOfCell(*cell)) {
            tableView_->reloadRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::None);
        }
    }
}

int64_t BalanceEditViewController::numberOfSectionsInTableView(ui::TableView&) {
    return int64_t(cellArray_.size());
}

int64_t BalanceEditViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return section >= 0 && size_t(section) < cellArray_.size()
               ? int64_t(cellArray_[size_t(section)].size())
               : 0;
}

ui::TableViewCellPtr BalanceEditViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    // at() throws for a path outside the array, so cellArray_ and the table must be changed
    // together.
    auto cell = cellArray_.at(size_t(path.section)).at(size_t(path.row));
    if (!std::dynamic_pointer_cast<ButtonCell>(cell)) {
        UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    }
    if (cell == bankCell_) {
        auto badges = BadgeManager::sharedManager();
        bool show = badges && badges->showBadgeBanking();
        bankCell_->showBadge(show, show ? formText("NewTitle") : std::string());
    }
    return cell;
}

std::optional<double> BalanceEditViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    if (size_t(path.section) < cellArray_.size() &&
        size_t(path.row) < cellArray_[size_t(path.section)].size() &&
        cellArray_[size_t(path.section)][size_t(path.row)] == descriptionCell_) {
        // The note's row follows its text but does not become lower than an ordinary row.
        return std::max(kRowHeight, descriptionCell_->cellHeight());
    }
    return kRowHeight;
}

std::optional<double> BalanceEditViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                   int64_t) {
    return kSectionHeaderHeight;
}

std::optional<double> BalanceEditViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                                   int64_t) {
    return kSectionFooterHeight;
}

std::shared_ptr<ui::View> BalanceEditViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t) {
    // A clear view as high as the header fills the gap between sections, so the form's background
    // shows through.
    auto clear =
        ui::create<ui::View>(fnd::Rect{0, 0, table.bounds().width(), kSectionHeaderHeight});
    clear->setBackgroundColor(cg::Color::clear());
    return clear;
}

std::shared_ptr<ui::View> BalanceEditViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t) {
    auto clear =
        ui::create<ui::View>(fnd::Rect{0, 0, table.bounds().width(), kSectionFooterHeight});
    clear->setBackgroundColor(cg::Color::clear());
    return clear;
}

// Decides by comparing the cell with the members and not by row number, because the numbers shift
// with the account's type, its link and the reconcile switch. A new row that should react to taps
// needs a branch here.
void BalanceEditViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& path) {
    auto cell = cellArray_.at(size_t(path.section)).at(size_t(path.row));
    auto& links = connections();
    if (cell == bankCell_) {
        UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
            table, path, links.guarded([this] { openBankList(); }));
    } else if (cell == duplicateTransactionsCell_) {
        UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
            table, path, links.guarded([this] { openDuplicatesList(); }));
    } else if (cell == currencyCell_) {
        // A linked account keeps its currency: the tap is only deselected and the list does not
        // open.
        if (link()) {
            UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, nullptr);
            return;
        }
        // Null tells openCurrencyList that the choice is for the whole form and not for one amount
        // row.
        UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
            table, path, me(), links.guarded([this] { openCurrencyList(nullptr); }));
    } else if (cell == onlineAccountCell_) {
        auto bound = link();
        // Tapping the linked bank account offers to disconnect it, unless restrictions apply to
        // that account.
        if (bound && !AccountsScreenHooks::shared()->isRestrictionsApply(*bound)) {
            showDisconnectAlert();
        }
    } else {
        UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, nullptr);
    }
}

void BalanceEditViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (tableView_) {
        // Runs on every scroll step, so extra work added here is felt while scrolling.
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

void BalanceEditViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    auto window = view()->window();
    auto responder = window ? window->firstResponder() : nullptr;
    // While its keypad is open the amount cell itself is the first responder, so the cast picks
    // out that case; starting to drag the table closes the keypad.
    if (auto amount = std::dynamic_pointer_cast<AmountTextFieldCell>(responder)) {
        amount->resignFirstResponder();
    }
}

void BalanceEditViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    if (tableView_) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

// MARK: Currency and icon

void BalanceEditViewController::openCurrencyList(
    const std::shared_ptr<AmountTextFieldCell>& forCell) {
    // Kept until the list answers: currencySelected reads it to tell one row from the whole form,
    // and viewDidAppear clears it once the editor is back on screen.
    cellForSelectedCurrency_ = forCell;
    auto navigation = navigationController();
    if (!navigation) {
        OV_LOG_DEBUG("CRASH!!!!!");
        return;
    }
    auto list = ControllerRegistry::instantiate(kCurrencyListControllerIdentifier);
    // Nothing opens when the registered controller is missing or does not offer the picking
    // interface.
    auto picking = std::dynamic_pointer_cast<CurrencyListPicking>(list);
    if (!picking) {
        return;
    }
    picking->setReturnValueHandler(connections().guarded(
        [this](const std::shared_ptr<fnd::Object>& value) { currencySelected(value); }));
    navigation->pushViewController(list, true);
}

void BalanceEditViewController::currencySelected(const std::shared_ptr<fnd::Object>& value) {
    auto chosen = std::dynamic_pointer_cast<Currency>(value);
    if (!chosen) {
        return;
    }
    if (cellForSelectedCurrency_) {
        // Only this row's currency changes. Its base currency and currency_ stay as they were.
        cellForSelectedCurrency_->setCurrentCurrency(chosen);
        return;
    }
    applyCurrencyToAccount(chosen);
}

// A row showing the base currency follows the new one, while a row the user switched to another
// keeps it. With base USD and EUR chosen, a row in USD turns to EUR, but a row in GBP stays in GBP
// over a base of EUR. The comparison needs the old base, so it has to come before setBaseCurrency.
void BalanceEditViewController::applyCurrencyToAccount(const std::shared_ptr<Currency>& chosen) {
    for (const auto& cell : {amountCell_, debtCell_}) {
        auto base = cell->baseCurrency();
        auto current = cell->currentCurrency();
        if (base && current && base->key() == current->key()) {
            cell->setCurrentCurrency(chosen);
        }
        cell->setBaseCurrency(chosen);
    }
    // The account object is not touched here; the choice waits in currency_.
    currency_ = chosen;
    currencyCell_->setDetailText(chosen->key());
}

void BalanceEditViewController::openIconPicker() {
    auto header = guideEditView();
    if (header) {
        if (auto field = header->nameField()) {
            field->resignFirstResponder();
        }
    }
    auto navigation = navigationController();
    auto picker = ControllerRegistry::instantiate(kIconManagerControllerIdentifier);
    auto picking = std::dynamic_pointer_cast<IconManagerPicking>(picker);
    if (!navigation || !picking) {
        return;
    }
    // The picker gets a weak pointer, so it does not keep the editor alive.
    picking->setPresentViewController(std::weak_ptr<ui::ViewController>(me()));
    picking->setPickerAction(connections().guarded([this](const std::string& name) {
        // The name is kept in imageName_ and shown in the header; the account's own image name
        // does not change here.
        imageName_ = name;
        showImageNamed(name);
    }));
    navigation->pushViewController(picker, true);
}

// MARK: Reconciliation

void BalanceEditViewController::reconcileChanged(bool on) {
    // The switch can report before the form has rows, and then there is nothing to update.
    if (cellArray_.empty() || !tableView_) {
        return;
    }
    auto reconcilePath = indexPathOfCell(*reconcileCell_);
    tableView_->beginUpdates();
    if (reconcilePath) {
        tableView_->reloadRowsAtIndexPaths({*reconcilePath}, ui::TableViewRowAnimation::None);
    }
    // The section is changed as a copy and stored back before endUpdates, when the table compares
    // its row count with the inserts and deletes it was told about. Storing it later, or leaving
    // out one of the two calls, would make them disagree.
    auto form = cellArray_.front();
    auto present = std::find(form.begin(), form.end(), defaultClearedCell_);
    if (on && present == form.end() && reconcilePath) {
        // The new row goes directly under the switch. In an unlinked cash account reconcile is row
        // 3, after amount, currency and bank, so this one becomes row 4.
        form.insert(form.begin() + reconcilePath->row + 1, defaultClearedCell_);
        tableView_->insertRowsAtIndexPaths({ui::IndexPath::forRow(reconcilePath->row + 1, 0)},
                                           ui::TableViewRowAnimation::Fade);
    } else if (!on && present != form.end()) {
        // The row number is worked out before the erase, which makes the iterator invalid.
        int64_t row = int64_t(present - form.begin());
        form.erase(present);
        tableView_->deleteRowsAtIndexPaths({ui::IndexPath::forRow(row, 0)},
                                           ui::TableViewRowAnimation::Fade);
    }
    cellArray_.front() = std::move(form);
    tableView_->endUpdates();
}

// MARK: Delete, hide, restore

void BalanceEditViewController::showDeleteSheet() {
    if (!balance_) {
        return;
    }
    auto sheet = ui::AlertController::alertControllerWithTitle(
        formText("HasTransactionsWithAccount"), std::nullopt,
        ui::AlertControllerStyle::ActionSheet);
    auto& links = connections();
    sheet->addAction(ui::AlertAction::actionWithTitle(
        formText("DeleteShortButtonTitle"), ui::AlertActionStyle::Destructive,
        links.guarded([this](ui::AlertAction&) { fullDeleteDalance(); })));
    // Hide is offered only while the account is visible; for a hidden one the sheet holds just
    // Delete and Cancel.
    if (!balance_->isHidden()) {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            formText("HideMenuTitle"), ui::AlertActionStyle::Default,
            links.guarded([this](ui::AlertAction&) { hideBalance(); })));
    }
    sheet->addAction(ui::AlertAction::actionWithTitle(formText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    // On a tablet the sheet is a popover and needs something to point at: the delete button, or
    // its whole row when the row has no button.
    if (onPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            auto button = deleteCell_->button();
            popover->setSourceView(button ? std::static_pointer_cast<ui::View>(button)
                                          : std::static_pointer_cast<ui::View>(deleteCell_));
            popover->setSourceRect(button ? button->bounds() : deleteCell_->bounds());
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void BalanceEditViewController::hideBalance() {
    if (balanceLogic_ && balance_) {
        // A failure is only logged. The editor closes in either case, and as a cancel, because
        // hiding does not save what is in the form.
        if (auto status = balanceLogic_->hideObject(balance_); !status) {
            OV_LOG_ERROR("BalanceEditViewController: " + balance_->name() + " was not hidden");
        }
    }
    closeWithSendAction(false);
}

// Shows the wait view first and puts the deletion off by 0.01 seconds, so the main queue can draw
// that view before the work blocks it. The timer holds the editor weakly, so if the screen has
// gone by then nothing is deleted.
void BalanceEditViewController::fullDeleteDalance() {
    showWaitViewOfType(0);
    std::weak_ptr<BalanceEditViewController> weakSelf = me();
    fnd::DispatchQueue::main().asyncAfter(0.01, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->fullDeleteBalanceAnimation();
        }
    });
}

// Does the deletion itself on the main queue. The wait view is taken down and the editor closed
// whether or not it worked.
void BalanceEditViewController::fullDeleteBalanceAnimation() {
    if (balanceLogic_ && balance_) {
        if (auto status = balanceLogic_->fullDeleteObject(balance_); !status) {
            OV_LOG_ERROR("BalanceEditViewController: " + balance_->name() + " was not deleted");
        }
    }
    hideWaitView();
    closeWithSendAction(false);
}

void BalanceEditViewController::restoreBalance() {
    if (balanceLogic_ && balance_) {
        if (auto status = balanceLogic_->restoreObject(balance_); !status) {
            OV_LOG_ERROR("BalanceEditViewController: " + balance_->name() + " was not restored");
        }
    }
    // Unlike hide and delete, a restore closes as a completed action and not as a cancel.
    closeWithSendAction(true);
}

// MARK: Closing

void BalanceEditViewController::closeWithSendAction(bool sendAction) {
    // Reported only when the account had no link at opening and the editor closes without a
    // completed action. The source is dropped afterwards, so a second close does not report again.
    if (!oldAccount_ && !sendAction && analyticsConnectBankingDataSource_) {
        AccountsScreenHooks::shared()->completeConnectBankingAnalytics(
            analyticsConnectBankingDataSource_, 2);
        analyticsConnectBankingDataSource_.reset();
    }
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // Being the only screen of its navigation controller on a tablet means the editor was
    // presented, so the whole controller is dismissed. In other cases it was pushed and is popped.
    if (onPad() && navigation->viewControllers().size() == 1) {
        // The strong reference keeps the editor alive until the dismissal has ended and its
        // delegate has been told.
        auto keep = me();
        auto completion = [keep] {
            if (auto listener = keep->delegate()) {
                listener->viewControllerDidDismiss(*keep);
            }
        };
        if (sendAction) {
            UIViewControllerOrvane::dismissHandlingUserAction(*navigation, true, completion,
                                                              kUserActionType);
        } else {
            UIViewControllerOrvane::dismissHandlingCancelUserAction(*navigation, true, completion,
                                                                    kUserActionType);
        }
        return;
    }
    // The last argument is sendAction turned round, so a cancel passes true.
    UINavigationControllerOrvane::popViewControllerHandlingUserAction(*navigation, true,
                                                                      kUserActionType, !sendAction);
}

void BalanceEditViewController::cancelButtonClick() {
    if (balance_) {
        // The online link is put back on the account object itself. Currency and icon choices need
        // no undoing, since they are held in currency_ and imageName_ and not in the account.
        balance_->setOnlineAccount(oldAccount_);
    }
    closeWithSendAction(false);
}

// MARK: Keyboard on a tablet

bool BalanceEditViewController::canEditAmmountTextFiledOnCell(AmountTextFieldCell& cell) {
    // A phone lets the keypad open at once. On a tablet a name or note being edited comes first:
    // the request is refused, the row remembered and the text field told to resign, and
    // keyBoardDidHide opens the keypad once the keyboard has gone.
    if (!onPad()) {
        return true;
    }
    auto header = guideEditView();
    auto field = header ? header->nameField() : nullptr;
    auto note = descriptionCell_ ? descriptionCell_->textView() : nullptr;
    std::shared_ptr<ui::Responder> editing;
    if (field && field->isFirstResponder()) {
        editing = field;
    } else if (note && note->isFirstResponder()) {
        editing = note;
    }
    if (!editing) {
        return true;
    }
    // Stored before the field resigns, because the notice that the keyboard has hidden is what
    // reads it.
    editAmountCell_ = std::dynamic_pointer_cast<AmountTextFieldCell>(cell.shared_from_this());
    editing->resignFirstResponder();
    return false;
}

void BalanceEditViewController::keyBoardDidHide() {
    if (!onPad() || !editAmountCell_) {
        return;
    }
    // Without a remembered row the hiding keyboard means nothing here. With one, the keypad opens
    // 0.25 seconds later, and the weak pointer drops the request if the editor has closed
    // meanwhile.
    std::weak_ptr<BalanceEditViewController> weakSelf = me();
    fnd::DispatchQueue::main().asyncAfter(0.25, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->startEditAmount();
        }
    });
}

void BalanceEditViewController::startEditAmount() {
    if (editAmountCell_) {
        editAmountCell_->textFieldButtonTap();
    }
    // Cleared after one use, so the next time the keyboard hides the keypad does not open by
    // itself.
    editAmountCell_.reset();
}

void BalanceEditViewController::keyboardDidShow() {
    auto note = descriptionCell_ ? descriptionCell_->textView() : nullptr;
    // Only the note on a tablet needs this; for other fields the table's insets and position are
    // left alone.
    if (!onPad() || !note || !note->isFirstResponder()) {
        return;
    }
    std::weak_ptr<BalanceEditViewController> weakSelf = me();
    ui::View::animateWithDuration(0.25, [weakSelf] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        screen->tableView_->setContentInset({0, 0, 5, 0});
        screen->tableView_->setScrollIndicatorInsets({0, 0, 5, 0});
        // The note is always part of the form once rows are built, but its row number varies, so
        // it is looked up each time.
        if (auto path = screen->indexPathOfCell(*screen->descriptionCell_)) {
            screen->tableView_->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::None,
                                                       true);
        }
        screen->configureFooterView();
    });
}

// MARK: Life cycle

void BalanceEditViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The link may have changed while another screen covered the editor, so the bank row and the
    // set of rows are refreshed on each appearance.
    updateBankCell();
}

void BalanceEditViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Only a new account gets the keyboard on its name, and only the first time, so returning from
    // the currency or icon list does not move the focus there. A tablet waits for the next turn of
    // the main queue.
    if (isNew_ && isFirstLoad_) {
        auto focus = [weakSelf = std::weak_ptr<BalanceEditViewController>(me())] {
            auto screen = weakSelf.lock();
            auto header = screen ? screen->guideEditView() : nullptr;
            if (auto field = header ? header->nameField() : nullptr) {
                field->becomeFirstResponder();
            }
        };
        if (onPad()) {
            fnd::DispatchQueue::main().async(focus);
        } else {
            focus();
        }
    }
    isFirstLoad_ = false;
    // Set when the currency list was opened from an amount row. On a tablet that row's keypad
    // opens again on return, and on both devices the reference is cleared so that a later
    // appearance does not act on it.
    if (cellForSelectedCurrency_) {
        if (onPad()) {
            cellForSelectedCurrency_->textFieldButtonTap();
        }
        cellForSelectedCurrency_.reset();
    }
    tableView_->reloadData();
}

void BalanceEditViewController::viewWillDisappear(bool animated) {
    BaseScreen::viewWillDisappear(animated);
    // Rows that are still being edited are left alone by reloadCells, as is the debt row when the
    // form does not show it.
    reloadCells({amountCell_, debtCell_});
}

void BalanceEditViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    // The footer's height is worked out from the view's height and safe area, so it must follow
    // each change of layout, such as a rotation.
    configureFooterView();
}

// Sets the colours again on whatever exists at the time. Each part is checked for null, so the
// method can also run before the form is built.
void BalanceEditViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (descriptionCell_) {
        descriptionCell_->setTintColor(UIColorOrvane::tintColor());
    }
    if (amountCell_) {
        if (auto field = amountCell_->textField()) {
            field->setTintColor(UIColorOrvane::tintColor());
        }
    }
    if (tableView_) {
        UITableViewOVReusableCell::applyTheme(*tableView_);
    }
    if (auto header = guideEditView()) {
        header->applyTheme();
        // The header continues the form's background.
        header->setBackgroundColor(tableView_ && tableView_->backgroundColor()
                                       ? tableView_->backgroundColor()
                                       : std::optional<cg::Color>(cg::Color::white()));
    }
    if (currencyCell_) {
        currencyCell_->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
    }
}

}  // namespace orv
