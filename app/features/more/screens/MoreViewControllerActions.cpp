// What the More tab does when a row, a footer button or the help button is tapped, how it shows
// the screens of other parts of the application, the profile handshake, and the entry points
// the application delegate drives.

#include "app/features/more/screens/MoreViewController.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStoreLinks.h"
#include "app/core/model/UserAccount.h"
#include "app/features/more/screens/AboutViewController.h"
#include "app/features/more/screens/FeedbackSettingsViewController.h"
#include "app/features/more/screens/HelpGuideCoordinator.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/core/services/OVUserActionsHandler.h"
#include "app/core/services/Plaudin.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "app/kit/services/OVPromotionCoordinator.h"
#include "app/kit/services/PromotionManager.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// The profiles' list as the registry makes it (a tablet's popover).
constexpr const char* kMoreProfileListIdentifier = "ProfileListViewController";

std::string actionText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

bool actionsOnPad() {
    return ui::Environment::current().isPad();
}

// Only the first "%@" is replaced, and a format without one comes back unchanged. The format is
// taken by value, so a caller can fill the same text twice, as desktopShareText does: "Get %@"
// gives "Get Mac" and then "Get Windows".
std::string formattedOnce(std::string format, const std::string& argument) {
    if (auto at = format.find("%@"); at != std::string::npos) {
        format.replace(at, 2, argument);
    }
    return format;
}

// The sender of a segue or a shown screen that asks the backup list to make and share a backup.
class SenderTag : public ui::Object {
public:
    // Wraps a plain string as a ui::Object, the type a segue's sender must have. prepareForSegue
    // casts the sender back to this class to read the string.
    explicit SenderTag(std::string tag) : tag_(std::move(tag)) {}
    const std::string& tag() const { return tag_; }

private:
    std::string tag_;
};

// Callers configure the screen inside a navigation controller, not the container. A controller
// that is not a navigation controller is its own top, and null gives null, so the result needs one
// null test.
std::shared_ptr<ui::ViewController> topOf(const std::shared_ptr<ui::ViewController>& controller) {
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
        return navigation->topViewController();
    }
    return controller;
}

// A controller that already is a navigation controller is returned as it is, so one is not nested
// in another. Null stays null, which lets callers pass the registry's answer straight in and test
// once at the end.
std::shared_ptr<ui::NavigationController> inNavigation(std::shared_ptr<ui::ViewController> controller) {
    if (!controller) {
        return nullptr;
    }
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
        return navigation;
    }
    return ui::create<ui::NavigationController>(std::move(controller));
}

// Null and screens that do not derive from ViewController are skipped without an error, so callers
// need not check the type first.
void setAppearanceView(const std::shared_ptr<ui::ViewController>& controller) {
    if (auto screen = std::dynamic_pointer_cast<ViewController>(controller)) {
        screen->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
    }
}

// Null when there is no shared delegate or it is not an AppDelegate, so each use has to be
// checked. Code that needs only the common interface asks CommonAppDelegate::shared() directly.
std::shared_ptr<AppDelegate> appDelegate() {
    return std::dynamic_pointer_cast<AppDelegate>(CommonAppDelegate::shared());
}

}  // namespace

// ---- Registration.

void MoreViewController::registerServices() {
    // As the interface file makes the screen: awoken before any tab shows it.
    auto makeScreen = [] {
        auto screen = ui::create<MoreViewController>();
        screen->awakeFromNib();
        return std::static_pointer_cast<ui::ViewController>(screen);
    };
    // Both names make the same class. The tablet and phone behaviour is chosen at run time by
    // actionsOnPad, not by which name was asked for.
    ControllerRegistry::add(kClassName, makeScreen);
    ControllerRegistry::add(kPadClassName, makeScreen);
    // The backup list: pushed on a phone, in its navigation controller on a tablet.
    ui::Segues::add(kBackupSegue, [](const std::shared_ptr<ui::ViewController>& source) {
        // When the registry makes no backup list, the factory returns null instead of a segue with
        // an empty destination.
        auto list = ControllerRegistry::instantiate(BackupListScreen::kControllerID);
        return list ? std::make_shared<ui::StoryboardSegue>(kBackupSegue, source, list) : nullptr;
    });
    ControllerRegistry::add(kBackupIdentifier, []() -> std::shared_ptr<ui::ViewController> {
        return inNavigation(ControllerRegistry::instantiate(BackupListScreen::kControllerID));
    });
    // The sync settings screen comes with the sync settings' library; until then nothing opens.
    ui::Segues::add(kSyncSegue, [](const std::shared_ptr<ui::ViewController>& source)
                                    -> std::shared_ptr<ui::StoryboardSegue> {
        // The hook is looked up each time the segue is made, not at registration, so a hook set
        // after start-up is still found. topOf unwraps a navigation controller the hook may
        // return, because openSyncStep later looks for the screen itself in the phone's own
        // navigation stack.
        const auto& make = MoreHooks::shared().makeSyncSettingsScreen;
        auto screen = make ? topOf(make()) : nullptr;
        return screen ? std::make_shared<ui::StoryboardSegue>(kSyncSegue, source, screen) : nullptr;
    });
    ControllerRegistry::add(kSyncIdentifier, []() -> std::shared_ptr<ui::ViewController> {
        const auto& make = MoreHooks::shared().makeSyncSettingsScreen;
        // The tablet needs the reverse of the segue above: the screen goes inside a navigation
        // controller, because openSyncStep and the popover callbacks look for one as the presented
        // controller.
        return make ? inNavigation(make()) : nullptr;
    });
    // The user's contact details for support, pushed on a phone.
    ui::Segues::add(kFeedbackSettingsSegue, [](const std::shared_ptr<ui::ViewController>& source)
                                                -> std::shared_ptr<ui::StoryboardSegue> {
        auto screen = ControllerRegistry::instantiate(kFeedbackSettingsIdentifier);
        return screen ? std::make_shared<ui::StoryboardSegue>(kFeedbackSettingsSegue, source, screen)
                      : nullptr;
    });
}

// ---- Rows.

void MoreViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                          const ui::IndexPath& path) {
    // The section is checked before cellArray_[path.section] is read, and short-circuiting keeps
    // that order. The sizes are cast to signed so that they compare correctly with the signed
    // indexes. A path outside the current menu is ignored.
    if (path.section < 0 || path.section >= static_cast<int64_t>(cellArray_.size()) ||
        path.row < 0 || path.row >= static_cast<int64_t>(cellArray_[path.section].size())) {
        return;
    }
    const Row row = cellArray_[path.section][path.row];
    // Remembered so that a popover can be scrolled back to its row when it is repositioned. The
    // reference is weak; the cells are owned through cells_.
    selectedCell_ = cellFor(row);
    // The action runs from the deselect helper's callback. The lambda captures the Row and not the
    // index path, so it still names the tapped entry if cellArray_ has changed by the time it
    // runs.
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections().guarded([this, row] { selectRow(row); }));
}

