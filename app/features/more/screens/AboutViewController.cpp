/*
 * Builds the About screen in code and keeps it in step with language, theme and size. loadContent
 * creates the views without texts or colours; relabel then fills in the texts, applyTheme the
 * colours and viewDidLayoutSubviews the frames, so each can run again by itself. The table serves
 * three cells held as members, and a tap on a row ends in the same click methods that the terms
 * and privacy buttons call. What's new is reached through a segue that registerServices sets up,
 * and mail goes through a composer that reports back to this controller.
 */
#include "app/features/more/screens/AboutViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/text/OVStoreLinks.h"
#include "app/features/more/screens/WhatsNewViewController.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/core/services/AppInfo.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

std::string aboutText(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// Falls back to the standard button tint when the theme supplies no tint of its own.
cg::Color aboutTint() {
    return UIColorOrvane::tintColor().value_or(UIColorOrvane::standartButtonTintColor());
}

constexpr double kLogoSide = 80;
constexpr double kNameHeight = 30;
constexpr double kVersionHeight = 20;
constexpr double kCopyrightHeight = 20;
// Tallest view that still gets the fixed offsets in centreOffsetsFor; above it the logo's offset
// depends on the height.
constexpr double kTallView = 704;

// Takes the cell from a layout if one provides it and otherwise creates a plain one, so the result
// can be used without a null check. The styling below is applied in both cases.
std::shared_ptr<TitleTextCell> makeRowCell(const std::string& identifier) {
    auto cell = ui::Layouts::firstOfClass<TitleTextCell>(TitleTextCell::kClassName);
    if (!cell) {
        cell = ui::create<TitleTextCell>();
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setUseCustomSelection(true);
    UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    cell->setAccessibilityIdentifier(identifier);
    return cell;
}

}  // namespace

AboutViewController::AboutViewController() = default;
AboutViewController::~AboutViewController() = default;

// Has to run before these segues or the navigation identifier are used. Each factory creates a new
// controller per call, so no screen state carries over from one showing to the next.
void AboutViewController::registerServices() {
    ui::Segues::add(kSegueIdentifier, [](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(kSegueIdentifier, source,
                                                     ui::create<AboutViewController>());
    });
    ui::Segues::add(kWhatsNewSegue, [](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(kWhatsNewSegue, source,
                                                     ui::create<WhatsNewViewController>());
    });
    ControllerRegistry::add(kNavigationIdentifier, [] {
        auto about = ui::create<AboutViewController>();
        // The cast makes the lambda return the base controller pointer rather than one to the
        // navigation controller type.
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<ui::NavigationController>(about));
    });
}

// Offsets are measured from the view's vertical centre, negative meaning upwards. In a tall view
// the logo's formula cancels the half height, which puts its centre 160 points from the top
// whatever the height: at 800 the offset is -(400 - 160) = -240, and 400 - 240 = 160. The limit
// itself counts as short, so 704 on a tablet gives -188 and -60.
AboutViewController::CentreOffsets AboutViewController::centreOffsetsFor(bool pad,
                                                                          double viewHeight) {
    if (viewHeight <= kTallView) {
        return pad ? CentreOffsets{-188, -60} : CentreOffsets{-160, -75};
    }
    return {-(viewHeight / 2 - 160), 75};
}

std::string AboutViewController::versionText() {
    return aboutText("VersionTitle") + " " + AppInfo::appVersion();
}

std::string AboutViewController::applicationNameText() {
    // Without a bundle name the text is just the registered sign.
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName").stringOr({}) +
           "\u00AE";
}

// Returns a reference to a member, so every path has to end in a stored cell and not in a
// temporary. Terms leaves the switch and shares the final return.
const std::shared_ptr<TitleTextCell>& AboutViewController::cellFor(Row row) const {
    switch (row) {
    case Row::HomePage:
        return homePageCell_;
    case Row::Privacy:
        return privacyCell_;
    case Row::Terms:
        break;
    }
    return termsCell_;
}

