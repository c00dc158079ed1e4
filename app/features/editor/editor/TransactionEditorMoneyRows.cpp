// The rows of the editor that carry money: account rows, the two sides of a transfer, the
// split lines, the parts of a liability payment and the planned-only notice; what an amount
// typed into them or an account chosen for them does to the working copy.

#include <algorithm>
#include <cmath>

#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/model/Money.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/features/editor/editor/CurrencyConverting.h"
#include "platform/ui/StoryboardSegue.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/views/AccountItemCell.h"
#include "app/kit/common/ItemCell.h"
#include "app/features/editor/editor/OVEditTransactionViewModel.h"
#include "app/features/editor/editor/TransactionViewController_v2.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/BalanceAmountTextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/DatePeriodicityCell.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

namespace orv {

namespace {

std::string moneyText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Null when the environment's default currency is not a Currency, so callers have to cope with a
// missing currency here as well.
std::shared_ptr<Currency> defaultCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

std::shared_ptr<Currency> currencyOf(const std::shared_ptr<Balance>& account) {
    return account ? account->currency() : nullptr;
}

// An account that is missing or has no currency gives an empty key. selectBalance compares these
// keys, so two accounts without a currency count as matching, while one with a currency and one
// without do not.
std::string currencyKey(const std::shared_ptr<Balance>& account) {
    auto currency = currencyOf(account);
    return currency ? currency->keyForCheck() : std::string();
}

// The places of amounts on the account: its currency's, the default currency's without one.
int placesOn(const std::shared_ptr<Balance>& account) {
    // The default currency steps in only when there is no account. An account that exists but has
    // no currency passes null on to placesOf.
    auto currency = account ? currencyOf(account) : defaultCurrency();
    return Money::placesOf(currency.get());
}

// Transfer sides: 2 the source, 1 the destination (the type selector's flow numbers).
constexpr int kSourceSide = 2;
constexpr int kDestinationSide = 1;

}  // namespace

// MARK: sides of a transfer

std::shared_ptr<Balance> TransactionViewController_v2::sideAccount(int side) const {
    // The regular account wins over the ob one when both are set, and null means the side is still
    // empty. Any side other than kSourceSide is read as the destination.
    if (!editingItem_) {
        return nullptr;
    }
    if (side == kSourceSide) {
        return editingItem_->cashFlow() ? editingItem_->cashFlow() : editingItem_->obCashFlow();
    }
    return editingItem_->secondCashFlow() ? editingItem_->secondCashFlow()
                                          : editingItem_->obSecondCashFlow();
}

// Reads the field that setSideAmount writes for the same side: the ob sum when the ob account
// stands alone, otherwise the regular sum, which also serves a side with no account yet. The two
// conditions are exact opposites and must change together, or an amount would be stored in one
// field and shown from the other.
Money TransactionViewController_v2::sideAmount(int side) const {
    if (!editingItem_) {
        return Money();
    }
    const int places = placesOn(sideAccount(side));
    if (side == kSourceSide) {
        return Money(editingItem_->cashFlow() || !editingItem_->obCashFlow()
                         ? editingItem_->sum()
                         : editingItem_->obSum(),
                     places);
    }
    return Money(editingItem_->secondCashFlow() || !editingItem_->obSecondCashFlow()
                     ? editingItem_->secondSum()
                     : editingItem_->obSecondSum(),
                 places);
}

// Which field is written depends on the accounts set at this moment, so a new account has to be
// put on the side before its amount. selectBalance keeps to that order.
void TransactionViewController_v2::setSideAmount(int side, Money amount) {
    if (!editingItem_) {
        return;
    }
    if (side == kSourceSide) {
        if (!editingItem_->cashFlow() && editingItem_->obCashFlow()) {
            editingItem_->setObSum(amount.value());
        } else {
            editingItem_->setSum(amount.value());
        }
        return;
    }
    if (!editingItem_->secondCashFlow() && editingItem_->obSecondCashFlow()) {
        editingItem_->setObSecondSum(amount.value());
    } else {
        editingItem_->setSecondSum(amount.value());
    }
}

// Converts at the two currencies' rates: 100 in a currency with rate 1 becomes 125 in one with
// rate 1.25. The result carries the places of the target currency, except where the amount is
// handed back untouched.
Money TransactionViewController_v2::convert(Money amount, const std::shared_ptr<Balance>& from,
                                            const std::shared_ptr<Balance>& to) {
    auto fromCurrency = currencyOf(from);
    auto toCurrency = currencyOf(to);
    // With a currency missing on either side there is nothing to convert between, so the number
    // passes through unchanged, just as it does between equal currencies.
    if (!fromCurrency || !toCurrency || fromCurrency->isEqualToCurrency(*toCurrency)) {
        return amount;
    }
    // Without a rate on either side nothing can be computed: the amount is left for the user,
    // who is asked for it at Save (a rate of 0 would otherwise store 0).
    if (!fromCurrency->hasUsableRate() || !toCurrency->hasUsableRate()) {
        return Money::of(0, toCurrency);
    }
    return Money::of(toCurrency->convertSum(amount.value(), *fromCurrency), toCurrency);
}

// Tells whether the user still has to type what arrived. It recognises the 0 that convert leaves
// when a rate is unusable: 100 sent from a currency with rate 0 gives a second sum of 0 and true
// here, and typing 3 on the destination makes it false. A transfer with no source amount yet does
// not ask.
bool TransactionViewController_v2::needsReceivedAmount() const {
    if (!editingItem_ || editingItem_->transactionTypeIdentifier() != Transaction::kTransfer) {
        return false;
    }
    auto source = currencyOf(sideAccount(kSourceSide));
    auto destination = currencyOf(sideAccount(kDestinationSide));
    if (!source || !destination || source->isEqualToCurrency(*destination) ||
        (source->hasUsableRate() && destination->hasUsableRate())) {
        return false;
    }
    return !sideAmount(kSourceSide).isZero() && sideAmount(kDestinationSide).isZero();
}

// MARK: account rows

void TransactionViewController_v2::configureAccountCell(
    const std::shared_ptr<AccountItemCell>& cell, const std::string& identifier) {
    if (!cell || !editingItem_) {
        return;
    }
    // Selection, opacity and accessory are set back to their normal state first, because a cell
    // that was dimmed by an earlier pass would otherwise stay dimmed.
    cell->setUseCustomSelection(true);
    cell->contentView()->setAlpha(1.0);
    cell->setAccessoryType(isPreviewing() ? ui::TableViewCellAccessoryType::None
                                          : ui::TableViewCellAccessoryType::DisclosureIndicator);
    if (identifier == kAccountCell) {
        cell->setPlaceholderString(moneyText("CashFlowCellName"));
        cell->setItem(editingItem_->cashFlow() ? editingItem_->cashFlow()
                                               : editingItem_->obCashFlow());
        // For an imported transaction the account is fixed: the row is dimmed and can't be
        // selected. The asset and liability rows are not locked here.
        if (isImported_) {
            cell->setUseCustomSelection(false);
            cell->contentView()->setAlpha(0.3);
            cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        }
    } else if (identifier == kAssetsCell) {
        cell->setPlaceholderString(moneyText("AssetsCellName"));
        cell->setItem(editingItem_->assets());
    } else {
        cell->setPlaceholderString(moneyText("LiabilitiesCellName"));
        cell->setItem(editingItem_->liabilities());
    }
}

// Sets up one side of a transfer, with account and amount in the same row. The locks are layered:
// a base state, then the imported side, then the restricted mode, which comes last so that nothing
// in between can reopen the row.
void TransactionViewController_v2::configureBalanceAmountCell(
    const std::shared_ptr<BalanceAmountTextFieldCell>& cell, const std::string& identifier) {
    if (!cell || !editingItem_) {
        return;
    }
    const bool restricted =
        viewModel_->isDisabledSelectionExceptCategory() || viewModel_->isEditRestricted();
    cell->setUseCustomSelection(true);
    auto field = cell->textField();
    auto overlay = cell->textFieldbutton();
    // The field and the button lying over it are switched together, since leaving one of them
    // enabled would still give a way into the amount.
    const auto enableAmount = [&field, &overlay](bool enabled) {
        if (field) {
            field->setEnabled(enabled);
        }
        if (overlay) {
            overlay->setEnabled(enabled);
        }
    };
    enableAmount(!restricted);
    const bool source = identifier == kAccountCellTransfer;
    const int side = source ? kSourceSide : kDestinationSide;
    if (overlay) {
        overlay->setAccessibilityIdentifier(std::string("editor.amount.") + identifier);
    }
    // An opening balance or a balance adjustment keeps its account, so selection is switched off,
    // while the amount stays editable unless the form is restricted.
    const int32_t kind = editingItem_->transactionTypeIdentifier();
    if (source &&
        (kind == Transaction::kOpeningBalance || kind == Transaction::kBalanceAdjustment)) {
        cell->setUseCustomSelection(false);
    }
    auto plain = source ? editingItem_->cashFlow() : editingItem_->secondCashFlow();
    auto online = source ? editingItem_->obCashFlow() : editingItem_->obSecondCashFlow();
    // Half opacity marks a side that has nothing but an ob account. The locks below replace it
    // with 0.3.
    double alpha = !plain && online ? 0.5 : 1.0;
    auto account = sideAccount(side);
    auto currency = account ? currencyOf(account) : defaultCurrency();
    // An imported transfer has one side given by the import and one the user fills in. The side
    // whose number equals the type selector's flow type is locked, and the other stays open.
    if (isImported_) {
        auto model = titleViewModel();
        if (model && int64_t(model->flowType()) == side) {
            cell->setUseCustomSelection(false);
            enableAmount(false);
            alpha = 0.3;
        }
    }
    // The places are captured by the handler below, so it reads typed numbers in the currency the
    // row had when it was configured. After an account change the row must be configured again,
    // which is why selectBalance ends by reloading the form.
    const int places = Money::placesOf(currency.get());
    cell->setReturnDoubleHandler(connections().guarded([this, identifier, places](double amount) {
        transferAmountTyped(identifier, Money(amount, places));
    }));
    cell->setPlaceholder(moneyText(source ? "CashFlowCellName" : "SecondCachFlowCellName"));
    cell->setBalance(account);
    cell->setAmountPlaceholder(moneyText(source ? "SumCellTitle" : "SecondSumCellTitle"));
    cell->setValue(sideAmount(side).value(), currency, currency);
    cell->setContainerForKeyboardView(view());
    configureCurrencyKey(cell);
    if (restricted) {
        cell->setUseCustomSelection(false);
        enableAmount(false);
        alpha = 0.3;
    }
    cell->contentView()->setAlpha(alpha);
}

// Stores an amount typed on either side and lets the destination follow the source until the user
// types a destination amount.
void TransactionViewController_v2::transferAmountTyped(const std::string& identifier,
                                                       Money amount) {
    if (!editingItem_) {
        return;
    }
    if (identifier == kSecondAccountCell) {
        // A typed destination amount pins itself, and typing 0 releases it. With rates 1 and 1.25,
        // a source of 100 gives 125. After 95 is typed on the destination, a source of 200 leaves
        // the 95 alone. After 0 is typed there, a source of 200 gives 250.
        denyAutomaticChangeSecondSum_ = !amount.isZero();
        setSideAmount(kDestinationSide, amount);
        return;
    }
    setSideAmount(kSourceSide, amount);
    if (denyAutomaticChangeSecondSum_) {
        return;
    }
    // On an imported transfer the destination follows the source only while the selector shows an
    // expense. Without a selector model it is left alone too.
    if (isImported_) {
        auto model = titleViewModel();
        if (!model || model->flowType() != FlowType::Expense) {
            return;
        }
    }
    if (editingItem_->transactionClassType() == Transaction::kClassImported) {
        return;
    }
    auto source = editingItem_->cashFlow();
    auto destination = editingItem_->secondCashFlow();
    // The sum is read back from the working copy after being stored, and it is copied across
    // unconverted while either regular account is missing.
    const Money sum(editingItem_->sum(), placesOn(source));
    editingItem_->setSecondSum(
        (source && destination ? convert(sum, source, destination) : sum).value());
    // The copy already holds the new second sum at this point. Configuring the row again brings it
    // onto the screen, and if no such row is found nothing more is needed.
    if (auto row = std::dynamic_pointer_cast<BalanceAmountTextFieldCell>(
            cellWithIdentifier(kSecondAccountCell))) {
        configureBalanceAmountCell(row, kSecondAccountCell);
    }
}

// Puts a chosen account on the working copy, depending on which row asked for it, and brings the
// other side's amount or the planned-only state in line. A null account changes nothing.
void TransactionViewController_v2::selectBalance(const std::shared_ptr<Balance>& account,
                                                 const std::string& cellId) {
    auto copy = editingItem_;
    if (!copy || !account) {
        return;
    }
    const int32_t kind = copy->transactionTypeIdentifier();
    const auto alert = [this](const char* key) {
        UIViewControllerOVAlertModel::presentAlert(
            *this, OVAlertModel::alertWithTitle(std::nullopt, moneyText(key), OVAlertModel::Alert));
    };
    if (cellId == kAccountCell || cellId == kAccountCellTransfer) {
        // The currency check comes before the account is stored, so a refused choice leaves the
        // transaction as it was. The early return also skips the reload, as nothing has changed.
        if ((kind == Transaction::kAssetIn || kind == Transaction::kAssetOut) && copy->assets() &&
            currencyKey(account) != currencyKey(copy->assets())) {
            alert("TransactionErrorAssetsCurrencyText");
            return;
        }
        if ((kind == Transaction::kLiabilityGrows || kind == Transaction::kLiabilityPayment) &&
            copy->liabilities() && currencyKey(account) != currencyKey(copy->liabilities())) {
            alert("TransactionErrorLiabilitiesCurrencyText");
            return;
        }
        copy->setCashFlowByEdit(account, item_);
        // Normally choosing a source account leaves the source amount alone. For imported and
        // online banking transactions the destination amount is taken as the given one, so the
        // source is worked out backwards from it.
        const bool followsDestination =
            isImported_ || (item_ && item_->importType() >= Transaction::kImportOnlineBanking);
        if (!denyAutomaticChangeSecondSum_ && cellId == kAccountCellTransfer &&
            followsDestination) {
            auto destination = sideAccount(kDestinationSide);
            // The destination amount is read after the new source account is stored, and
            // setSideAmount then picks the sum field that belongs to that account.
            const Money fixed = sideAmount(kDestinationSide);
            setSideAmount(kSourceSide, destination ? convert(fixed, destination, account) : fixed);
        }
    } else if (cellId == kSecondAccountCell) {
        copy->setSecondCashFlowByEdit(account, item_);
        // The destination amount is recomputed from the source: a source of 200 that stood as 250
        // at rate 1.25 becomes 200 again once an account in the source's own currency is chosen. A
        // pinned amount keeps its number even if the currency changes. Without a usable rate the
        // result is 0, which needsReceivedAmount picks up.
        if (!denyAutomaticChangeSecondSum_) {
            auto source = sideAccount(kSourceSide);
            const Money amount = sideAmount(kSourceSide);
            setSideAmount(kDestinationSide, source ? convert(amount, source, account) : amount);
        }
    } else if (cellId == kAssetsCell) {
        // The mirror of the check on the account row. It compares with the regular account, so an
        // asset can be chosen freely while none is set. A refusal keeps the old asset and still
        // goes on to the reload below.
        if (copy->cashFlow() && currencyKey(account) != currencyKey(copy->cashFlow())) {
            UIViewControllerOVAlertModel::presentAlert(
                *this, OVAlertModel::infoAlertWithTitle(
                           moneyText("TransactionErrorAssetsCurrencyText"), std::nullopt));
        } else {
            copy->setAssets(account);
        }
    } else if (cellId == kLiabilitiesCell) {
        if (copy->cashFlow() && currencyKey(account) != currencyKey(copy->cashFlow())) {
            UIViewControllerOVAlertModel::presentAlert(
                *this, OVAlertModel::infoAlertWithTitle(
                           moneyText("TransactionErrorLiabilitiesCurrencyText"), std::nullopt));
        } else {
            copy->setLiabilities(account);
        }
    }
    // This may switch the class type and the periodicity, so it runs before the reload, which then
    // builds the form from the final state.
    updateOnlineBankingPlannedState();
    reloadForm();
    configureFooterView();
}

// MARK: planned-only rule

void TransactionViewController_v2::updateOnlineBankingPlannedState() {
    // Makes a transaction planned while one of its accounts is an online banking one, and undoes
    // that when it no longer is. It leaves the transaction alone when item_ is set, when the copy
    // itself came from online banking, and for opening balances and adjustments.
    auto copy = editingItem_;
    if (!copy || item_ || copy->importType() >= Transaction::kImportOnlineBanking) {
        return;
    }
    const int32_t kind = copy->transactionTypeIdentifier();
    if (kind == Transaction::kOpeningBalance || kind == Transaction::kBalanceAdjustment) {
        return;
    }
    if (copy->fromOnlineBankingAccount()) {
        // The mode flag records that the planned class was forced here. The branch below depends
        // on it: without the flag, a planned class the user had chosen would be turned into a
        // registered one.
        viewModel_->setPlannedOnlineBankingTransactionMode(true);
        denyAutomaticChangeClassType_ = true;
        copy->setTransactionClassType(Transaction::kClassPlanned);
        // An existing periodicity is changed in place and a new one is created only if there is
        // none. Class and periodicity are both set before changeTransactionClassType runs, so that
        // it sees them together.
        auto rule = copy->periodicity() ? copy->periodicity() : Periodicity::create();
        rule->setPeriodicityType(0);
        copy->setPeriodicity(rule);
        changeTransactionClassType();
    } else if (viewModel_->plannedOnlineBankingTransactionMode()) {
        viewModel_->setPlannedOnlineBankingTransactionMode(false);
        denyAutomaticChangeClassType_ = false;
        // Leaving the mode goes to the registered class with its default periodicity, not to
        // whatever class was set before the mode began.
        copy->setTransactionClassType(Transaction::kClassRegistered);
        auto rule = copy->periodicity() ? copy->periodicity() : Periodicity::create();
        rule->setDefaultPeriodicityRegisteredTransaction();
        copy->setPeriodicity(rule);
        changeTransactionClassType();
    }
}

void TransactionViewController_v2::configureInfoCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto info = std::dynamic_pointer_cast<OVInfoCell>(cell);
    if (!info) {
        return;
    }
    const std::string names = viewModel_->onlineBankingAccountsJoinedString();
    const std::string message =
        OVStringFormat::stringWithFormat(moneyText("OnlineBankingPlannedOnlyTitle"), {names});
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color(0, 0.48, 1, 1));
    fnd::TextAttributes whole;
    whole.foregroundColor = tint.colorWithAlphaComponent(0.5).rgba();
    fnd::AttributedString attributed(message, whole);
    fnd::TextAttributes lead;
    lead.foregroundColor = tint.colorWithAlphaComponent(0.9).rgba();
    // The stronger colour starts at position 0, so it falls on the account names only if the
    // localized text begins with them. A translation that puts them elsewhere would highlight the
    // wrong words. The minimum keeps the range within the text.
    attributed.addAttributes(lead,
                             fnd::Range{0, std::min<uint64_t>(names.size(), attributed.length())});
    auto model = std::make_shared<OVInfoCellViewModel>(attributed);
    model->setInfoImageName("attention");
    info->configureWithModel(model);
}