bool MoreViewController::performMoreSegue(const std::string& identifier, const std::string& sender) {
    std::shared_ptr<ui::Object> tag;
    // An empty sender becomes a null object, which prepareForSegue turns back into an empty
    // string. The backup list therefore creates and shares a backup only when a tag was really
    // given.
    if (!sender.empty()) {
        tag = std::make_shared<SenderTag>(sender);
    }
    return performSegueWithIdentifier(identifier, tag);
}

// Rows that open a screen of the application mostly follow one pattern: a segue on a phone, and a
// registry screen shown as a popover on the row's cell on a tablet. The phone's screens get their
// set-up in prepareForSegue, so a change to how a screen is prepared usually has to be made in
// both places.
void MoreViewController::selectRow(Row row) {
    const bool pad = actionsOnPad();
    auto cell = cellFor(row);
    switch (row) {
    case Row::Account:
        handleOrvaneAccountAndOpenMFASettingsIfNeeded(false);
        break;
    case Row::Profile:
        if (pad) {
            auto navigation = inNavigation(ControllerRegistry::instantiate(kMoreProfileListIdentifier));
            auto list = topOf(navigation);
            // The route gives the list its three callbacks before it is presented. The appearance
            // view is set only when the route was accepted, but the popover is shown either way; a
            // null navigation is dropped by presentAsRowPopover.
            if (list && Navigator::apply(
                            routes::ProfileList{
                                .onPick = connections().guarded(
                                    [this](const std::shared_ptr<UserAccount>& profile, bool isNew) {
                                        // Same handling as on a phone. The tablet differs in its
                                        // close callback: checkNeedSelectAccount only settles the
                                        // password question, while the phone's
                                        // phoneProfileListClosed also pops the navigation stack.
                                        accountBlock(profile, isNew);
                                    }),
                                .onSelectNew = connections().guarded(
                                    [this](const std::shared_ptr<UserAccount>& profile) {
                                        newAccountBlock(profile);
                                    }),
                                .onClose = connections().guarded([this] { checkNeedSelectAccount(); })},
                            *list)) {
                setAppearanceView(list);
            }
            presentAsRowPopover(navigation, cell);
        } else {
            performMoreSegue(kProfileListSegue);
        }
        break;
    case Row::Sync:
        // The casts to void are needed: the two calls return different types, a controller pointer
        // and a bool, which the conditional operator could not combine.
        pad ? (void)showViewControllerWithIdentifier(kSyncIdentifier, cell) : (void)performMoreSegue(kSyncSegue);
        break;
    case Row::Backup:
        pad ? (void)showViewControllerWithIdentifier(kBackupIdentifier, cell)
            : (void)performMoreSegue(kBackupSegue);
        break;
    case Row::Transfer:
        // The row does nothing when there is no promotion manager or the manager has no
        // coordinator.
        if (auto manager = PromotionManager::sharedManager()) {
            if (const auto& coordinator = manager->promotionCoordinator()) {
                coordinator->openOldOrvaneForTransfer();
            }
        }
        break;
    case Row::Language:
        pad ? (void)showViewControllerWithIdentifier("LanguageViewController", cell)
            : (void)performMoreSegue(kLanguageSegue);
        break;
    case Row::Currency:
        if (pad) {
            auto navigation = inNavigation(ControllerRegistry::instantiate(kCurrencyIdentifier));
            auto list = topOf(navigation);
            // Unlike the profile list, the currency popover appears only if the route was applied.
            // The menu is passed as delegate here but not in the phone's segue, since the
            // delegate's dismissal call serves to clear the fade behind a popover.
            if (list && Navigator::apply(routes::CurrencyList{.fromMore = true,
                                                              .delegate = self<MoreViewController>()},
                                         *list)) {
                list->setPreferredContentSize({kPadScreenWidth, kPadScreenHeight});
                ViewController::replaceViewOnAppiarence(AppearanceView::receiver<AppearanceView>(),
                                                        *navigation);
                presentAsRowPopover(navigation, cell);
            }
        } else {
            performMoreSegue(kCurrencySegue);
        }
        break;
    case Row::Theme:
        if (pad) {
            auto navigation = inNavigation(ControllerRegistry::instantiate(kThemeIdentifier));
            // No route is used here, so size, delegate and appearance are set by hand. The
            // preferred size goes on both the navigation controller and its top screen, and the
            // delegate lets viewControllerDidDismiss clear the fade when the screen closes.
            if (navigation) {
                navigation->setPreferredContentSize({kPadScreenWidth, kPadScreenHeight});
                if (auto top = navigation->topViewController()) {
                    top->setPreferredContentSize({kPadScreenWidth, kPadScreenHeight});
                    if (auto screen = std::dynamic_pointer_cast<ViewController>(top)) {
                        screen->setDelegate(self<MoreViewController>());
                    }
                    setAppearanceView(top);
                }
                presentAsRowPopover(navigation, cell);
            }
        } else {
            performMoreSegue(kThemeSegue);
        }
        break;
    case Row::Settings:
        pad ? (void)showViewControllerWithIdentifier("SettingsViewController", cell)
            : (void)performMoreSegue(kSettingsSegue);
        break;
    case Row::About:
        if (pad) {
            auto navigation = inNavigation(ControllerRegistry::instantiate(kAboutIdentifier));
            // The popover is shown only when there is a screen inside the navigation controller; a
            // missing registry entry or an empty stack ends the tap with nothing shown.
            if (auto top = navigation ? navigation->topViewController() : nullptr) {
                top->setPreferredContentSize({kPadScreenWidth, kPadScreenHeight});
                if (auto screen = std::dynamic_pointer_cast<ViewController>(top)) {
                    screen->setDelegate(self<MoreViewController>());
                }
                setAppearanceView(top);
                presentAsRowPopover(navigation, cell);
            }
        } else {
            performMoreSegue(kAboutSegue);
        }
        break;
    case Row::HelpGuide:
        // The application link is empty, so openSocialMediaAppLink goes straight to the web
        // address, exactly as the help button in the bar does.
        openSocialMediaAppLink({}, actionText(pad ? "HelpiPadLink" : "HelpiPhoneLink"));
        break;
    case Row::LocalHelp:
        // Made on the first tap and kept in the member, so later taps reuse the same coordinator.
        if (!helpGuideCoordinator_) {
            helpGuideCoordinator_ = std::make_shared<HelpGuideCoordinator>();
        }
        helpGuideCoordinator_->presentStartGuidline();
        break;
    case Row::Support:
        supportButtonClick();
        break;
    case Row::Facebook:
        facebookButtonClick();
        break;
    case Row::Twitter:
        twitterButtonClick();
        break;
    case Row::Instagram:
        instagramButtonClick();
        break;
    case Row::Desktop:
        macButtonClick();
        break;
    case Row::TellFriend: {
        const auto [text, subject] = applicationShareText();
        sendOpenIn(text, cell, subject);
        break;
    }
    case Row::Rate:
        rateButtonClick();
        break;
    }
}

