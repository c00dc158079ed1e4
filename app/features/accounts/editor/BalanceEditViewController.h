/*
 * Declares the screen that edits one account and carries the edits to storage. The opener supplies
 * the account, whether it is new and the handlers before the screen is used; the form then keeps
 * pending values in its cells and in the icon and currency fields until Save passes them on
 * together. The bank link is the exception: it is changed on the account object itself while
 * editing, and the earlier link is kept beside it for comparison. Save therefore depends on that
 * earlier link staying untouched until it has decided what to disconnect, back up and load.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/accounts/views/AccountEditing.h"
#include "app/kit/ledger/editing/AmountTextFieldCellDelegate.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
// These types are only named here, because the header uses them through pointers and references; a
// source file that calls their members has to include their own headers.
class BarButtonItem;
class Button;
class NavigationController;
class TableViewCell;
}  // namespace ui

namespace orv {

class AmountTextFieldCell;
class Balance;
class BalanceLogic;
class ButtonCell;
class Currency;
class GuideEditView;
class OBAccount;
class OBBank;
class SwitchCell;
class TextViewCell;
class TitleTextCell;

// The account editor: a header with the account's icon and name, then a form of amount,
// credit-card debt, currency, the bank link (or the connect row and the reconciliation
// switches), notes and, for an existing account, restore and delete. Cancel and Save in the bar.
// The account's kind comes with the account; the form shows it only in the title.
//
// The form's rows live in BalanceEditViewController.cpp; what Save writes and the actions on
// the account's bank link in BalanceEditViewControllerSaving.cpp.
class BalanceEditViewController : public BaseScreen,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public AmountTextFieldCellDelegate,
                                  public AccountEditing {
public:
    // Returned by className().
    static constexpr const char* kClassName = "BalanceEditViewController";
    // The registry identifier of the navigation controller around the editor.
    static constexpr const char* kControllerIdentifier = "BalanceEditViewController";
    // prepareForSegue() has no branch for this identifier or the next; it prepares just the
    // connect and bank-list segues.
    static constexpr const char* kAddSegue = "BalanceViewControllerAdd";
    static constexpr const char* kEditSegue = "BalanceViewControllerEdit";
    // Matched in prepareForSegue(), as is the bank-list identifier. The text must equal the
    // segue's own identifier, or the destination opens without the account and the analytics
    // object.
    static constexpr const char* kConnectSegue = "OBConnectSegue";
    static constexpr const char* kBankListSegue = "BankListSegue";
    static constexpr double kRowHeight = 44;
    static constexpr double kSectionHeaderHeight = 0.5;
    static constexpr double kSectionFooterHeight = 25;
    // The value headerHeight_ starts with.
    static constexpr double kDefaultHeaderHeight = 92;
    // Reported through controllerUserActionType().
    static constexpr int32_t kUserActionType = 2;

    using Handler = std::function<void()>;
    using BalanceHandler = std::function<void(const std::shared_ptr<Balance>&)>;
    using CellArray = std::vector<std::vector<std::shared_ptr<ui::TableViewCell>>>;

    using BaseScreen::BaseScreen;
    ~BalanceEditViewController() override;

    // A navigation controller whose top screen is a new editor (the registry's factory).
    static std::shared_ptr<ui::NavigationController> makeNavigationController();

    // MARK: set by the opener

    const std::shared_ptr<Balance>& balance() const override { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) override;
    bool isNew() const { return isNew_; }
    // A new account is stored on every Save, because the check for an unchanged form applies to
    // existing accounts alone. The flag is also passed on to the storing call.
    void setIsNew(bool isNew) override { isNew_ = isNew; }
    // Runs after the screen has been told to close, and just when the bank link counts as changed.
    // An account that had no earlier link counts as changed whatever was edited.
    void setSaveHandler(Handler handler) override { saveHandler_ = std::move(handler); }
    // Runs with the account after each successful Save, before the screen closes, even if nothing
    // had to be written.
    void setSelectValueHandler(BalanceHandler handler) { selectValueHandler_ = std::move(handler); }

    // MARK: form state

    const std::shared_ptr<Currency>& currency() const { return currency_; }
    // The icon currently chosen in the form. It can differ from the account's own image name until
    // Save writes it.
    const std::string& imageName() const { return imageName_; }
    // The link that Save compares with the account's current one. Null means there was no earlier
    // link to compare with or to give up.
    const std::shared_ptr<fnd::Object>& oldAccount() const { return oldAccount_; }
    // True from the moment a Save is accepted. It returns to false if that save fails and stays
    // true if it succeeds.
    bool isStartedSaving() const { return isStartedSaving_; }
    const CellArray& cellArray() const { return cellArray_; }
    // Null once the guide view has been destroyed, since the screen holds it weakly; check the
    // result before using it.
    std::shared_ptr<GuideEditView> guideEditView() const { return guideEditView_.lock(); }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& footerView() const { return footerView_; }
    const std::shared_ptr<ui::Button>& onlineBankingSettingsButton() const {
        return onlineBankingButton_;
    }
    const std::shared_ptr<ui::BarButtonItem>& saveButton() const { return saveItem_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelButton() const { return cancelItem_; }
    // Holds the credit limit when the account is a credit card, and the account's sum for other
    // kinds.
    const std::shared_ptr<AmountTextFieldCell>& amountCell() const { return amountCell_; }
    // Read by save() for credit cards alone, where its value becomes the account's sum.
    const std::shared_ptr<AmountTextFieldCell>& debtCell() const { return debtCell_; }
    const std::shared_ptr<TitleTextCell>& currencyCell() const { return currencyCell_; }
    const std::shared_ptr<TitleTextCell>& bankCell() const { return bankCell_; }
    // Also the anchor of the unlink sheet when that sheet is shown as a popover.
    const std::shared_ptr<ui::TableViewCell>& onlineAccountCell() const {
        return onlineAccountCell_;
    }
    const std::shared_ptr<TitleTextCell>& duplicateTransactionsCell() const {
        return duplicateTransactionsCell_;
    }
    const std::shared_ptr<SwitchCell>& reconcileCell() const { return reconcileCell_; }
    const std::shared_ptr<SwitchCell>& defaultClearedCell() const { return defaultClearedCell_; }
    const std::shared_ptr<TextViewCell>& descriptionCell() const { return descriptionCell_; }
    const std::shared_ptr<ButtonCell>& restoreCell() const { return restoreCell_; }
    const std::shared_ptr<ButtonCell>& deleteCell() const { return deleteCell_; }
    const std::shared_ptr<AmountTextFieldCell>& cellForSelectedCurrency() const {
        return cellForSelectedCurrency_;
    }

    // MARK: the form (BalanceEditViewController.cpp)

    void reloadTitle();
    void reloadCellsData();
    void reloadCellArray();
    void updateBankCell();
    void updateOnlineBankingState();
    void configureFooterView();
    void reloadCells(const std::vector<std::shared_ptr<ui::TableViewCell>>& cells);
    void hideBalance();
    void fullDeleteDalance();
    void fullDeleteBalanceAnimation();
    void restoreBalance();
    void showDeleteSheet();
    // The currency list's return value: a Currency changes the row that asked, or the account's
    // currency; anything else changes nothing.
    void currencySelected(const std::shared_ptr<fnd::Object>& value);
    void openCurrencyList(const std::shared_ptr<AmountTextFieldCell>& forCell);
    void openIconPicker();
    void reconcileChanged(bool on);
    // Save passes true here after a successful write. It keeps its own reference to the screen
    // across this call because it still has a handler to run.
    void closeWithSendAction(bool sendAction);
    void cancelButtonClick();
    void keyboardDidShow();
    void keyBoardDidHide();
    void startEditAmount();
    bool canEditAmmountTextFiledOnCell(AmountTextFieldCell& cell) override;
    int32_t controllerUserActionType() const override { return kUserActionType; }

    // MARK: saving and the bank link (BalanceEditViewControllerSaving.cpp)

    void saveButtonClick();
    // Whether the account was stored, or nothing needed storing.
    bool save();
    void openBankList();
    void openDuplicatesList();
    void showDisconnectAlert();
    void onlineBankingButtinClicked();
    // Deletes the bank's existing connection first, if there is one, and then continues in
    // showReconnect(). A null bank does nothing.
    void reconnectConnectionOBBank(const std::shared_ptr<OBBank>& bank);
    void sendDiagnosticData();
    void removeFromId();
    // The message text is taken at once and the alert is presented later on the main queue, so the
    // error need not outlive the call.
    void showAlert(const fnd::Error& error);
    // Leaves the editor before starting the provider's flow, so the screen should not be expected
    // to stay on the navigation stack afterwards.
    void showReconnect(const std::shared_ptr<OBBank>& bank);
    // The change is queued on the main queue and has not happened yet when this returns.
    void showActivityStatus(bool show);
    // Set when a connect flow starts for an account without an earlier link, and null again once
    // save() has handed it to the transaction loader.
    const std::shared_ptr<fnd::Object>& analyticsConnectBankingDataSource() const {
        return analyticsConnectBankingDataSource_;
    }

    // MARK: controller

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    // MARK: table

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    std::string className() const override { return kClassName; }

protected:
    // The bar carries Cancel and Save in place of a back button.
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    // Gives a shared pointer to this screen. Asynchronous work turns it into a weak one, so a
    // pending callback does not keep a closed editor alive.
    std::shared_ptr<BalanceEditViewController> me();
    bool onPad() const;
    // A plain pointer that gives the caller no ownership, and null when there is no bank account.
    // Callers test it before use and should not store it beyond the current call.
    OBAccount* link() const;
    std::optional<ui::IndexPath> indexPathOfCell(const ui::TableViewCell& cell) const;
    void makeCells();
    void showImageNamed(const std::string& name);
    void applyCurrencyToAccount(const std::shared_ptr<Currency>& currency);
    // save() uses this one value both to detect a change and to write the name, so the two cannot
    // disagree.
    std::string trimmedName() const;
    // Names the profile for the backup and for the stored page id. Looking up and clearing that id
    // must use the same key.
    std::string profileKey() const;
    // The flag picks the destination to prepare: true for the bank list, false for the direct
    // connect screen. The analytics step is common to both.
    void startConnectAnalyticsIfNeed(ui::StoryboardSegue& segue, bool bankList);

    std::shared_ptr<Balance> balance_;
    bool isNew_ = false;
    Handler saveHandler_;
    BalanceHandler selectValueHandler_;

    // save() fails without it, as it does without an account.
    std::shared_ptr<BalanceLogic> balanceLogic_;
    // The form's currency, compared with the account's by key and not by object, so two objects
    // for the same currency count as unchanged.
    std::shared_ptr<Currency> currency_;
    std::string imageName_;
    // Typed as a general object; the saving code casts it to a bank account and treats a failed
    // cast as no link.
    std::shared_ptr<fnd::Object> oldAccount_;
    bool isFirstLoad_ = false;
    bool isStartedSaving_ = false;
    double headerHeight_ = kDefaultHeaderHeight;
    std::shared_ptr<AmountTextFieldCell> cellForSelectedCurrency_;
    std::shared_ptr<AmountTextFieldCell> editAmountCell_;
    std::weak_ptr<GuideEditView> guideEditView_;
    // Shared ownership keeps the analytics object alive between opening the connect flow and the
    // first transaction load after Save.
    std::shared_ptr<fnd::Object> analyticsConnectBankingDataSource_;

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::Button> onlineBankingButton_;
    std::shared_ptr<ui::View> separatorView_;
    std::shared_ptr<ui::BarButtonItem> saveItem_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    CellArray cellArray_;

    std::shared_ptr<AmountTextFieldCell> amountCell_;
    std::shared_ptr<AmountTextFieldCell> debtCell_;
    std::shared_ptr<TitleTextCell> currencyCell_;
    std::shared_ptr<TitleTextCell> bankCell_;
    std::shared_ptr<ui::TableViewCell> onlineAccountCell_;
    std::shared_ptr<TitleTextCell> duplicateTransactionsCell_;
    std::shared_ptr<SwitchCell> reconcileCell_;
    std::shared_ptr<SwitchCell> defaultClearedCell_;
    std::shared_ptr<TextViewCell> descriptionCell_;
    std::shared_ptr<ButtonCell> restoreCell_;
    std::shared_ptr<ButtonCell> deleteCell_;
};

}  // namespace orv