void TransactionViewController_v2::configureCurrencyKey(
    const std::shared_ptr<AmountTextFieldCell>& cell) {
    // The handler is stored in the cell itself, so a strong pointer to the cell would form a cycle
    // and keep it alive.
    std::weak_ptr<AmountTextFieldCell> weakCell = cell;
    cell->setSelectCurrencyHandler(connections().guarded([this, weakCell] {
        if (auto row = weakCell.lock()) {
            selectCurrencyForCell(row);
        }
    }));
}

// MARK: split lines

void TransactionViewController_v2::configureCategoryAmountCell(
    const std::shared_ptr<CategoryAmountTableViewCell>& cell, const ui::IndexPath& path) {
    if (!cell || !editingItem_) {
        return;
    }
    auto copy = editingItem_;
    auto line = splitTransactionByIndexPath(path);
    // Configuring a row can change the working copy: a path without a split line gets a new line
    // with no category that takes the whole current sum. Everything below relies on a line being
    // there.
    if (!line) {
        line = copy->addCategories(nullptr);
        line->setSum(copy->sum());
        copy->calculateSumFromSplit();
    }
    const bool restricted =
        viewModel_->isDisabledSelectionExceptCategory() || viewModel_->isEditRestricted();
    // In the restricted form the amounts are locked, except in the special split mode, where lines
    // with a category can be edited. The line without a category stays locked because its amount
    // is the remainder, computed from the others.
    const bool enabled = !restricted || (viewModel_->isSpecialModeForEditingSplitTransactions() &&
                                         !viewModel_->isNoCategorySplit(line));
    if (auto field = cell->textField()) {
        field->setEnabled(enabled);
    }
    if (auto overlay = cell->textFieldbutton()) {
        overlay->setEnabled(enabled);
        overlay->setAccessibilityIdentifier("editor.amount." + std::to_string(splitIndexOf(path)));
    }
    cell->setUseCustomSelection(true);
    // The swipe panel offers the line's delete while another line would stay.
    cell->setDelegate(std::weak_ptr<NewSwipeTableViewCellDelegate>(
        std::static_pointer_cast<NewSwipeTableViewCellDelegate>(
            self<TransactionViewController_v2>())));
    // The panel is emptied first, since the same cell can be configured again and would otherwise
    // collect a second delete button. The line without a category does not get the button.
    if (auto panel = cell->rightButtonsPanel) {
        panel->removeAllButtons();
        if (copy->splitArray().size() >= 2 && !viewModel_->isNoCategorySplit(line)) {
            panel->addImageButtonWithType(ButtonsPanelButtonTypeDelete);
        }
    }
    auto account = copy->cashFlow() ? copy->cashFlow() : copy->obCashFlow();
    auto currency = account ? currencyOf(account) : defaultCurrency();
    const int places = Money::placesOf(currency.get());
    // Both handlers share this slot, so a line that categoryAmountTyped puts into it is the same
    // one categoryAmountEnded later writes to.
    auto slot = std::make_shared<std::shared_ptr<SplitTransaction>>(line);
    cell->setReturnDoubleHandler(connections().guarded([this, slot, places](double amount) {
        categoryAmountTyped(slot, Money(amount, places));
    }));
    cell->setReturnEndEditingHandler(connections().guarded([this, slot, places](double amount) {
        categoryAmountEnded(slot, Money(amount, places));
    }));
    // The row being animated is hidden while the animation is still needed. Once it is not, its
    // visibility is left as it stands, and other rows are shown.
    const bool animating = selectCategoryIndexPath_ && *selectCategoryIndexPath_ == path;
    if (!animating) {
        cell->setHiddenAllObject(false);
    } else if (needCategoryAnimation_) {
        cell->setHiddenAllObject(true);
    }
    cell->setCategory(line->category(), line->sum(), currency);
    cell->setContainerForKeyboardView(view());
    configureCurrencyKey(cell);
    // A converter is offered only once a screen answers its transition.
    if (ui::Segues::contains(CurrencyConverting::kSegue)) {
        std::weak_ptr<CategoryAmountTableViewCell> weakCell = cell;
        cell->setConverterHandler(connections().guarded([this, weakCell] {
            // The path is looked up at the moment of the tap, because lines may have been added or
            // deleted since the row was configured and a captured path could point to another
            // line.
            auto row = weakCell.lock();
            auto path = row && tableView_ ? tableView_->indexPathForCell(*row) : std::nullopt;
            if (path) {
                tableViewAccessoryButtonTappedForRowWithIndexPath(*tableView_, *path);
            }
        }));
    } else {
        cell->setConverterHandler(nullptr);
    }
}