// ---- Presenting.

fnd::Rect MoreViewController::rowPopoverRect(const fnd::Rect& cellBounds, bool rightToLeft) {
    // A 10 by 10 target centred on the row's height, at a fixed x that does not depend on the
    // cell's width. For bounds starting at y 0 with height 44, y is 0 + 22 - 5 = 17, so the target
    // spans 17 to 27 around the middle at 22. Right-to-left layouts use x 400 instead of 300.
    return fnd::Rect(rightToLeft ? 400 : 300, cellBounds.origin.y + cellBounds.size.height / 2 - 5,
                     10, 10);
}

void MoreViewController::presentAsRowPopover(const std::shared_ptr<ui::ViewController>& controller,
                                             const std::shared_ptr<ui::View>& cell) {
    // Null is accepted so that callers can pass on a failed registry lookup without a test of
    // their own.
    if (!controller) {
        return;
    }
    // The style is set before the popover controller is asked for, the order UIKit expects: it
    // provides a popover controller for a screen whose style is already Popover.
    controller->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    auto popover = controller->popoverPresentationController();
    const bool rightToLeft = ui::Environment::current().isRightToLeft();
    if (popover) {
        // As delegate the menu gets the callbacks that fade it, add or remove the close button,
        // refresh the badges and finish the profile handshake. A popover presented without it
        // would skip all of these.
        popover->setDelegate(self<MoreViewController>());
        // A left arrow puts the popover to the right of its target; right-to-left layouts mirror
        // both the arrow and the target's x from rowPopoverRect.
        popover->setPermittedArrowDirections(rightToLeft ? ui::PopoverArrowDirections::Right
                                                         : ui::PopoverArrowDirections::Left);
        if (cell) {
            popover->setSourceView(cell);
            popover->setSourceRect(rowPopoverRect(cell->bounds(), rightToLeft));
        }
        popover->setBackgroundColor(UIColorOrvane::popoverColor());
    }
    presentViewController(controller, true, nullptr);
}

std::shared_ptr<ui::ViewController> MoreViewController::showViewControllerWithIdentifier(
    const std::string& identifier, const std::shared_ptr<BaseTableCell>& cell,
    const std::string& sender) {
    // An unknown identifier gives null here, and showViewController then presents nothing and
    // returns null.
    return showViewController(ControllerRegistry::instantiate(identifier), cell, sender);
}

std::shared_ptr<ui::ViewController> MoreViewController::showViewController(
    std::shared_ptr<ui::ViewController> controller, const std::shared_ptr<BaseTableCell>& cell,
    const std::string& sender) {
    if (!controller) {
        return nullptr;
    }
    // Delegate and backup set-up belong to the screen inside, while the container is what gets
    // presented and returned. A caller that needs the inner screen has to take it from the
    // returned controller.
    auto top = topOf(controller);
    // The appearance view is set only when the controller came in a navigation controller; a bare
    // screen is presented without it.
    if (std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
        setAppearanceView(top);
    }
    if (auto screen = std::dynamic_pointer_cast<ViewController>(top)) {
        screen->setDelegate(self<MoreViewController>());
    }
    // Done before presenting, so the list already has its restore path when it appears. For any
    // other screen the call does nothing, which is why it can stand in this shared path.
    prepareBackupList(top, sender);
    presentAsRowPopover(controller, cell);
    return controller;
}

void MoreViewController::prepareBackupList(const std::shared_ptr<ui::ViewController>& list,
                                           const std::string& sender) {
    // One cast covers three cases: a null controller, a screen of another kind and a real backup
    // list. Only the last goes on.
    auto* backups = dynamic_cast<BackupListScreen*>(list.get());
    if (!backups) {
        return;
    }
    // The path is handed over once and then cleared, so opening the list again later does not
    // start the same restore a second time. Without a pending path the list receives an empty
    // optional.
    backups->setPathToRestoreBackup(pathToRestoreBackup_);
    pathToRestoreBackup_.reset();
    if (sender == kCreateAndShareBackup) {
        // The list is given a callback that refers to the list itself. A strong pointer there
        // could keep the screen alive through its own callback; with the weak one, a list that is
        // gone by the time the backup is ready is simply not asked to share.
        std::weak_ptr<ui::ViewController> weakList = list;
        backups->createBackup([weakList] {
            auto shown = weakList.lock();
            if (auto* created = dynamic_cast<BackupListScreen*>(shown.get())) {
                created->shareBackup();
            }
        });
    }
}

// Prepares the phone's pushed screens. Four segues need data: the profile list, the currency list,
// the backup list and the feedback settings. Others go through with the base class's preparation
// alone.
void MoreViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                         const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    auto destination = topOf(segue.destinationViewController());
    const std::string& identifier = segue.identifier();
    // The sender is often null or some other object; the cast then gives null and the backup
    // branch passes an empty string, which means an ordinary opening.
    const auto* tag = dynamic_cast<const SenderTag*>(sender.get());
    if (identifier == kProfileListSegue) {
        if (destination) {
            // The same handshake as the tablet's popover except for onClose: on a phone the list
            // sits on the navigation stack, so closing it has to pop back to the menu.
            Navigator::apply(
                routes::ProfileList{
                    .onPick = connections().guarded(
                        [this](const std::shared_ptr<UserAccount>& profile, bool isNew) {
                            accountBlock(profile, isNew);
                        }),
                    .onSelectNew = connections().guarded(
                        [this](const std::shared_ptr<UserAccount>& profile) { newAccountBlock(profile); }),
                    .onClose = connections().guarded([this] { phoneProfileListClosed(); })},
                *destination);
        }
    } else if (identifier == kCurrencySegue) {
        if (destination) {
            Navigator::apply(routes::CurrencyList{.fromMore = true}, *destination);
        }
    } else if (identifier == kBackupSegue) {
        // pathToRestoreBackup_ must already be set when the segue starts, because it is read and
        // cleared here. openBackupListViewControllerWithRestoreBackupPath relies on that order.
        prepareBackupList(destination, tag ? tag->tag() : std::string());
    } else if (identifier == kFeedbackSettingsSegue) {
        if (auto feedback = std::dynamic_pointer_cast<FeedbackSettingsViewController>(destination)) {
            feedback->setIsSyncIssue(false);
        }
    }
}

