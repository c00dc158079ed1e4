#pragma once

#include <memory>
#include <string>

#include "app/features/more/support/FeedbackSendDiagnosticDataViewManager.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
class Button;
}

namespace orv {

class ButtonCell;
class TextFieldCell;
class TitleTextCell;

// The support screen ("FeedbackSettingsViewController"): the user's name and e-mail for
// support, stored as soon as they are acceptable (a non-empty name after trimming blanks and
// tabs, a valid address; an unacceptable text never replaces what was stored), the Proceed
// button (enabled, at full opacity, exactly when both are acceptable) that hands over to the
// help centre, and the send button in the table's footer that starts the diagnostic mail
// (type 0). On a phone Proceed leaves the screen up and asks it to leave the next time it
// appears.
//
// Accessibility identifiers: "feedback.name", "feedback.email", "feedback.proceed",
// "feedback.send", "feedback.table".
class FeedbackSettingsViewController : public BaseScreen,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public FeedbackSendDiagnosticDataViewManagerDelegate {
public:
    static constexpr const char* kClassName = "FeedbackSettingsViewController";
    static constexpr double kTitleRowHeight = 44;
    static constexpr double kFirstHeaderHeight = 20;
    static constexpr double kSecondHeaderFactor = 0.4;

    FeedbackSettingsViewController();
    ~FeedbackSettingsViewController() override;

    bool isSyncIssue() const { return isSyncIssue_; }
    void setIsSyncIssue(bool value) { isSyncIssue_ = value; }
    bool needClose() const { return needClose_; }

    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& footerView() const { return footerView_; }
    const std::shared_ptr<ui::Button>& sendDiagnosticButton() const { return sendButton_; }
    const std::shared_ptr<TitleTextCell>& titleCell() const { return titleCell_; }
    const std::shared_ptr<TextFieldCell>& nameCell() const { return nameCell_; }
    const std::shared_ptr<TextFieldCell>& emailCell() const { return emailCell_; }
    const std::shared_ptr<ButtonCell>& nextCell() const { return nextCell_; }
    // Made on first use, type 0, this screen as delegate.
    std::shared_ptr<FeedbackSendDiagnosticDataViewManager> sendDiagnosticDataViewManager();

    // Stores what is acceptable and enables Proceed accordingly.
    void checkAndSaveName(const std::string& name, const std::string& email);
    void sendDiagnisticData();
    void nextButtonClick();
    void closeButtonClick() override;

    // The default row height of the application's tables.
    static double defaultRowHeight();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    std::string className() const override { return kClassName; }

    // Table
    int64_t numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView&,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&,
                                                              int64_t section) override;

    // FeedbackSendDiagnosticDataViewManagerDelegate
    void presentAlertController(const std::shared_ptr<ui::AlertController>& sheet) override;
    void presentMailViewController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override;
    void dismissMailController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override;

protected:
    void loadContent() override;
    void relabel() override;

private:
    void fieldChanged();
    std::string fieldText(const std::shared_ptr<TextFieldCell>& cell) const;

    bool isSyncIssue_ = false;
    bool needClose_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::Button> sendButton_;
    std::shared_ptr<TitleTextCell> titleCell_;
    std::shared_ptr<TextFieldCell> nameCell_;
    std::shared_ptr<TextFieldCell> emailCell_;
    std::shared_ptr<ButtonCell> nextCell_;
    std::shared_ptr<FeedbackSendDiagnosticDataViewManager> sendManager_;
};

}  // namespace orv