// Runs while an amount is being typed. In the special mode the view model shares the amounts out
// between the lines and the remainder goes to the first one; otherwise the line takes the amount
// and the transaction's sum is recalculated.
void TransactionViewController_v2::categoryAmountTyped(
    const std::shared_ptr<std::shared_ptr<SplitTransaction>>& slot, Money amount) {
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    // The new line is kept in the slot, so the next keystroke changes it instead of adding
    // another.
    if (!*slot) {
        *slot = copy->addCategories(nullptr);
    }
    auto line = *slot;
    if (viewModel_->isSpecialModeForEditingSplitTransactions()) {
        // The callback writes to this local by reference, so
        // calculateSplitSumWithEditingSplitTransaction has to call it before returning and must
        // not keep it. After a refusal the remainder is not written, and the first line keeps its
        // amount.
        bool rejected = false;
        const Money rest = viewModel_->calculateSplitSumWithEditingSplitTransaction(
            line, amount, [this, &rejected](int64_t index, bool refused, Money shown) {
                showCategoryAmountInRow(index, shown);
                rejected = refused;
            });
        if (!rejected) {
            updateNoCategoryAmountCellWithSum(rest);
        }
    } else {
        line->setSum(amount.value());
        copy->calculateSumFromSplit();
    }
    if (splitTotalView_) {
        splitTotalView_->setItem(copy);
    }
}