// ---- Buttons and links.

void MoreViewController::openSocialMediaAppLink(const std::string& appLink,
                                                const std::string& webLink) {
    auto application = ui::Application::sharedApplication();
    // The application link wins when something on the device can open it, and the return keeps the
    // web page from opening as well. Otherwise the web link is used, and with both empty nothing
    // happens.
    if (!appLink.empty() && application->canOpenURL(appLink)) {
        application->openURL(appLink, fnd::Value(), nullptr);
        return;
    }
    if (!webLink.empty()) {
        application->openURL(webLink, fnd::Value(), nullptr);
    }
}

void MoreViewController::helpButtonClick() {
    openSocialMediaAppLink({}, actionText(actionsOnPad() ? "HelpiPadLink" : "HelpiPhoneLink"));
}

void MoreViewController::termsButtonClick() {
    openSocialMediaAppLink({}, MoreSupportConfiguration::termsPageURL());
}

void MoreViewController::privacyButtonClick() {
    openSocialMediaAppLink({}, MoreSupportConfiguration::privacyPageURL());
}

void MoreViewController::facebookButtonClick() {
    openSocialMediaAppLink(MoreSupportConfiguration::value("FacebookAppLink"),
                           MoreSupportConfiguration::value("FacebookWebLink"));
}

void MoreViewController::twitterButtonClick() {
    openSocialMediaAppLink(MoreSupportConfiguration::value("TwitterAppLink"),
                           MoreSupportConfiguration::value("TwitterWebLink"));
}

void MoreViewController::instagramButtonClick() {
    openSocialMediaAppLink(MoreSupportConfiguration::value("InstagramAppLink"),
                           MoreSupportConfiguration::value("InstagramWebLink"));
}

void MoreViewController::rateButtonClick() {
    Plaudin::clickRateApp(true);
}

void MoreViewController::supportButtonClick() {
    // Made on the first use and kept in the member, because it works through later calls back to
    // this screen: presentAlertController, presentMailViewController and dismissMailController.
    if (!sendDiagnosticDataViewManager_) {
        sendDiagnosticDataViewManager_ = FeedbackSendDiagnosticDataViewManager::create(
            FeedbackSendDiagnosticDataType::Support, self<MoreViewController>());
    }
    sendDiagnosticDataViewManager_->sendDiagnosticDataClick();
}

void MoreViewController::openFeedbackSettings() {
    // On a phone the segue leads to prepareForSegue, which clears the sync-issue flag there. The
    // tablet does not pass through a segue, so the same flag has to be cleared below.
    if (!actionsOnPad()) {
        performMoreSegue(kFeedbackSettingsSegue);
        return;
    }
    auto controller = ControllerRegistry::instantiate(kFeedbackSettingsIdentifier);
    if (auto feedback = std::dynamic_pointer_cast<FeedbackSettingsViewController>(topOf(controller))) {
        feedback->setIsSyncIssue(false);
    }
    showViewController(controller, cellFor(Row::Support));
}

std::pair<std::string, std::string> MoreViewController::desktopShareText() {
    // The localized body is read once and filled twice, so the text holds two blocks, each a
    // sentence, a blank line and a link: first the Mac one, then the Windows one. The mail subject
    // is filled with "Mac".
    const std::string body = actionText("GetOrvaneOpenInBody");
    std::string text = formattedOnce(body, "Mac") + "\n\n" + OVStoreLinks::getMacVersionStoryString();
    text += "\n\n" + formattedOnce(body, "Windows") + "\n\n" + OVStoreLinks::windowsVersionStoryLink();
    return {text, formattedOnce(actionText("GetOrvaneMailTitle"), "Mac")};
}

std::pair<std::string, std::string> MoreViewController::applicationShareText() {
    // The body is used as it is, without a placeholder being filled; only the subject goes through
    // formattedOnce, with "iOS".
    return {actionText("ShareOrvaneOpenInBody") + "\n\n" + OVStoreLinks::getTellFriendsStoryString(),
            formattedOnce(actionText("GetOrvaneMailTitle"), "iOS")};
}

void MoreViewController::macButtonClick() {
    const auto [text, subject] = desktopShareText();
    sendOpenIn(text, cellFor(Row::Desktop), subject);
}

void MoreViewController::sendOpenIn(const std::string& text,
                                    const std::shared_ptr<BaseTableCell>& cell,
                                    const std::string& subject) {
    // Text and subject are stored before the sheet exists, because the sheet gets them later
    // through the activity item methods and not as arguments. Each new share overwrites the
    // previous pair.
    sendString_ = text;
    subjectString_ = subject;
    auto sheet = ui::create<ui::ActivityViewController>(
        std::vector<std::shared_ptr<ui::ActivityItemSource>>{self<MoreViewController>()});
    sheet->view()->setAccessibilityIdentifier("more.shareSheet");
    if (actionsOnPad() && cell) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            // The content view's frame is in its superview's coordinates, so that superview has to
            // be the source view for the rectangle to fit. Without a content view both fall back
            // to the cell: the cell as source view and its own bounds as rectangle.
            auto content = cell->contentView();
            auto anchor = content ? content->superview() : nullptr;
            popover->setSourceView(anchor ? anchor : cell);
            popover->setSourceRect(content ? content->frame() : cell->bounds());
        }
    }
    // The tint is changed on the whole window while the sheet is up. A screen that is not in a
    // window yet gives null, and both the change and the later reset are then skipped.
    auto window = view()->window();
    if (window) {
        window->setTintColor(UIColorOrvane::standartButtonTintColor());
    }
    std::weak_ptr<ui::Window> weakWindow = window;
    // Puts back the application's standard tint, not whatever colour the window had before. The
    // handler ignores the activity and whether it was completed, so a cancelled share resets the
    // tint too.
    sheet->setCompletionHandler([weakWindow](const std::string&, bool) {
        if (auto shown = weakWindow.lock()) {
            shown->setTintColor(UIColorOrvane::tintColor());
        }
    });
    presentViewController(sheet, true, nullptr);
}

ui::ActivityItem MoreViewController::activityViewControllerPlaceholderItem(ui::ActivityViewController&) {
    // An empty text stands in until an activity is picked; the real text comes from the next
    // method.
    return ui::ActivityItem::text("");
}

ui::ActivityItem MoreViewController::activityViewControllerItemForActivityType(
    ui::ActivityViewController&, const std::string&) {
    return ui::ActivityItem::text(sendString_);
}