void AboutViewController::loadContent() {
    auto root = view();
    const bool pad = ui::Environment::current().isPad();
    // On a phone the list keeps its own place: only the logo follows the placement rule.
    keepsTableCenter_ = pad;
    appLogoImageView_ = ui::create<ui::ImageView>();
    appLogoImageView_->setImage(cg::Image::imageNamed("appLogo"));
    appLogoImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    appNameLabel_ = ui::create<ui::Label>();
    appNameLabel_->setFont(fnd::Font::boldSystemFontOfSize(kNameFontSize));
    appNameLabel_->setTextAlignment(fnd::TextAlignment::Center);
    appNameLabel_->setAccessibilityIdentifier("about.name");
    appVersionLabel_ = ui::create<ui::Label>();
    appVersionLabel_->setFont(fnd::Font::systemFontOfSize(kVersionFontSize));
    appVersionLabel_->setTextAlignment(fnd::TextAlignment::Center);
    appVersionLabel_->setAccessibilityIdentifier("about.version");
    copyrightLabel_ = ui::create<ui::Label>();
    copyrightLabel_->setFont(fnd::Font::systemFontOfSize(12));
    copyrightLabel_->setAdjustsFontSizeToFitWidth(true);
    copyrightLabel_->setMinimumScaleFactor(0.5);
    copyrightLabel_->setTextAlignment(fnd::TextAlignment::Center);
    shareButton_ = ui::create<ui::Button>();
    shareTitleButton_ = ui::create<ui::Button>();
    termsButton_ = ui::create<ui::Button>();
    privacyButton_ = ui::create<ui::Button>();
    // These buttons start hidden, and the layout pass gives them no frame. The rows offer the same
    // terms and privacy pages.
    for (const auto& button : {shareButton_, shareTitleButton_, termsButton_, privacyButton_}) {
        button->setHidden(true);
    }
    connections().onAction(*termsButton_, ui::ControlEvent::TouchUpInside,
                           [this] { termsButtonClick(); });
    connections().onAction(*privacyButton_, ui::ControlEvent::TouchUpInside,
                           [this] { privacyButtonClick(); });
    // The height is that of exactly three rows. Scrolling is off, so the table must be tall enough
    // for every row; a new row means changing this, the row count and the layout height together.
    tableView_ = ui::create<ui::TableView>(fnd::Rect(0, 0, root->bounds().size.width,
                                                     3 * UITableViewOVReusableCell::defaultRowHeight()));
    tableView_->setScrollEnabled(false);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setAccessibilityIdentifier("about.table");
    auto self = this->self<AboutViewController>();
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             appLogoImageView_, appNameLabel_, appVersionLabel_, copyrightLabel_, tableView_,
             shareButton_, shareTitleButton_, termsButton_, privacyButton_}) {
        root->addSubview(view);
    }
    homePageCell_ = makeRowCell("about.home");
    privacyCell_ = makeRowCell("about.privacy");
    termsCell_ = makeRowCell("about.terms");
    versionCell_ = makeRowCell("about.versionRow");
    helpCell_ = makeRowCell("about.help");
    feedbackCell_ = makeRowCell("about.feedback");
}

void AboutViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    auto navigation = navigationController();
    // A controller pushed onto a stack has another one below it to go back to. The close button is
    // added when there is no such way back: with no navigation controller, or as the first in its
    // stack.
    if (!navigation || navigation->viewControllers().size() <= 1) {
        makeCloseButton("about.close");
    }
    setRightButton();
    applyTheme();
}

// Creates a new bar item on each call instead of updating the old one, so relabel and applyTheme
// can both use it to refresh the title and the tint.
void AboutViewController::setRightButton() {
    auto item = ui::BarButtonItem::itemWithTitle(aboutText("WhatsNewTitle"),
                                                 ui::BarButtonItemStyle::Plain);
    item->setAccessibilityIdentifier("about.whatsNew");
    item->setAction(connections().guarded([this](ui::BarButtonItem&) { whatsNewButtonClick(); }));
    item->setTintColor(aboutTint());
    navigationItem()->setRightBarButtonItem(item);
}