// Runs when typing in a split line ends. In the special mode it drops a first line that has been
// used up; otherwise it stores the final amount once more.
void TransactionViewController_v2::categoryAmountEnded(
    const std::shared_ptr<std::shared_ptr<SplitTransaction>>& slot, Money amount) {
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    if (viewModel_->isSpecialModeForEditingSplitTransactions()) {
        const auto lines = copy->splitArray();
        // The typed amount matters here only for its decimal places, at which the first line is
        // compared with zero. The last remaining line is never removed, even at zero.
        if (lines.size() < 2 || !Money(lines.front()->sum(), amount.places()).isZero()) {
            return;
        }
        // The path is taken before the line is removed, while table and split array still agree.
        // The line then goes from the copy and the row from the table, so both stay the same
        // length.
        auto path =
            UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kCategoryAmountCell);
        copy->removeSplitTransaction(lines.front());
        if (path) {
            UITableViewOVReusableCell::deleteCellIdentifierAtIndexPath(
                *tableView_, path, ui::TableViewRowAnimation::Fade);
            // After the deletion the next row has moved up to this path. It is reloaded because
            // its delete button and its identifier depend on the number and position of the lines.
            // If the deleted row was the last in its section there is nothing to reload.
            if (size_t(path->row) < cellArray()[size_t(path->section)].size()) {
                tableView_->reloadRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::Fade);
            }
        }
        if (splitTotalView_) {
            splitTotalView_->setItem(copy);
        }
        return;
    }
    // Unlike typing, the end of editing does not create a line for an empty slot.
    if (*slot) {
        (*slot)->setSum(amount.value());
    }
    copy->calculateSumFromSplit();
    if (splitTotalView_) {
        splitTotalView_->setItem(copy);
    }
}

