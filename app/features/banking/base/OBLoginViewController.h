#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
class Label;
class View;
}  // namespace ui

namespace orv {

namespace banking {
class OBBank;
}
class Balance;
class ButtonCell;
class TextFieldCell;

// The base screen of a bank login: a form of ready rows (text fields and one login button) under
// an optional header, titled with the bank's name. Its bar keeps a left item it was given as the
// first screen of its stack, else gets a close button ("oblogin.close") there, or the back item
// when pushed; both end in cancelButtonClick, which switches the idle timer back on, posts
// "CloseOBLoginControllerNotification" and closes: the whole navigation controller when the
// screen is its first one, else this screen. An account list standing behind the screen on the
// stack is dropped on the main queue's next turn after the screen appeared, so that going back
// skips it.
class OBLoginViewController : public BaseScreen,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    static constexpr const char* kCloseNotification = "CloseOBLoginControllerNotification";
    static constexpr const char* kAccountListClassName = "OBAccountListViewController";
    // The form's row reuse identifiers.
    static constexpr const char* kTextFieldCell = "TextFieldCell";
    static constexpr const char* kButtonCell = "ButtonCell";
    // The platform's numbers of the keyboard traits the form sets.
    static constexpr int64_t kAutocorrectionNo = 1;
    static constexpr int64_t kAutocapitalizationNone = 0;
    // The neutral colours of the kit's button row.
    static constexpr int32_t kNeutralButtonStyle = 2;

    using BaseScreen::BaseScreen;

    // The login state a subclass keeps; 0 from creation on.
    int32_t state() const { return state_; }
    void setState(int32_t state) { state_ = state; }
    OBControllerMode mode() const { return mode_; }
    void setMode(OBControllerMode mode) { mode_ = mode; }
    const std::shared_ptr<banking::OBBank>& bank() const { return bank_; }
    void setBank(std::shared_ptr<banking::OBBank> bank) { bank_ = std::move(bank); }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }

    // The bank the screen logs into; its name titles the screen. By default the one set.
    virtual std::shared_ptr<banking::OBBank> loginBank() const { return bank_; }

    // Outlets.
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Label>& headerLabel() const { return headerLabel_; }
    const std::shared_ptr<ui::View>& headerView() const { return headerView_; }

    // The form's ready rows, one table row each in this order. The fill handler, when set, makes
    // them on the first ask.
    using FillHandler = std::function<void(std::vector<ui::TableViewCellPtr>& cells)>;
    std::vector<ui::TableViewCellPtr>& cellArray();
    void setFillCellArrayHandler(FillHandler handler) { fillCellArray_ = std::move(handler); }

    // A new button row titled "LoginButtonTitle" whose tap calls loginButtonClick.
    std::shared_ptr<ButtonCell> buttonCell();
    // A new text-field row: no autocorrection or capitalisation, empty, Done as return key.
    std::shared_ptr<TextFieldCell> textFieldCellWithPlaceholder(const std::string& placeholder,
                                                                bool secure);

    // The form's button; a subclass logs in.
    virtual void loginButtonClick() {}
    virtual void cancelButtonClick();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void backButtonClick() override { cancelButtonClick(); }
    void closeButtonClick() override { cancelButtonClick(); }

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::WhenPushed; }
    void applyTheme() override;

private:
    bool isRootOfStack() const;

    int32_t state_ = 0;
    OBControllerMode mode_ = 0;
    std::shared_ptr<banking::OBBank> bank_;
    std::shared_ptr<Balance> balance_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Label> headerLabel_;
    std::shared_ptr<ui::View> headerView_;
    std::vector<ui::TableViewCellPtr> cells_;
    bool cellsFilled_ = false;
    FillHandler fillCellArray_;
};

}  // namespace orv