std::optional<std::string> MoreViewController::activityViewControllerSubjectForActivityType(
    ui::ActivityViewController&, const std::string& activityType) {
    // Only mail gets a subject. Other activities receive no value at all, as distinct from an
    // empty subject.
    if (activityType == ui::kActivityTypeMail) {
        return subjectString_;
    }
    return std::nullopt;
}

// ---- The cloud account.

std::shared_ptr<SignInCoordinating> MoreViewController::awsAuthCoordinator() {
    // Created at the first need and then reused. While the hook is not set the member stays null
    // and the next call tries again, so callers have to check the result.
    if (!awsAuthCoordinator_) {
        if (const auto& make = MoreHooks::shared().makeSignInCoordinator) {
            // A successful sign-in needs nothing more of the menu.
            awsAuthCoordinator_ = make(navigationController(), [] {});
        }
    }
    return awsAuthCoordinator_;
}

// A chain of gates, each ending the call: signed out starts a sign-in, an expired session starts a
// new sign-in with the known address, a deprecated interface shows its alert, and only then does
// the profile open. openMFASettings is used in that last step alone.
void MoreViewController::handleOrvaneAccountAndOpenMFASettingsIfNeeded(bool openMFASettings) {
    const auto& session = MoreHooks::shared().accountSession;
    // A missing session counts as signed out. The test comes first because the later ones call
    // methods on the session.
    if (!session || !session->isLoggedIn()) {
        if (auto coordinator = awsAuthCoordinator()) {
            coordinator->start();
        }
        return;
    }
    if (session->needsReLogIn()) {
        if (auto coordinator = awsAuthCoordinator()) {
            coordinator->startForReLogInWithUserEmail(session->email());
        }
        return;
    }
    auto delegate = appDelegate();
    auto settings = delegate ? delegate->appSessionSettings() : nullptr;
    // delegate is used without its own check inside the branch: settings can be non-null only when
    // delegate was.
    if (settings && settings->isAPIDeprecated()) {
        delegate->showDeprecatedApiAlert();
        return;
    }
    if (const auto& start = MoreHooks::shared().startCloudProfile) {
        // The profile screen gets the account row's cell and the same target rectangle as the
        // menu's other popovers. Without a cell the rectangle is a default one.
        auto cell = cellFor(Row::Account);
        start(navigationController(), cell,
              cell ? rowPopoverRect(cell->bounds(), ui::Environment::current().isRightToLeft())
                   : fnd::Rect(),
              openMFASettings);
    }
}

// ---- The profile handshake.

void MoreViewController::newAccountBlock(const std::shared_ptr<UserAccount>& profile) {
    // The new name is shown at once, but the password decision waits until the list closes, when
    // checkNeedSelectAccount or phoneProfileListClosed reads the two flags set below. A null
    // profile leaves the row's text alone and still sets the flags.
    if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(Row::Profile)); cell && profile) {
        cell->setDetailText(profile->name());
    }
    needSelectAccount_ = true;
    selectedAccountIsNew_ = true;
}

void MoreViewController::showProfilePasswordScreen() {
    // The block on the authentication view is lifted before the view is asked for, and the
    // covering image goes up before it as well. Without a shared delegate nothing is shown.
    if (auto delegate = CommonAppDelegate::shared()) {
        delegate->setBlockShowAuth(false);
        delegate->showBackImage(true);
        delegate->showAuthView();
    }
}

void MoreViewController::accountBlock(const std::shared_ptr<UserAccount>& profile, bool isNew) {
    if (!profile) {
        return;
    }
    // A pick settles the handshake here. Clearing both flags first keeps the close callback that
    // may follow from asking for the password again.
    needSelectAccount_ = false;
    selectedAccountIsNew_ = false;
    if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(cellFor(Row::Profile))) {
        cell->setDetailText(profile->name());
    }
    // The password is asked for only when the profile has one and was not just created: an
    // existing profile with a password gives true, a new one with a password gives false.
    const bool askPassword = profile->hasPassword() && !isNew;
    auto delegate = CommonAppDelegate::shared();
    if (actionsOnPad()) {
        if (auto presented = presentedViewController()) {
            presented->dismissViewControllerAnimated(true, nullptr);
        }
        // Dismissing from code does not go through the popover's own dismissal callbacks in UIKit,
        // so the fade is cleared by hand here.
        UIViewControllerOrvane::setFadeView(*this, false);
    } else if (auto navigation = navigationController()) {
        // The pop is animated only when no password screen is about to appear or already shown. A
        // pick that needs the password therefore jumps back to the menu at once, with no
        // transition running underneath.
        const bool animated = !askPassword && !(delegate && delegate->isShownAuthView());
        navigation->popToViewController(self<ui::ViewController>(), animated);
    }
    // Asked for after the list has been dismissed or popped, so that the password screen is not
    // opened from a list that is going away.
    if (askPassword) {
        showProfilePasswordScreen();
    }
}

void MoreViewController::checkNeedSelectAccount() {
    // Both the list's close callback and the popover's dismissal can lead here for one closing.
    // The flag is cleared before anything else, so the second call finds nothing to do. After
    // newAccountBlock both flags are true and no password is asked for.
    if (needSelectAccount_) {
        needSelectAccount_ = false;
        auto profile = openProfile();
        if (profile && profile->hasPassword() && !selectedAccountIsNew_) {
            showProfilePasswordScreen();
        }
    }
    // Cleared whether or not a selection was pending, so the mark of a new profile does not carry
    // over to the next time the list is opened.
    selectedAccountIsNew_ = false;
}

void MoreViewController::phoneProfileListClosed() {
    auto navigation = navigationController();
    if (needSelectAccount_) {
        needSelectAccount_ = false;
        auto profile = openProfile();
        if (profile && profile->hasPassword() && !selectedAccountIsNew_) {
            // The stack is popped without animation because the password screen follows
            // immediately. The return then skips the animated pop at the end;
            // selectedAccountIsNew_ needs no reset on this path, as the condition has just found
            // it false.
            if (navigation) {
                navigation->popToViewController(self<ui::ViewController>(), false);
            }
            showProfilePasswordScreen();
            return;
        }
        selectedAccountIsNew_ = false;
    }
    // The ordinary way out: no selection was pending, the profile has no password, or it is new.
    // The list slides away with the usual animation.
    if (navigation) {
        navigation->popToViewController(self<ui::ViewController>(), true);
    }
}

// ---- Entry points.

void MoreViewController::selectMoreInTabbar(
    std::function<void(const std::shared_ptr<ui::ViewController>&)> block) {
    // The block runs later, from the main queue, once the tab is selected. It may not run at all,
    // for instance when no tab controller is found, so callers cannot count on it for cleaning up.
    selectMoreInTabbarAttempt(std::move(block), 0);
}