// Changes the display alone; the caller is responsible for the amount on the line. The index
// counts split lines, not table rows, and an index without a row on screen is passed over.
void TransactionViewController_v2::showCategoryAmountInRow(int64_t splitIndex, Money amount) {
    if (auto cell = std::dynamic_pointer_cast<AmountTextFieldCell>(
            cellWithIdentifier(kCategoryAmountCell, size_t(splitIndex)))) {
        cell->setValue(amount.value());
    }
}

// Writes the remainder to the first split line, which the special mode treats as the one without a
// category. Zero is stored as well, since categoryAmountEnded looks for exactly that when it drops
// the line.
void TransactionViewController_v2::updateNoCategoryAmountCellWithSum(Money sum) {
    if (!editingItem_ || editingItem_->splitArray().empty()) {
        return;
    }
    // A negative remainder is ignored; so is a sliver left by rounding.
    if (!(sum.isZero() || sum.value() > OVEditTransactionViewModel::kSplitSlack)) {
        return;
    }
    editingItem_->splitArray().front()->setSum(sum.value());
    showCategoryAmountInRow(0, sum);
}

void TransactionViewController_v2::configureCategoryCell(
    const std::shared_ptr<ui::TableViewCell>& cell, const ui::IndexPath& path) {
    auto row = std::dynamic_pointer_cast<ItemCell>(cell);
    if (!row) {
        return;
    }
    row->setUseCustomSelection(true);
    row->setPlaceholderString(moneyText("NoCategoryBudget"));
    // In contrast to the amount row, a missing line is not created here, and the placeholder is
    // shown instead.
    auto line = splitTransactionByIndexPath(path);
    auto category = line ? line->category() : nullptr;
    row->setItem(category ? ItemCell::Item(std::static_pointer_cast<BaseGuideObject>(category))
                          : ItemCell::Item());
}