// Uses the labels, cells and buttons without null checks, so loadContent must have run first.
void AboutViewController::relabel() {
    navigationItem()->setTitle(aboutText("AboutButtonTitle"));
    homePageCell_->titleLabel()->setText(aboutText("HomePageCellTitle"));
    privacyCell_->titleLabel()->setText(aboutText("PrivacyTitle"));
    termsCell_->titleLabel()->setText(aboutText("TermsTitle"));
    versionCell_->titleLabel()->setText(aboutText("VersionTitle"));
    versionCell_->setDetailText(AppInfo::appVersion());
    helpCell_->titleLabel()->setText(aboutText("HelpGuideButtonTitle"));
    feedbackCell_->titleLabel()->setText(aboutText("UserVoiceButtonTitle"));
    appNameLabel_->setText(applicationNameText());
    appVersionLabel_->setText(versionText());
    copyrightLabel_->setText(aboutText("CopyrightText"));
    shareTitleButton_->setTitle(aboutText("AboutShare"), ui::ControlStates::Normal);
    termsButton_->setTitle(aboutText("TermsTitle"), ui::ControlStates::Normal);
    privacyButton_->setTitle(aboutText("PrivacyTitle"), ui::ControlStates::Normal);
    setRightButton();
    // Reloaded last, once the cells carry their new texts.
    tableView_->reloadData();
}

void AboutViewController::applyTheme() {
    BaseScreen::applyTheme();
    // A theme change can arrive before the view exists. The name label stands as the sign that
    // loadContent has made the views, since the lines below use the other labels and the table
    // unchecked.
    if (!isViewLoaded() || !appNameLabel_) {
        return;
    }
    view()->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    appNameLabel_->setTextColor(aboutTint());
    copyrightLabel_->setTextColor(aboutTint());
    appVersionLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
    UITableViewOVReusableCell::applyTheme(*tableView_);
    setRightButton();
}

// Places the views from top to bottom, each position derived from the one above, so moving the
// logo moves the name and version too. On a phone with a view 844 high the logo offset is -262,
// which puts the logo at 422 - 262 - 40 = 120, the name at 120 + 80 + 12 = 212, the version at 212
// + 30 + 4 = 246 and the list at 246 + 20 + 30 = 296.
void AboutViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const bool pad = ui::Environment::current().isPad();
    centreOffsets_ = centreOffsetsFor(pad, bounds.size.height);
    const auto screen = ui::Environment::current().screenSize;
    // Takes the longer side so that rotating the phone does not change the answer. Such screens
    // get tighter gaps: a view 480 high has its logo at 240 - 160 - 40 - 25 = 15.
    const bool smallPhone = !pad && std::max(screen.width, screen.height) < 568;
    const double midX = bounds.size.width / 2;
    const double midY = bounds.size.height / 2;
    const double logoY = midY + centreOffsets_.logo - kLogoSide / 2 - (smallPhone ? 25 : 0);
    appLogoImageView_->setFrame(fnd::Rect(midX - kLogoSide / 2, logoY, kLogoSide, kLogoSide));
    const double nameY = logoY + kLogoSide + 12 - (smallPhone ? 10 : 0);
    appNameLabel_->setFrame(fnd::Rect(10, nameY, bounds.size.width - 20, kNameHeight));
    const double versionY = nameY + kNameHeight + 4 - (smallPhone ? 2 : 0);
    appVersionLabel_->setFrame(fnd::Rect(10, versionY, bounds.size.width - 20, kVersionHeight));
    const double tableHeight = 3 * UITableViewOVReusableCell::defaultRowHeight();
    // Without its centre constraint (a phone) the list sits below the version.
    const double tableY = keepsTableCenter_ ? midY + centreOffsets_.table - tableHeight / 2
                                            : versionY + kVersionHeight + 30;
    // Keeps the list at least 8 points below the version when the centred position would overlap
    // it. On a tablet view 600 high, with rows of 44 for example, centring gives 300 - 60 - 66 =
    // 174, but the version ends at 218, so the list starts at 226.
    tableView_->setFrame(fnd::Rect(0, std::max(tableY, versionY + kVersionHeight + 8),
                                   bounds.size.width, tableHeight));
    // Tied to the bottom edge, independent of the views above it.
    copyrightLabel_->setFrame(fnd::Rect(10, bounds.size.height - kCopyrightHeight - 16,
                                        bounds.size.width - 20, kCopyrightHeight));
}

// Must agree with the row switches below and with the three-row height used for the table's frame.
int64_t AboutViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return 3;
}

// Hands out the member cells themselves instead of dequeuing, which is why relabel can change
// their texts directly. An unexpected row gets a blank cell rather than null.
ui::TableViewCellPtr AboutViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& path) {
    switch (path.row) {
    case 0:
        return homePageCell_;
    case 1:
        return privacyCell_;
    case 2:
        return termsCell_;
    default:
        return ui::create<ui::TableViewCell>();
    }
}