void MoreViewController::selectMoreInTabbarAttempt(
    std::function<void(const std::shared_ptr<ui::ViewController>&)> block, int attempt) {
    auto window = ui::Application::sharedApplication()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    std::shared_ptr<ui::TabBarController> tabs = std::dynamic_pointer_cast<ui::TabBarController>(root);
    // The tab controller is either the window's root or the first child of that root; deeper
    // nesting is not searched.
    if (!tabs && root && !root->childViewControllers().empty()) {
        tabs = std::dynamic_pointer_cast<ui::TabBarController>(root->childViewControllers().front());
    }
    auto selected = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController())
                         : nullptr;
    // The selected tab must hold a navigation controller, because it is popped to its root below.
    // Otherwise the request ends here without the block being called.
    if (!selected) {
        return;
    }
    const bool pad = actionsOnPad();
    if (pad) {
        // On a tablet the screen visible in the tab being left may be a presented one, so it is
        // dismissed without animation before the stack is popped.
        if (auto visible = std::dynamic_pointer_cast<ViewController>(selected->visibleViewController())) {
            visible->dismissAnimated(false);
        }
    }
    selected->popToRootViewControllerAnimated(false);
    std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
    std::weak_ptr<ui::TabBarController> weakTabs = tabs;
    // The tab is switched in a later turn of the main queue, after the dismissal and pop above
    // have been issued. Screen and tab controller are held weakly, so the step is dropped if
    // either has gone.
    fnd::DispatchQueue::main().async([weakSelf, weakTabs, block, attempt, pad] {
        auto strong = weakSelf.lock();
        auto tabBar = weakTabs.lock();
        if (!strong || !tabBar) {
            return;
        }
        // Index 4 is the fifth tab, the More tab. Reordering the tabs means changing this number
        // too.
        tabBar->setSelectedIndex(4);
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabBar->selectedViewController());
        if (!navigation) {
            return;
        }
        if (auto passcode = std::dynamic_pointer_cast<PasscodeViewController>(navigation->presentedViewController())) {
            // A passcode screen over the tab is closed first, and then the whole attempt starts
            // over from the window lookup. The attempt number is passed on unchanged, so this
            // round does not use up one of the tries.
            passcode->dismissViewControllerAnimated(false, [weakSelf, block, attempt] {
                if (auto again = weakSelf.lock()) {
                    again->selectMoreInTabbarAttempt(block, attempt);
                }
            });
            return;
        }
        auto rootController = navigation->viewControllers().empty() ? nullptr
                                                                    : navigation->viewControllers().front();
        // Only the tablet insists that the tab's root is the More screen. A phone goes on to the
        // block with whatever root it finds, which can be null for an empty stack.
        if (pad) {
            if (!std::dynamic_pointer_cast<MoreViewController>(rootController)) {
                // The tab's root may still be coming; a root that never is the More screen ends
                // the tries instead of retrying for ever.
                if (attempt + 1 >= kSelectMoreTries) {
                    OV_LOG_WARN("MoreViewController: the More tab's root did not appear, giving up");
                    return;
                }
                fnd::DispatchQueue::main().asyncAfter(kSelectMoreRetryDelay, [weakSelf, block, attempt] {
                    if (auto again = weakSelf.lock()) {
                        again->selectMoreInTabbarAttempt(block, attempt + 1);
                    }
                });
                return;
            }
            // The screens dismissed from code above may have left their tab dimmed, so the fade is
            // cleared on the visible screen of each navigation tab, not just this one.
            for (const auto& controller : tabBar->viewControllers()) {
                if (auto tab = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
                    if (auto visible = tab->visibleViewController()) {
                        UIViewControllerOrvane::setFadeView(*visible, false);
                    }
                }
            }
        }
        if (block) {
            block(rootController);
        }
    });
}

std::shared_ptr<ui::NavigationController> MoreViewController::presentedNavigation() const {
    return std::dynamic_pointer_cast<ui::NavigationController>(presentedViewController());
}

void MoreViewController::openSyncController() {
    selectMoreInTabbar([weakSelf = std::weak_ptr<MoreViewController>(self<MoreViewController>())](
                           const std::shared_ptr<ui::ViewController>&) {
        auto strong = weakSelf.lock();
        if (!strong) {
            return;
        }
        // Set before the check below, because on the early return viewDidAppear has to find it in
        // order to open the settings.
        strong->needOpenSync_ = true;
        auto navigation = strong->navigationController();
        // If the menu is on top but has not appeared yet, its viewDidAppear is still to come and
        // will do the opening. In every other case that call cannot be counted on, so a short
        // timer opens the settings from here.
        const bool isTop = navigation && navigation->topViewController().get() == strong.get();
        if (!strong->isViewAppeared() && isTop) {
            // Opened once the screen has appeared.
            return;
        }
        fnd::DispatchQueue::main().asyncAfter(0.01, [weakSelf] {
            if (auto again = weakSelf.lock()) {
                again->openSyncStep();
            }
        });
    });
}

void MoreViewController::openSyncStep() {
    // Cleared before the search for an open screen, so the delayed check in viewDidAppear finds it
    // false and does not open the settings a second time.
    needOpenSync_ = false;
    if (actionsOnPad()) {
        if (auto presented = presentedNavigation()) {
            for (const auto& controller : presented->viewControllers()) {
                // The class is compared by name because the screen comes from a hook and its type
                // is not included here. Renaming that class would make this test miss an open
                // screen and stack a second one.
                if (controller && controller->className() == "SyncSettingsViewController") {
                    return;
                }
            }
        }
    } else if (auto navigation = navigationController()) {
        for (const auto& controller : navigation->viewControllers()) {
            if (controller && controller->className() == "SyncSettingsViewController") {
                return;
            }
        }
    }
    openSyncSettingsNow();
}

// Opens the settings without looking for an open copy; openSyncStep is the variant that looks
// first.
void MoreViewController::openSyncSettingsNow() {
    if (actionsOnPad()) {
        showViewControllerWithIdentifier(kSyncIdentifier, cellFor(Row::Sync));
    } else {
        performMoreSegue(kSyncSegue);
    }
}

void MoreViewController::openMFASettings() {
    selectMoreInTabbar([weakSelf = std::weak_ptr<MoreViewController>(self<MoreViewController>())](
                           const std::shared_ptr<ui::ViewController>&) {
        auto strong = weakSelf.lock();
        if (!strong) {
            return;
        }
        auto presented = strong->presentedViewController();
        // A presented screen is closed first and the rest continues in its completion, since the
        // account screen cannot be presented while another is still up. A screen already on its
        // way out is not dismissed twice.
        if (presented && !presented->isBeingDismissed()) {
            presented->dismissViewControllerAnimated(true, [weakSelf] {
                if (auto again = weakSelf.lock()) {
                    again->scrollToTopAndOpenMFASettings();
                }
            });
            return;
        }
        strong->scrollToTopAndOpenMFASettings();
    });
}