// MARK: liability payment parts

void TransactionViewController_v2::configureAmountCell(
    const std::shared_ptr<AmountTextFieldCell>& cell, const std::string& identifier) {
    // Fills one of the three parts of a liability payment; an identifier other than interest or
    // principal means the extra payment. Each cell is remembered in its own member so that
    // liabilityPartTyped can refresh the other parts when one changes.
    if (!cell || !editingItem_) {
        return;
    }
    auto copy = editingItem_;
    double value = 0;
    std::string title;
    if (identifier == kInterestCell) {
        interestAmountCell_ = cell;
        value = copy->interest();
        title = moneyText("InterestTitle");
    } else if (identifier == kPrincipalCell) {
        principalAmountCell_ = cell;
        value = copy->principal();
        title = moneyText("PrincipalTitle");
    } else {
        extraPaymentAmountCell_ = cell;
        value = copy->extraPayment();
        title = moneyText("ExtraPaymentTitle");
    }
    cell->setPlaceholder(title);
    if (auto label = cell->titleLabel()) {
        label->setText(title);
    }
    if (auto overlay = cell->textFieldbutton()) {
        overlay->setAccessibilityIdentifier("editor.amount." + identifier);
    }
    std::shared_ptr<Currency> currency;
    // Takes the first account that actually has a currency, in this order. An account without one
    // does not end the search, and the default currency is used when none has any.
    for (const auto& account : {copy->cashFlow(), copy->obCashFlow(), copy->liabilities()}) {
        if (account && (currency = currencyOf(account))) {
            break;
        }
    }
    if (!currency) {
        currency = defaultCurrency();
    }
    cell->setValue(value, currency, currency);
    cell->setContainerForKeyboardView(view());
    configureCurrencyKey(cell);
    const int places = Money::placesOf(currency.get());
    cell->setReturnDoubleHandler(connections().guarded([this, identifier, places](double amount) {
        liabilityPartTyped(identifier, Money(amount, places));
    }));
}