std::optional<double> AboutViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                            const ui::IndexPath&) {
    // The same height that the table's frame is computed from, so the rows fill it exactly.
    return UITableViewOVReusableCell::defaultRowHeight();
}

void AboutViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) {
    // Copied out because the callback may run after this call has returned, when the path
    // reference could no longer be valid.
    const int64_t row = path.row;
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections().guarded([this, row] {
            switch (row) {
            case 0:
                homePageClick();
                break;
            case 1:
                privacyButtonClick();
                break;
            case 2:
                termsButtonClick();
                break;
            default:
                break;
            }
        }));
}

// An empty address does nothing, so the click methods can pass on what the configuration gives
// them without checking it.
void AboutViewController::openPage(const std::string& url) {
    if (url.empty()) {
        return;
    }
    ui::Application::sharedApplication()->openURL(url, fnd::Value(), nullptr);
}

void AboutViewController::homePageClick() {
    openPage(MoreSupportConfiguration::homePageURL());
}

void AboutViewController::privacyButtonClick() {
    openPage(MoreSupportConfiguration::privacyPageURL());
}

void AboutViewController::termsButtonClick() {
    openPage(MoreSupportConfiguration::termsPageURL());
}

void AboutViewController::whatsNewButtonClick() {
    // The controller is created by the factory registered under this identifier, and
    // prepareForSegue gives it its view model before it is shown.
    performSegueWithIdentifier(kWhatsNewSegue, nullptr);
}

void AboutViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                          const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    if (segue.identifier() != kWhatsNewSegue) {
        return;
    }
    // The cast goes to the WhatsNewScreen type, not the concrete controller, so a different
    // destination is left alone and gets no view model.
    if (auto* whatsNew = dynamic_cast<WhatsNewScreen*>(segue.destinationViewController().get())) {
        whatsNew->bindNewViewModel();
    }
}

// Inside a navigation controller the dismissal is sent to that container, which takes the whole
// stack away with it; otherwise the screen dismisses itself.
void AboutViewController::closeButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    } else {
        dismissViewControllerAnimated(true, nullptr);
    }
}

void AboutViewController::getMac() {
    std::string subject = aboutText("GetOrvaneMailTitle");
    // Fills the first "%@" by hand, 2 being the length of the placeholder: "Get %@" becomes "Get
    // Mac". A translation without the placeholder is used unchanged.
    if (auto at = subject.find("%@"); at != std::string::npos) {
        subject.replace(at, 2, "Mac");
    }
    sendEmailWithName(subject, OVStoreLinks::getOrvaneBodyString(0));
}

void AboutViewController::resetPrivateDatabaseCheckDataButtonClick() {
    // The reset comes first, so the message is shown after the work it reports.
    MoreHooks::resetiCloudDate();
    UIViewControllerOVAlertModel::presentAlert(
        *this, OVAlertModel::infoAlertWithTitle(std::string(),
                                                std::string("The iCloud check date was reset.")));
}

void AboutViewController::sendEmailWithName(const std::string& subject, const std::string& body) {
    // Checked before a composer is created. Without a mail account the user gets a message
    // instead, and nothing else happens.
    if (!ui::MailComposeViewController::canSendMail()) {
        UIViewControllerOVAlertModel::presentAlert(
            *this, OVAlertModel::infoAlertWithTitle(std::nullopt,
                                                    aboutText("EmailNotConfiguredMessage")));
        return;
    }
    auto composer = ui::create<ui::MailComposeViewController>();
    // The delegate is what closes the composer again, through
    // mailComposeControllerDidFinishWithResult; without it the composer would stay on screen.
    composer->setMailComposeDelegate(self<AboutViewController>());
    composer->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    composer->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    composer->setSubject(subject);
    // The flag marks the body as HTML, so its markup is rendered and not shown as plain text.
    composer->setMessageBody(body, true);
    presentViewController(composer, true, nullptr);
}

// Sent, saved, cancelled and failed mails are treated alike: the composer closes and the result
// and error are ignored.
void AboutViewController::mailComposeControllerDidFinishWithResult(
    ui::MailComposeViewController& controller, ui::MailComposeResult,
    const std::optional<fnd::Error>&) {
    controller.dismissViewControllerAnimated(true, nullptr);
}

}  // namespace orv