void MoreViewController::scrollToTopAndOpenMFASettings() {
    // A phone needs no scrolling. On a tablet the profile screen points at the account row, so
    // that row has to be brought into view first.
    if (!actionsOnPad()) {
        handleOrvaneAccountAndOpenMFASettingsIfNeeded(true);
        return;
    }
    const auto path = indexPathOf(Row::Account);
    if (!path) {
        return;
    }
    // The scroll itself is not animated: the block animation moves the table to the account
    // row, and the account screen opens once the row is in place.
    std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
    ui::View::animateWithDuration(
        kAccountScrollDuration, 0, ui::AnimationOption::AllowUserInteraction,
        [weakSelf, path = *path] {
            if (auto strong = weakSelf.lock()) {
                strong->tableView_->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle,
                                                           false);
            }
        },
        [weakSelf](bool) {
            // The animation's finished flag is ignored, so the account screen opens even if the
            // scroll was interrupted.
            if (auto strong = weakSelf.lock()) {
                strong->handleOrvaneAccountAndOpenMFASettingsIfNeeded(true);
            }
        });
}

void MoreViewController::openBackupListViewControllerWithRestoreBackupPath(
    const std::optional<std::string>& path) {
    if (!actionsOnPad()) {
        auto navigation = navigationController();
        auto top = navigation ? navigation->topViewController() : nullptr;
        // If the list is already on top it takes the path directly, and pathToRestoreBackup_ is
        // not touched.
        if (auto* shown = dynamic_cast<BackupListScreen*>(top.get())) {
            shown->restoreBackupWithUrl(path);
            return;
        }
        // The member carries the path through the segue to prepareBackupList, which takes it. The
        // reset after the segue matters when no list was made: a leftover path would otherwise
        // start a restore the next time the list is opened.
        pathToRestoreBackup_ = path;
        performMoreSegue(kBackupSegue);
        pathToRestoreBackup_.reset();
        return;
    }
    pathToRestoreBackup_ = path;
    auto presented = presentedViewController();
    if (!presented) {
        if (auto tabs = tabBarController()) {
            tabs->tabBar()->setBackgroundImage(UIImageOrvane::tabBarBackgroundImage());
        }
        showViewControllerWithIdentifier(kBackupIdentifier, cellFor(Row::Backup));
        pathToRestoreBackup_.reset();
        return;
    }
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented)) {
        // The popover already shows the backup list, so it restores in place and the pending path
        // is cleared here, as prepareBackupList is not involved.
        if (auto* shown = dynamic_cast<BackupListScreen*>(navigation->topViewController().get())) {
            shown->restoreBackupWithUrl(pathToRestoreBackup_);
            pathToRestoreBackup_.reset();
            return;
        }
        std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
        // Another screen is up and has to go first. The path must stay in the member until the
        // completion has shown the list, so there is no reset before the return below.
        navigation->dismissViewControllerAnimated(true, [weakSelf] {
            if (auto strong = weakSelf.lock()) {
                strong->showViewControllerWithIdentifier(kBackupIdentifier, strong->cellFor(Row::Backup));
                strong->pathToRestoreBackup_.reset();
            }
        });
        return;
    }
    // What is presented is not a navigation controller, so the request is dropped together with
    // its path, which keeps a later opening from picking it up.
    pathToRestoreBackup_.reset();
}

// Selects the More tab after half a second and then takes one of two ways: a backup list already
// showing is told directly to create and share, and otherwise the list is opened with the
// kCreateAndShareBackup sender, which makes prepareBackupList do the same.
void MoreViewController::openBackupListAndShareBackupViewController() {
    std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
    fnd::DispatchQueue::main().asyncAfter(0.5, [weakSelf] {
        auto strong = weakSelf.lock();
        if (!strong) {
            return;
        }
        strong->selectMoreInTabbar([weakSelf](const std::shared_ptr<ui::ViewController>&) {
            auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            // Both arguments are the same object: the reference is used to call it, the pointer to
            // make the weak reference for the callback. The steps match those in prepareBackupList
            // and should change together with them.
            auto createAndShare = [](BackupListScreen& list, const std::shared_ptr<ui::ViewController>& shown) {
                std::weak_ptr<ui::ViewController> weakList = shown;
                list.createBackup([weakList] {
                    auto alive = weakList.lock();
                    if (auto* created = dynamic_cast<BackupListScreen*>(alive.get())) {
                        created->shareBackup();
                    }
                });
            };
            if (!actionsOnPad()) {
                auto navigation = self->navigationController();
                auto top = navigation ? navigation->topViewController() : nullptr;
                if (auto* shown = dynamic_cast<BackupListScreen*>(top.get())) {
                    createAndShare(*shown, top);
                    return;
                }
                // The string travels as a SenderTag to prepareForSegue, which passes it on to
                // prepareBackupList.
                self->performMoreSegue(kBackupSegue, kCreateAndShareBackup);
                return;
            }
            auto presented = self->presentedViewController();
            if (!presented) {
                if (auto tabs = self->tabBarController()) {
                    tabs->tabBar()->setBackgroundImage(UIImageOrvane::tabBarBackgroundImage());
                }
                self->showViewControllerWithIdentifier(kBackupIdentifier, self->cellFor(Row::Backup),
                                                       kCreateAndShareBackup);
                return;
            }
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented);
            if (!navigation) {
                return;
            }
            auto top = navigation->topViewController();
            if (auto* shown = dynamic_cast<BackupListScreen*>(top.get())) {
                createAndShare(*shown, top);
                return;
            }
            // The list is shown from the completion, once the other popover is gone, with the same
            // sender as when nothing was presented.
            navigation->dismissViewControllerAnimated(true, [weakSelf] {
                if (auto again = weakSelf.lock()) {
                    again->showViewControllerWithIdentifier(kBackupIdentifier, again->cellFor(Row::Backup),
                                                            kCreateAndShareBackup);
                }
            });
        });
    });
}

// ---- Deferred actions on appearance.

void MoreViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Updating the footer's height can move the table, so the scroll position is read before and
    // put back after. Without this the menu could jump each time it appears.
    const fnd::Point offset = tableView_->contentOffset();
    updateFootterHeight();
    tableView_->setContentOffset(offset);
    if (!actionsOnPad()) {
        UIViewControllerOrvane::customShowTabBar(*this);
    }
    std::weak_ptr<MoreViewController> weakSelf = self<MoreViewController>();
    if (needOpenSync_) {
        fnd::DispatchQueue::main().asyncAfter(0.5, [weakSelf] {
            // The flag is read again after the delay, because openSyncController's own timer may
            // have opened the settings and cleared it in the meantime.
            if (auto strong = weakSelf.lock(); strong && strong->needOpenSync_) {
                strong->openSyncStep();
            }
        });
    }
    if (needSendUserAction_) {
        // Cleared before the action is reported, so returning from a pushed screen does not count
        // as another visit to the tab.
        needSendUserAction_ = false;
        if (auto delegate = CommonAppDelegate::shared()) {
            if (const auto& handler = delegate->userActionHandler()) {
                handler->handleAction(kMoreTabUserAction);
            }
        }
    }
    if (auto delegate = appDelegate(); delegate && delegate->needShowSync()) {
        // The request is taken back from the delegate before the delay, so a second appearance
        // within those 0.3 seconds does not open the settings twice.
        delegate->setNeedShowSync(false);
        fnd::DispatchQueue::main().asyncAfter(0.3, [weakSelf] {
            if (auto strong = weakSelf.lock()) {
                strong->openSyncSettingsNow();
            }
        });
    }
}

// ---- Popovers.

void MoreViewController::presentationControllerWillPresentWithAdaptiveStyle(
    ui::PresentationController& controller, ui::ModalPresentationStyle style,
    const std::shared_ptr<ui::TransitionCoordinator>&) {
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller.presentedViewController());
    if (!navigation || navigation->viewControllers().empty()) {
        return;
    }
    auto first = navigation->viewControllers().front();
    // Only the close button this menu gave the popover's screen comes and goes with the style:
    // a screen that has its own (the sync settings on a tablet) keeps it in either.
    const auto left = first->navigationItem()->leftBarButtonItem();
    // Compared by identity with the button made below. The test of left matters: with no button
    // and an expired weak reference both sides would be null and would compare equal.
    const bool ours = left && left == popoverClose_.lock();
    // None means the screen stays a popover. It can be closed by tapping outside, so the menu's
    // own close button comes off, and the menu behind it is dimmed.
    if (style == ui::ModalPresentationStyle::None) {
        if (ours) first->navigationItem()->setLeftBarButtonItem(nullptr);
        UIViewControllerOrvane::setFadeView(*this, true);
        return;
    }
    // The screen fills the display and brings its own button, which is kept; only the fade is
    // removed.
    if (left && !ours) {
        UIViewControllerOrvane::setFadeView(*this, false);
        return;
    }
    auto close = ui::BarButtonItem::itemWithTitle(actionText("CloseButtonTitle"),
                                                  ui::BarButtonItemStyle::Plain);
    // A new button is made each time the screen goes full screen, and this reference follows the
    // latest. It is weak because the navigation item owns the button.
    popoverClose_ = close;
    std::weak_ptr<ui::ViewController> weakFirst = first;
    // The button belongs to the screen it closes, so the screen is captured weakly to avoid a
    // cycle. Screens of the application close through closeButtonClick, others by a plain
    // dismissal.
    close->setAction([weakFirst](ui::BarButtonItem&) {
        if (auto screen = std::dynamic_pointer_cast<ViewController>(weakFirst.lock())) {
            screen->closeButtonClick();
        } else if (auto plain = weakFirst.lock()) {
            plain->dismissViewControllerAnimated(true, nullptr);
        }
    });
    first->navigationItem()->setLeftBarButtonItem(close);
    UIViewControllerOrvane::setFadeView(*this, false);
}

bool MoreViewController::popoverPresentationControllerShouldDismissPopover(
    ui::PopoverPresentationController& controller) {
    auto presented = controller.presentedViewController();
    // A screen marked as modal refuses a tap outside it, and the menu stays dimmed because the
    // method returns before the fade is cleared.
    if (presented && presented->isModalInPresentation()) {
        return false;
    }
    UIViewControllerOrvane::setFadeView(*this, false);
    return true;
}

void MoreViewController::refreshBadgesAfterPopover() {
    // The theme row and the tab's badge may be out of date after a popover such as the theme list,
    // so both are brought up to date together.
    updateThemeCell();
    updateTabbarThemeBadge();
}

void MoreViewController::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    UIViewControllerOrvane::setFadeView(*this, false);
    refreshBadgesAfterPopover();
    // Finishes a profile selection when the list was closed by a tap outside it. If its close
    // callback has already run, the flag is clear and nothing more happens.
    checkNeedSelectAccount();
}

void MoreViewController::popoverPresentationControllerWillRepositionPopoverToRect(
    ui::PopoverPresentationController& controller, fnd::Rect&, std::shared_ptr<ui::View>&) {
    // When the layout changes, the row the popover points at may have scrolled out of view, so it
    // is brought back to the middle. Only the cell was remembered, so its row is found by
    // searching cells_; a row that is not in the current menu has no path and is skipped. The
    // given rectangle and view are left unchanged.
    if (auto cell = selectedCell()) {
        for (const auto& [row, stored] : cells_) {
            if (stored == cell) {
                if (auto path = indexPathOf(row)) {
                    tableView_->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::Middle, false);
                }
            }
        }
    }
    controller.setBackgroundColor(UIColorOrvane::popoverColor());
}

void MoreViewController::viewControllerDidDismiss(ViewController&) {
    // Reached when a screen that has the menu as its delegate reports its own dismissal, which
    // removes the fade the popover put over the menu.
    UIViewControllerOrvane::setFadeView(*this, false);
}

// ---- The diagnostic mail.

void MoreViewController::presentAlertController(const std::shared_ptr<ui::AlertController>& sheet) {
    if (!sheet) {
        return;
    }
    // On a tablet the sheet is tied to the support row at the middle of its top edge: a cell 600
    // wide gives the point 300, 0. The down arrow places the sheet above the row.
    if (actionsOnPad()) {
        if (auto popover = sheet->popoverPresentationController()) {
            if (auto cell = cellFor(Row::Support)) {
                popover->setSourceView(cell);
                popover->setSourceRect(fnd::Rect(cell->bounds().size.width / 2, 0, 0, 0));
                popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Down);
            }
        }
    }
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(sheet, true, nullptr);
}

void MoreViewController::presentMailViewController(
    const std::shared_ptr<ui::MailComposeViewController>& composer) {
    if (composer) {
        presentViewController(composer, true, nullptr);
    }
}

void MoreViewController::dismissMailController(
    const std::shared_ptr<ui::MailComposeViewController>& composer) {
    if (composer) {
        composer->dismissViewControllerAnimated(true, nullptr);
    }
}

}  // namespace orv