// Stores a typed part. For an online banking payment the total is fixed, so the other parts give
// way to keep the three adding up to it; for other payments just this part changes and the sum is
// recalculated.
void TransactionViewController_v2::liabilityPartTyped(const std::string& identifier,
                                                      Money amount) {
    // The parts are worked out on the bare doubles the record holds.
    double x = amount.value();
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    const auto show = [](const std::weak_ptr<AmountTextFieldCell>& weak, double value) {
        if (auto cell = weak.lock()) {
            cell->setValue(value);
        }
    };
    if (item_ && copy->isOnlineBankingTransaction()) {
        // The total comes from item_ and not from the copy, because the copy's sum is recalculated
        // at the end of every edit and could drift away from the fixed amount.
        const double total = item_->sum();
        if (identifier == kInterestCell || identifier == kExtraPaymentCell) {
            const bool interest = identifier == kInterestCell;
            const double other = interest ? copy->extraPayment() : copy->interest();
            // With a total of 100 and an extra payment of 30, typing 120 as interest is cut to 100
            // and clears the other two parts. The capped value is shown in the typed row as well,
            // since that row still holds the 120.
            if (x > total) {
                x = total;
                copy->setPrincipal(0);
                if (interest) {
                    copy->setExtraPayment(0);
                } else {
                    copy->setInterest(0);
                }
                show(interest ? interestAmountCell_ : extraPaymentAmountCell_, x);
            } else {
                // The principal absorbs the change first. With a total of 100 and an extra payment
                // of 30, interest of 20 leaves a principal of 50. Interest of 80 would leave -10,
                // so the principal becomes 0 and the extra payment shrinks to 20.
                const double rest = total - (other + x);
                if (rest >= 0 && rest <= total - other) {
                    copy->setPrincipal(rest);
                } else {
                    copy->setPrincipal(0);
                    if (interest) {
                        copy->setExtraPayment(total - x);
                    } else {
                        copy->setInterest(total - x);
                    }
                }
            }
            show(principalAmountCell_, copy->principal());
            show(interest ? extraPaymentAmountCell_ : interestAmountCell_,
                 interest ? copy->extraPayment() : copy->interest());
        } else {
            const double interest = copy->interest();
            if (x > total) {
                x = total;
                copy->setInterest(0);
                copy->setExtraPayment(0);
                show(principalAmountCell_, x);
            } else {
                // When the principal is typed, the extra payment gives way first and then the
                // interest. With a total of 100 and interest of 30, a principal of 50 leaves an
                // extra payment of 20, while a principal of 90 leaves none and cuts the interest
                // to 10.
                const double rest = total - (interest + x);
                if (rest >= 0) {
                    copy->setExtraPayment(rest);
                } else {
                    copy->setExtraPayment(0);
                    copy->setInterest(total - x);
                }
            }
            show(interestAmountCell_, copy->interest());
            show(extraPaymentAmountCell_, copy->extraPayment());
        }
    }
    // The typed part is stored last, so that the capped x is what lands in the copy. The sum is
    // recalculated after that, once all three parts are final.
    if (identifier == kInterestCell) {
        copy->setInterest(x);
    } else if (identifier == kPrincipalCell) {
        copy->setPrincipal(x);
    } else {
        copy->setExtraPayment(x);
    }
    if (splitTotalView_) {
        splitTotalView_->setItem(copy);
    }
    copy->calculateSumFromSplit();
    if (splitTotalView_) {
        splitTotalView_->setItem(copy);
    }
}

}  // namespace orv
