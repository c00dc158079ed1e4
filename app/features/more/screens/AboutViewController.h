#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class TitleTextCell;

// The About screen: the application's mark, name and version, the rights notice, and three
// rows that open the maker's home page, privacy policy and terms of use with the system; the
// bar's right button opens what's new. Pushed by the More tab's "AboutViewController" segue on
// a phone, presented in "AboutNavigationController" as a popover on a tablet.
//
// Accessibility identifiers: "about.home", "about.privacy", "about.terms", "about.whatsNew",
// "about.name", "about.version", "about.table".
class AboutViewController : public BaseScreen,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::MailComposeViewControllerDelegate {
public:
    static constexpr const char* kClassName = "AboutViewController";
    static constexpr const char* kSegueIdentifier = "AboutViewController";
    static constexpr const char* kNavigationIdentifier = "AboutNavigationController";
    static constexpr const char* kWhatsNewSegue = "WhatsNewSegueId";
    static constexpr double kNameFontSize = 24;
    static constexpr double kVersionFontSize = 15;

    enum class Row { HomePage, Privacy, Terms };

    // The vertical-centre offsets of the logo and the list for a view of this height.
    struct CentreOffsets {
        double logo = 0;
        double table = 0;
        friend bool operator==(const CentreOffsets&, const CentreOffsets&) = default;
    };
    static CentreOffsets centreOffsetsFor(bool pad, double viewHeight);
    // "%@ %@" of "VersionTitle" and the short version string.
    static std::string versionText();
    // The bundle name followed by "®".
    static std::string applicationNameText();

    AboutViewController();
    ~AboutViewController() override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::ImageView>& appLogoImageView() const { return appLogoImageView_; }
    const std::shared_ptr<ui::Label>& appNameLabel() const { return appNameLabel_; }
    const std::shared_ptr<ui::Label>& appVersionLabel() const { return appVersionLabel_; }
    const std::shared_ptr<ui::Label>& copyrightLabel() const { return copyrightLabel_; }
    const std::shared_ptr<ui::Button>& termsButton() const { return termsButton_; }
    const std::shared_ptr<ui::Button>& privacyButton() const { return privacyButton_; }
    const std::shared_ptr<ui::Button>& shareButton() const { return shareButton_; }
    const std::shared_ptr<TitleTextCell>& cellFor(Row row) const;
    const std::shared_ptr<TitleTextCell>& versionCell() const { return versionCell_; }
    // The constraint constants of the vertical placement (none: dropped, as on a phone).
    const CentreOffsets& centreOffsets() const { return centreOffsets_; }
    bool keepsTableCenterConstraint() const { return keepsTableCenter_; }

    void homePageClick();
    void privacyButtonClick();
    void termsButtonClick();
    void whatsNewButtonClick();
    void shareButtonClick() {}
    void getMac();
    void resetPrivateDatabaseCheckDataButtonClick();
    void sendEmailWithName(const std::string& subject, const std::string& body);
    void closeButtonClick() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue, const std::shared_ptr<ui::Object>& sender) override;
    std::string className() const override { return kClassName; }

    // Table
    int64_t numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView&,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;

    // MailComposeViewControllerDelegate
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result,
                                                  const std::optional<fnd::Error>& error) override;

    static void registerServices();

protected:
    void loadContent() override;
    void relabel() override;

private:
    void openPage(const std::string& url);
    void setRightButton();

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ImageView> appLogoImageView_;
    std::shared_ptr<ui::Label> appNameLabel_;
    std::shared_ptr<ui::Label> appVersionLabel_;
    std::shared_ptr<ui::Label> copyrightLabel_;
    std::shared_ptr<ui::Button> termsButton_;
    std::shared_ptr<ui::Button> privacyButton_;
    std::shared_ptr<ui::Button> shareButton_;
    std::shared_ptr<ui::Button> shareTitleButton_;
    std::shared_ptr<TitleTextCell> homePageCell_;
    std::shared_ptr<TitleTextCell> privacyCell_;
    std::shared_ptr<TitleTextCell> termsCell_;
    std::shared_ptr<TitleTextCell> versionCell_;
    std::shared_ptr<TitleTextCell> helpCell_;
    std::shared_ptr<TitleTextCell> feedbackCell_;
    CentreOffsets centreOffsets_;
    bool keepsTableCenter_ = true;
};

}  // namespace orv
