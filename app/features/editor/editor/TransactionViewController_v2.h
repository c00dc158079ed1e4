#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Money.h"
#include "app/features/editor/editor/AnimatorProtocol.h"
#include "app/features/editor/editor/OVEditTransactionViewModelDelegate.h"
#include "app/features/editor/editor/OVEditTransactionViewModelUIDelegate.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class Button;
class Label;
}  // namespace ui

namespace orv {

class AccountItemCell;
class AmountTextFieldCell;
class AttachmentMenuCell;
class Balance;
class BaseGuideObject;
class BalanceAmountTextFieldCell;
class CategoryAmountTableViewCell;
class Categories;
class CategoryLogic;
class Currency;
class DatePickerCell;
class ImageAttachment;
class ImageAttachmentCell;
class OBTransaction;
class OVEditTransactionViewModel;
class SplitTotalView;
class SplitTransaction;
class TextFieldCell;
class TextViewCell;
class Transaction;
class TransactionLogic;
class TransactionType;
class TransactionTypeSelectorViewModel;
class TypeSelectorTitleView;

// The screen that adds one transaction or edits a stored one ("TransactionViewController"):
// a grouped table of rows composed from the working copy for its type, class, repetition and
// details (the form, kept on the table as row identifiers), a type selector in the bar with
// Cancel and Save, and the pay and delete rows of a stored transaction. Openers hand it presets
// before its view loads and hear the outcome through TransactionViewControllerDelegate.
//
// S is the stored transaction (`item`, none when adding), C the working copy (`editingItem`);
// every row edits C, and only Save, Delete and the view model's bank actions write, each
// through one call of the transaction logic. A write that fails leaves the editor open with C
// unchanged and says so. Controls: "editor.<row identifier>" (split line N:
// "editor.categoryAmountCell.N", its amount "editor.amount.N"), "editor.save",
// "editor.cancel", "editor.type". Main thread.
class TransactionViewController_v2 : public BaseScreen,
                                     public TransactionEditing,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public OVEditTransactionViewModelDelegate,
                                     public OVEditTransactionViewModelUIDelegate,
                                     public AnimatorProtocol,
                                     public NewSwipeTableViewCellDelegate {
public:
    static constexpr const char* kClassName = "TransactionViewController_v2";
    static constexpr int32_t kUserActionType = 1;
    static constexpr double kRowHeight = 50;
    static constexpr double kPickerRowHeight = 162;
    static constexpr double kSplitFooterHeight = 50;
    static constexpr double kSeparatorLeft = 15;
    static constexpr double kSeparatorRight = 13;

    // Row identifiers.
    static constexpr const char* kAccountCell = "accountCell";
    static constexpr const char* kAccountCellTransfer = "accountCellTransfer";
    static constexpr const char* kSecondAccountCell = "secondAccountCell";
    static constexpr const char* kCategoryAmountCell = "categoryAmountCell";
    static constexpr const char* kCategoryCell = "categoryCell";
    static constexpr const char* kAssetsCell = "assetsCell";
    static constexpr const char* kLiabilitiesCell = "liabiltiesCell";
    static constexpr const char* kChangeBalanceCell = "changeBalanceCellID";
    static constexpr const char* kInterestCell = "interestCell";
    static constexpr const char* kPrincipalCell = "principalCell";
    static constexpr const char* kExtraPaymentCell = "extraPaymentCell";
    static constexpr const char* kDateCell = "dateCell";
    static constexpr const char* kDatePickerCell = "datePickerCell";
    static constexpr const char* kAutoCell = "autoCellID";
    static constexpr const char* kPlannedCell = "plannedCell";
    static constexpr const char* kEndPeriodicityCell = "endPeriodicityCell";
    static constexpr const char* kEndDatePickerCell = "endDatePickerCell";
    static constexpr const char* kReconcileCell = "reconcileCell";
    static constexpr const char* kMenuCell = "menuCell";
    static constexpr const char* kClassTypeCell = "classTypeCell";
    static constexpr const char* kPayeeCell = "payeeCell";
    static constexpr const char* kCheckNumberCell = "checkNumberCell";
    static constexpr const char* kDescriptionCell = "descriptionCell";
    static constexpr const char* kImageAttachmentCell = "imageAttachmentCell";
    static constexpr const char* kOwnerCell = "ownerCell";
    static constexpr const char* kPaidCell = "paidCell";
    static constexpr const char* kDeleteCell = "deleteCell";
    static constexpr const char* kInfoCell = "OVInfoCell";
    static constexpr const char* kFooterSplitIdentifier = "footerSplitIdentifier";
    // Transitions to the repetition list and the repetition end screen.
    static constexpr const char* kPeriodicitySegue = "PeriodicityTransactionViewController";
    static constexpr const char* kEndPeriodicitySegue = "EndPeriodicityViewControllerSegue";
    // Transitions to the account picker, the payee and class lists, the currency list and the
    // account editor for a new account.
    static constexpr const char* kBalanceSegue = "BalanecSegueId";
    static constexpr const char* kPayeeSegue = "PayeeListViewController";
    static constexpr const char* kClassTypeSegue = "ClassTypeListViewController";
    static constexpr const char* kCurrencySegue = "CurrencyListViewController";
    static constexpr const char* kAddBalanceSegue = "BalanceViewControllerAdd";

    TransactionViewController_v2();
    ~TransactionViewController_v2() override;

    // MARK: presets

    const std::shared_ptr<Transaction>& item() const { return item_; }
    void setItem(const std::shared_ptr<Transaction>& item);
    void setItem(const fnd::ObjectPtr& transaction) override;
    const std::shared_ptr<Transaction>& editingItem() const { return editingItem_; }
    const std::shared_ptr<Transaction>& itemEditing() const { return editingItem_; }
    void setEditingItem(const std::shared_ptr<Transaction>& copy);
    void setItemEditing(const std::shared_ptr<Transaction>& copy);
    void setItemEditing(const fnd::ObjectPtr& transaction) override;
    void setOnlineTransaction(const std::shared_ptr<OBTransaction>& transaction);
    void setOnlineTransaction(const fnd::ObjectPtr& transaction) override;
    // A category, a transaction type or an account (for adding).
    void setCategoryOrTransactionType(const fnd::ObjectPtr& preset) override;
    // A date preset: a future date makes a planned transaction.
    void setCategoryOrTransactionType(fnd::Date date);
    void setTransactionType(const std::shared_ptr<TransactionType>& type);
    void setCategory(const std::shared_ptr<Categories>& category);
    void setRootViewController(std::weak_ptr<ui::ViewController> root) override;
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<TransactionViewControllerDelegate> delegate() const { return delegate_.lock(); }

    bool isEditing() const { return item_ != nullptr; }
    const std::shared_ptr<Balance>& startBalance() const { return startBalance_; }
    void setSubstituteCashFlow(std::shared_ptr<Balance> account) {
        substituteCashFlow_ = std::move(account);
    }
    void setSubstituteAsset(std::shared_ptr<Balance> account) {
        substituteAsset_ = std::move(account);
    }
    void setSubstituteLiability(std::shared_ptr<Balance> account) {
        substituteLiability_ = std::move(account);
    }
    void setIsImported(bool imported) { isImported_ = imported; }
    void setIsIncome(bool income) { isIncome_ = income; }
    void setIsRepeat(bool repeat) { isRepeat_ = repeat; }
    void setOpenBalanceList(bool open) { openBalanceList_ = open; }
    void setOpenByBalance(bool open) { openByBalance_ = open; }
    bool needsActivateAmountField() const { return needsActivateAmountField_; }
    void setNeedsActivateAmountField(bool activate) { needsActivateAmountField_ = activate; }
    bool isBalanceSelected() const { return isBalanceSelected_; }
    bool isBalanceSelectedManually() const { return isBalanceSelectedManually_; }
    bool denyAutomaticChangeSecondSum() const { return denyAutomaticChangeSecondSum_; }
    bool denyAutomaticChangeClassType() const { return denyAutomaticChangeClassType_; }

    // MARK: parts

    const std::shared_ptr<OVEditTransactionViewModel>& viewModel() const { return viewModel_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<TypeSelectorTitleView>& titleView() const { return titleView_; }
    std::shared_ptr<TransactionTypeSelectorViewModel> titleViewModel() const;
    const std::shared_ptr<ui::BarButtonItem>& saveButton() const { return saveButton_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<SplitTotalView>& splitTotalView() const { return splitTotalView_; }
    const std::shared_ptr<ui::View>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::View>& footerView() const { return footerView_; }
    // The help under the repetition rows ("RepeatTransactionHelp" and
    // "RepeatTransactionSettingsHelp"), shown by the plan rows.
    const std::shared_ptr<ui::Label>& helpTextView() const { return helpTextView_; }
    int64_t splitSection() const { return splitSection_; }
    // The form: the row identifiers of each section.
    const FormCellArray& cellArray() const;
    // A shown row of the identifier (the first, or the N-th of split lines).
    std::shared_ptr<ui::TableViewCell> cellWithIdentifier(const std::string& identifier,
                                                          size_t occurrence = 0);

    // MARK: form

    void configureTableViewDataSourceForTransaction(const std::shared_ptr<Transaction>& transaction,
                                                    bool needReload);
    std::vector<std::string> dateSectionForTransaction(const Transaction& transaction) const;
    std::vector<std::string> moreSectionForTransaction(const Transaction& transaction) const;
    bool needReconcileCell(const Transaction& transaction) const;
    // The separator lines a row draws (the cells draw their own; the table has none).
    struct SeparatorLines {
        bool top = false;
        bool bottom = false;
    };
    static constexpr int64_t kTopLineTag = 9101;
    static constexpr int64_t kBottomLineTag = 9102;
    SeparatorLines separatorLinesAt(const ui::IndexPath& path) const;
    // The split line shown in a category row.
    std::shared_ptr<SplitTransaction> splitTransactionByIndexPath(const ui::IndexPath& path) const;

    // MARK: date, plan and detail rows (TransactionEditorDetailRows.cpp)

    // Sets the copy's date. A new transaction (unless its class was chosen by hand) turns
    // planned once when dated past the end of today, and registered again when moved back.
    void changeDate(fnd::Date date);
    // Refreshes the rows after a class change: the date section anew, the cleared row, the
    // attachments row (registered with pictures only) and the menu row.
    void changeTransactionClassType();
    // Shows the cleared row under the date row (or its open picker) when the copy needs it,
    // else removes it.
    void showHideReconcileCell();
    // The menu's buttons: a note or check-number row is added empty and focused (an open
    // picker closes); payee and class open their lists.
    void descriptionButtonClicked();
    void checkNumberButtonClicked();
    void payeeButtonClicked();
    void classButtonClicked();
    void editDescription();
    void editCheckNumber();
    // Stages the picture as an attachment of the copy and shows it in the attachments row.
    void addImage(const cg::ImagePtr& image);
    // The open inline picker row, if any.
    std::optional<ui::IndexPath> pickerIndexPath() const;
    // The note and attachment rows live as long as the editor.
    const std::shared_ptr<TextViewCell>& descriptionCell() const { return descriptionCell_; }
    const std::shared_ptr<ImageAttachmentCell>& imageAttachmentCell() const {
        return imageAttachmentCell_;
    }

    // MARK: row taps, class switch, repetition hand-overs (TransactionEditorRowTaps.cpp)

    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    // The date row's badge switches the copy between registered and planned.
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<ui::TableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(
        ui::TableView& table, const ui::IndexPath& path) override;
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& path) override;
    // Whether an account row of a restricted bank transfer may change (the side that is not
    // the bank's account).
    bool isAllowSelectTransferBalanceWithCellIdentifier(const std::string& identifier) const;
    // Whether a row reacts in restricted mode.
    bool isUsableInRestrictedMode(const std::string& identifier) const;
    // The restricted look of a row about to show: dimmed and untouchable unless usable.
    void configureCellForPending(ui::TableViewCell& cell, const ui::IndexPath& path);
    // Animates from the form as it was before a recomposition to the current one.
    void animatedReloadTableView(const FormCellArray& old);
    void animatedReloadSection(int64_t section, const std::vector<std::string>& oldCells,
                               const std::vector<std::string>& newCells, bool needUpdate,
                               bool onlyUpdate);
    // Registered to planned and back; a second switch restores the class and repetition the
    // copy had before the first.
    bool swapWithClassBeforeSwitch(const std::shared_ptr<Transaction>& copy);
    void rollbackTransaction();
    void conductTransaction();
    const std::shared_ptr<Transaction>& oldEditingItem() const { return oldEditingItem_; }

    // MARK: hand-overs and answers (TransactionEditorHandOvers.cpp)

    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    // The account picker's select kind for an account row: 0 the source account, 1 assets,
    // 2 liabilities, 3 either side of a transfer, 4 anything else.
    static int32_t selectTypeForBalanceCellId(const std::string& cellId);
    // The converter's hand-over for the split line at `convertIndexPath`.
    void configureConverterSegue(ui::StoryboardSegue& segue);
    // The category picker's answer; `openedFrom` is the row recorded when it opened (none for
    // the split button).
    void categoryPicked(const std::shared_ptr<Categories>& category,
                        const std::optional<ui::IndexPath>& openedFrom);
    // A payee or class chosen in its list: stored in the copy, its row shown after the menu.
    void guideItemPicked(const std::string& rowIdentifier,
                         const std::shared_ptr<BaseGuideObject>& item);
    // The account picker's (or a new account's) answer for the row in `balanceCellId`.
    void accountPicked(const std::shared_ptr<Balance>& account, bool fromAccountEditor);
    // The currency key of an amount row: records the row and opens the currency list.
    void selectCurrencyForCell(const std::shared_ptr<AmountTextFieldCell>& cell);
    const std::string& balanceCellId() const { return balanceCellId_; }
    const std::optional<ui::IndexPath>& selectCategoryIndexPath() const {
        return selectCategoryIndexPath_;
    }
    const std::optional<ui::IndexPath>& convertIndexPath() const { return convertIndexPath_; }
    const std::shared_ptr<Currency>& selectedCurrency() const { return selectedCurrency_; }
    const std::shared_ptr<AmountTextFieldCell>& cellForSelectedCurrency() const {
        return cellForSelectedCurrency_;
    }
    // The account the account editor opens with through "BalanceViewControllerAdd".
    const std::shared_ptr<Balance>& addBalance() const { return addBalance_; }
    void setAddBalance(std::shared_ptr<Balance> account) { addBalance_ = std::move(account); }
    bool needCategoryAnimation() const { return needCategoryAnimation_; }
    bool needCheckDeletedCategory() const { return needCheckDeletedCategory_; }

    // MARK: peek, keyboard, split-line removal, save log (TransactionEditorPeeks.cpp)

    static constexpr double kNoteInsetDuration = 0.25;
    static constexpr double kNoteBottomInset = 5;
    // The save log is written from this many application loads on.
    static constexpr int64_t kSaveLogMinimumAppLoads = 16;
    // Stores the flag (the base restyles the background) and recomposes the form from the
    // stored transaction: a preview has no menu and no action rows.
    void setIsPreviewing(bool previewing);
    // The actions under a peek preview, built once: pay, the reschedule group, copy, delete
    // (or the delete group of a repeating plan); none for a new transaction or a statement line.
    std::vector<std::shared_ptr<ui::PreviewAction>> previewActionItems() override;
    void payTransaction(const std::shared_ptr<Transaction>& transaction);
    std::shared_ptr<TransactionLogic> transactionLogicForActions() const;
    // Dragging the form ends amount entry.
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    // On a tablet, while the note is being typed: the note gets a small bottom inset and
    // scrolls into view.
    void keyboardDidShow();
    // The swipe panel's delete of a split row: removes its line. In the bank's split mode the
    // first line takes over the amount, so the total stays; otherwise the total follows the
    // remaining lines.
    void deleteSplitLineAtIndexPath(const ui::IndexPath& path);
    // The split rows' swipe panels: one open at a time. A row may start to slide when it has a
    // place in the form and no other row is open (or it is the open one); otherwise the open
    // one closes instead. The row that comes to rest open is recorded, none when it closed.
    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    // The panel's delete (type 7) on a split line removes it; other buttons do nothing.
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;
    // Slides the open row closed (its row reloaded once closed) and forgets it; a row that is
    // off screen is forgotten at once.
    void hideUtilityButtonsOfSwipedCell();
    const std::optional<ui::IndexPath>& swipedCellIndexPath() const { return swipedCellIndexPath_; }
    // The debug line a save of a new transaction writes, when the profile has been loaded
    // often enough and the tab names are known.
    std::optional<std::string> saveLogText(bool wasNew);
    void flurryLogSaveTransactionEvent(bool wasNew);

    // MARK: rules

    void checkSaveButtonState();
    void updateOnlineBankingPlannedState();
    // Applies an account chosen for the row (currency rules, recomputed amounts).
    void selectBalance(const std::shared_ptr<Balance>& account, const std::string& cellId);

    // MARK: ending

    void cancelButtonClicked();
    void saveButtonClicked();
    void deleteButtonClicked(const std::shared_ptr<ui::View>& sender);
    void paidButtonClick();
    void paid();
    void splitButtonClicked();
    int32_t controllerUserActionType() const override { return kUserActionType; }

    // MARK: category flights (TransactionEditorTransitions.cpp)

    // The parts of the category row the picker's flight lands on: copies of its icon ("image")
    // and title ("title") in window coordinates; with `hidden` a split line hides its own.
    void createTransitionDataForIndexPath(const ui::IndexPath& path, bool hidden);
    // Before the flight back from the category picker: the data of the row that opened the
    // picker (the first split line when none did), hidden while a category animation waits.
    void prepareTransitionDataForToTransition() override;
    void updateTransitionDataForIndexPath(const ui::IndexPath& path);
    std::optional<TransitionData> transitionData() override { return transitionData_; }
    std::optional<TransitionData> transitionDataForCategory(
        const std::shared_ptr<Categories>& /*category*/) override {
        return std::nullopt;
    }

    // MARK: life cycle

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

    // MARK: table

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                  const ui::IndexPath& path) override;
    void tableViewWillDisplayHeaderView(ui::TableView& table, ui::View& view,
                                        int64_t section) override;

    // MARK: view model

    void editTransactionViewModelSendDiagnosticData(OVEditTransactionViewModel& model) override;
    void editTransactionViewModelClose(OVEditTransactionViewModel& model) override;
    void editTransactionViewModelShowOnlineBankingActionSheet(
        const std::shared_ptr<OVAlertModel>& sheet) override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;

protected:
    void didInit() override;
    void relabel() override;

private:
    // Form.
    void registerTableViewCellIdentifiers();
    void configureTableView();
    void configureNavigationItem();
    void updateNavigationItemTitle();
    void updateViewForData();
    void updateTableHeader();
    void configureFooterView();
    void addBottomLineForCell(ui::TableViewCell& cell, const ui::IndexPath& path);
    void reloadForm();
    std::string identifierAt(const ui::IndexPath& path) const;
    // The index of a category row among the category rows (its split line's index).
    int64_t splitIndexOf(const ui::IndexPath& path) const;

    // Presets.
    void setSubstituteCashFlowStep();
    void setSubstituteAssetStep();
    void setSubstituteLiabilityStep();
    void checkCategoryCash(const std::shared_ptr<Categories>& category);

    // Money rows.
    void configureAccountCell(const std::shared_ptr<AccountItemCell>& cell,
                              const std::string& identifier);
    void configureBalanceAmountCell(const std::shared_ptr<BalanceAmountTextFieldCell>& cell,
                                    const std::string& identifier);
    void configureCategoryAmountCell(const std::shared_ptr<CategoryAmountTableViewCell>& cell,
                                     const ui::IndexPath& path);
    void configureCategoryCell(const std::shared_ptr<ui::TableViewCell>& cell,
                               const ui::IndexPath& path);
    void configureAmountCell(const std::shared_ptr<AmountTextFieldCell>& cell,
                             const std::string& identifier);
    // The amount row's currency key opens the currency list for that row.
    void configureCurrencyKey(const std::shared_ptr<AmountTextFieldCell>& cell);
    void configureInfoCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureDateCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureDatePickerCell(const std::shared_ptr<DatePickerCell>& cell,
                                 const ui::IndexPath& path);
    void configureEndDatePickerCell(const std::shared_ptr<DatePickerCell>& cell);
    void configurePeriodicityCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureEndPeriodicityCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureAutoCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureChangeBalanceCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureReconcileCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureClassTypeCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configurePayeeCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureCheckNumberCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureDescriptionCell(const std::shared_ptr<TextViewCell>& cell);
    void configureImageAttachmentCell(const std::shared_ptr<ImageAttachmentCell>& cell);
    void configureMenuCell(const std::shared_ptr<AttachmentMenuCell>& cell);
    void configureOwnerCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configurePaidCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configureDeleteCell(const std::shared_ptr<ui::TableViewCell>& cell);
    // Dispatches a row that is neither money nor the date to its routine.
    void configureDetailCell(const std::shared_ptr<ui::TableViewCell>& cell,
                             const std::string& identifier, const ui::IndexPath& path);
    void reloadMenuCell();
    void reloadRowWithIdentifier(const std::string& identifier, ui::TableViewRowAnimation animation);
    void removeRowWithIdentifier(const std::string& identifier, ui::TableViewRowAnimation animation);
    bool hasRow(const std::string& identifier) const;
    // Adds the note or check-number row after the menu row and focuses it a moment later.
    void addTextDetailRow(const std::string& identifier);
    // Closes an open inline picker row.
    void closeInlinePicker();
    void imageRemoved(const std::shared_ptr<ImageAttachment>& attachment);
    void noteTyped(const std::string& text);
    void noteEnded();
    // A button wired once to `action` (reused rows keep their buttons).
    void wireOnce(const std::shared_ptr<ui::Button>& button, std::function<void()> action);
    // What the amount rows hand over: the keypad's result as an amount of the row's currency.
    void transferAmountTyped(const std::string& identifier, Money amount);
    void categoryAmountTyped(const std::shared_ptr<std::shared_ptr<SplitTransaction>>& slot,
                             Money amount);
    void categoryAmountEnded(const std::shared_ptr<std::shared_ptr<SplitTransaction>>& slot,
                             Money amount);
    void liabilityPartTyped(const std::string& identifier, Money amount);
    void showCategoryAmountInRow(int64_t splitIndex, Money amount);
    void updateNoCategoryAmountCellWithSum(Money sum);
    std::shared_ptr<Balance> sideAccount(int side) const;
    // A side's amount with its account's places (the default currency's without an account).
    Money sideAmount(int side) const;
    void setSideAmount(int side, Money amount);
    // `amount` in `from`'s currency converted into `to`'s, with `to`'s places (unchanged
    // without both, or in one currency); 0, an amount not known, when either currency has no
    // usable rate.
    static Money convert(Money amount, const std::shared_ptr<Balance>& from,
                         const std::shared_ptr<Balance>& to);
    // A transfer between two currencies that cannot convert (a rate of 0) with an amount sent
    // and none received: the received amount must be typed, as nothing can compute it.
    bool needsReceivedAmount() const;

    // Saving.
    std::shared_ptr<TransactionLogic> transactionLogic() const;
    // One write of the transaction logic, given the copy to store.
    using Write = std::function<bool(const std::shared_ptr<Transaction>& attempt)>;
    void save(Write write);
    void continueSaving(const Write& write);
    void directFinish(const Write& write);
    void finishSave(bool wasNew);
    void showSaveFailed();
    void askRecurringPlanQuestion();
    void deleteAnswered(bool all);
    void closeAfterDelete();

    std::shared_ptr<Transaction> item_;
    std::shared_ptr<Transaction> editingItem_;
    std::shared_ptr<Transaction> oldEditingItem_;
    std::shared_ptr<Balance> startBalance_;
    std::shared_ptr<OBTransaction> onlineTransaction_;
    std::shared_ptr<Balance> substituteCashFlow_;
    std::shared_ptr<Balance> substituteAsset_;
    std::shared_ptr<Balance> substituteLiability_;
    std::weak_ptr<TransactionViewControllerDelegate> delegate_;

    bool needsActivateAmountField_ = false;
    bool isImported_ = false;
    bool isIncome_ = false;
    bool isRepeat_ = false;
    bool openBalanceList_ = false;
    bool openByBalance_ = false;
    bool denyAutomaticChangeClassType_ = false;
    bool denyAutomaticChangeSecondSum_ = false;
    bool needCheckDeletedCategory_ = false;
    bool isBalanceSelected_ = false;
    bool isBalanceSelectedManually_ = false;
    bool needCategoryAnimation_ = false;

    int64_t splitSection_ = -1;
    std::optional<ui::IndexPath> selectCategoryIndexPath_;
    std::optional<ui::IndexPath> swipedCellIndexPath_;
    std::optional<ui::IndexPath> convertIndexPath_;
    std::optional<ui::IndexPath> currencyCellIndexPath_;
    std::shared_ptr<AmountTextFieldCell> cellForSelectedCurrency_;
    std::shared_ptr<Currency> selectedCurrency_;
    std::shared_ptr<Balance> addBalance_;
    std::optional<TransitionData> transitionData_;
    std::optional<std::vector<std::shared_ptr<ui::PreviewAction>>> previewActionItemsArray_;
    bool observesKeyboardDidShow_ = false;
    std::string balanceCellId_;
    FormCellArray emptyForm_;

    std::shared_ptr<OVEditTransactionViewModel> viewModel_;
    std::weak_ptr<CategoryLogic> categoryLogic_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<TypeSelectorTitleView> titleView_;
    std::shared_ptr<ui::BarButtonItem> saveButton_;
    std::shared_ptr<ui::BarButtonItem> cancelButton_;
    std::shared_ptr<SplitTotalView> splitTotalView_;
    std::shared_ptr<TextViewCell> descriptionCell_;
    std::shared_ptr<ImageAttachmentCell> imageAttachmentCell_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<ui::Label> headerLabel_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::Button> onlineBankingSettingsButton_;
    std::shared_ptr<ui::View> footterView_;
    std::shared_ptr<ui::Label> helpTextView_;
    std::vector<std::weak_ptr<ui::Button>> wiredButtons_;
    std::weak_ptr<AmountTextFieldCell> interestAmountCell_;
    std::weak_ptr<AmountTextFieldCell> principalAmountCell_;
    std::weak_ptr<AmountTextFieldCell> extraPaymentAmountCell_;
};

}  // namespace orv
