/*
 * Builds and keeps up to date a plain tab screen: a centred picture, a title and a note, with up
 * to two buttons beneath on the More tab. loadView() makes the views without frames or colours,
 * viewDidLoad() hooks them to language, theme and badge changes, and viewDidLayoutSubviews()
 * places them. localize() and applyTheme() both end in updateTabBarItem(), so the tab bar item is
 * refreshed along with the screen. The backup methods all go through showBackupList(), which
 * reuses a list already on top of the stack or pushes a new one.
 */
#include "app/shell/navigation/TabPlaceholderViewController.h"

#include <algorithm>
#include <cmath>

#include "app/settings/InterfaceLanguage.h"
#include "app/shell/launch/AppDelegate.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Button.h"
#include "app/shell/navigation/TabBadges.h"
#include "app/shell/navigation/TabRoots.h"
#include "app/shell/services/BadgeManager.h"
#include "app/storage/DatabaseProvider.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

// The side of the picture's place when the tab has no picture.
constexpr double kImageSide = 30;
// Serves as the side margin and as the gap between rows; title and message stand half of it apart.
constexpr double kSpacing = 12;
constexpr double kTitleHeight = 28;
constexpr double kMessageHeight = 22;
constexpr double kButtonHeight = 44;

}  // namespace

// The title is set here, before any view exists, so that the tab bar item can take its text from
// title() without the screen having been opened.
void TabPlaceholderViewController::didInit() {
    ui::ViewController::didInit();
    setTitle(InterfaceLanguage::localizedString(TabRoots::tabTitleKey(tabIndex_)));
}

// Which buttons exist is settled here once: a screen registered after this has run gets no button,
// and the null pointer left behind is what the later methods test for. Button titles are left to
// localize(), colours to applyTheme().
void TabPlaceholderViewController::loadView() {
    auto root = ui::create<ui::View>(ui::Environment::current().screenBounds());
    root->setAccessibilityIdentifier("tab.root." + std::to_string(tabIndex_));
    imageView_ = ui::create<ui::ImageView>();
    // The tab's picture at its own size: it has pixels for the screen's scale, and enlarged it
    // would look soft.
    imageView_->setContentMode(ui::ContentMode::Center);
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setFont(fnd::Font::boldSystemFontOfSize(22));
    titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    messageLabel_ = ui::create<ui::Label>();
    messageLabel_->setFont(fnd::Font::systemFontOfSize(15));
    messageLabel_->setTextAlignment(fnd::TextAlignment::Center);
    messageLabel_->setText(kNotBuiltText);
    messageLabel_->setAccessibilityIdentifier("tab.placeholder." + std::to_string(tabIndex_));
    root->addSubview(imageView_);
    root->addSubview(titleLabel_);
    root->addSubview(messageLabel_);
    if (tabIndex_ == TabBadges::kMoreTab) {
        // The controller owns the buttons and the buttons own their actions, so a strong pointer
        // in an action would form a cycle and the controller would not be freed.
        std::weak_ptr<TabPlaceholderViewController> weakSelf = self<TabPlaceholderViewController>();
        auto makeButton = [&](const char* identifier, std::function<void()> action) {
            auto button = ui::create<ui::Button>();
            button->setAccessibilityIdentifier(identifier);
            button->addAction(ui::ControlEvent::TouchUpInside, std::move(action));
            root->addSubview(button);
            return button;
        };
        if (ControllerRegistry::contains(BackupListScreen::kControllerID)) {
            backupsButton_ = makeButton("more.backups", [weakSelf] {
                if (auto self = weakSelf.lock()) {
                    self->showBackupList(std::nullopt);
                }
            });
        }
        if (ControllerRegistry::contains(kTransferControllerID)) {
            transferButton_ = makeButton("more.transfer", [weakSelf] {
                if (auto self = weakSelf.lock()) {
                    self->openTransfer();
                }
            });
        }
    }
    setView(root);
}

// Returns the list now on top, or null when there is no navigation controller or the registry
// gives no BackupListScreen. A path reaches a list already shown as a direct restore call, and a
// new one as a property set beforehand. Without a path, a shown list is left as it is.
std::shared_ptr<ui::ViewController> TabPlaceholderViewController::showBackupList(
    const std::optional<std::string>& path) {
    auto navigation = navigationController();
    if (!navigation) {
        return nullptr;
    }
    auto top = navigation->topViewController();
    // Only the top of the stack is looked at; dynamic_cast gives null for a null pointer as well
    // as for another type.
    if (auto* shown = dynamic_cast<BackupListScreen*>(top.get())) {
        // The list is already there: it takes the file itself.
        if (path) {
            shown->restoreBackupWithUrl(path);
        }
        return top;
    }
    auto list = ControllerRegistry::instantiate(BackupListScreen::kControllerID);
    auto* screen = dynamic_cast<BackupListScreen*>(list.get());
    if (!screen) {
        return nullptr;
    }
    // Set before the push, so that the new screen already holds the path when its view loads.
    screen->setPathToRestoreBackup(path);
    navigation->pushViewController(list, true);
    return list;
}

void TabPlaceholderViewController::openBackupListViewControllerWithRestoreBackupPath(
    const std::optional<std::string>& path) {
    showBackupList(path);
}

// Sharing waits for the completion of createBackup(), since the backup has to exist first. The
// callback holds the list weakly: if the list has been closed by then, lock() gives null, the cast
// gives null too, and sharing is skipped.
void TabPlaceholderViewController::openBackupListAndShareBackupViewController() {
    auto list = showBackupList(std::nullopt);
    auto* screen = dynamic_cast<BackupListScreen*>(list.get());
    if (!screen) {
        return;
    }
    std::weak_ptr<ui::ViewController> weakList = list;
    screen->createBackup([weakList] {
        auto shown = weakList.lock();
        if (auto* backups = dynamic_cast<BackupListScreen*>(shown.get())) {
            backups->shareBackup();
        }
    });
}

void TabPlaceholderViewController::openTransfer() {
    if (auto transfer = ControllerRegistry::instantiate(kTransferControllerID)) {
        presentViewController(transfer, true, nullptr);
    }
}

void TabPlaceholderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    std::weak_ptr<TabPlaceholderViewController> weakSelf = self<TabPlaceholderViewController>();
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto strong = weakSelf.lock()) {
            strong->localize();
        }
    });
    UIViewControllerOrvane::addThemeTarget(*this);
    applyTheme();
    if (tabIndex_ == TabBadges::kMoreTab) {
        // It stands in only while the delegate has no More screen of its own.
        auto delegate = std::dynamic_pointer_cast<AppDelegate>(CommonAppDelegate::shared());
        // The first claimant stays: a More screen already set on the delegate is not replaced.
        if (delegate && !delegate->moreViewController()) {
            delegate->setMoreViewController(self<ui::ViewController>());
        }
    }
    // The badges follow the badge manager and each opened profile, as the tab's screen would.
    if (tabIndex_ == TabBadges::kAccountsTab || tabIndex_ == TabBadges::kMoreTab) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const char* name : {BadgeManager::kBadgeManagerDidChangedNotification,
                                 DatabaseProvider::kDidLoadDataProviderNotification}) {
            // The main queue is asked for because the handler changes the tab bar item, which is
            // user interface. The tokens are kept for the destructor to remove.
            badgeObservers_.push_back(center.addObserver(name, nullptr,
                                                         &fnd::OperationQueue::mainQueue(),
                                                         [weakSelf](const fnd::Notification&) {
                                                             if (auto strong = weakSelf.lock()) {
                                                                 strong->updateTabBarItem();
                                                             }
                                                         }));
        }
    }
}

// The handlers hold the controller weakly, so they do not keep it alive, but their registrations
// would stay in the centre if the tokens were not removed here.
TabPlaceholderViewController::~TabPlaceholderViewController() {
    for (const auto& token : badgeObservers_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

// The title comes first, because both the label and updateTabBarItem() read it back through
// title(). The null checks cover a call before loadView() and the tabs without buttons.
void TabPlaceholderViewController::localize() {
    setTitle(InterfaceLanguage::localizedString(TabRoots::tabTitleKey(tabIndex_)));
    if (titleLabel_) {
        titleLabel_->setText(title());
    }
    if (backupsButton_) {
        backupsButton_->setTitle(InterfaceLanguage::localizedString("BackupDialogTitle"),
                                 ui::ControlStates::Normal);
    }
    if (transferButton_) {
        transferButton_->setTitle(InterfaceLanguage::localizedString("TransferButtonTitle"),
                                  ui::ControlStates::Normal);
    }
    updateTabBarItem();
}

// Inside a navigation controller the tab bar shows that controller's item, so the screen's own
// item is used only without one. With no badge manager the badge keeps its former value while
// title and pictures are still set.
void TabPlaceholderViewController::updateTabBarItem() {
    auto navigation = navigationController();
    auto item = navigation ? navigation->tabBarItem() : tabBarItem();
    item->setTitle(title());
    item->setImage(TabRoots::tabImage(tabIndex_));
    item->setSelectedImage(TabRoots::tabActiveImage(tabIndex_));
    if (auto manager = BadgeManager::sharedManager()) {
        item->setBadgeValue(TabBadges::badgeValueForTab(tabIndex_, *manager));
    }
}

void TabPlaceholderViewController::applyTheme() {
    // Until loadView() has run the view pointers below are null. viewDidLoad() calls this method
    // again, so a theme change that came earlier is not lost.
    if (!isViewLoaded()) {
        return;
    }
    view()->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    imageView_->setImage(TabRoots::tabActiveImage(tabIndex_));
    // The picture was just replaced and the layout is computed from its size, so the frames have
    // to be worked out anew.
    view()->setNeedsLayout();
    // The title in the tint and the note in the theme's secondary colour (that of the tabs
    // not chosen), on the theme's background, light or dark; the bar's title follows the
    // tint too, as a themed screen's does.
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    imageView_->setTintColor(tint);
    titleLabel_->setTextColor(tint);
    messageLabel_->setTextColor(UIColorOrvane::barShadowColor());
    for (const auto& button : {backupsButton_, transferButton_}) {
        if (button) {
            button->setTitleColor(tint, ui::ControlStates::Normal);
        }
    }
    if (auto navigation = navigationController()) {
        const auto& bar = navigation->navigationBar();
        // The present attributes are read and only the colour changed, which keeps the font and
        // whatever else was set on the bar.
        fnd::TextAttributes attributes = bar->titleTextAttributes();
        attributes.foregroundColor = tint.rgba();
        bar->setTitleTextAttributes(attributes);
        bar->setTintColor(tint);
    }
    updateTabBarItem();
}

// Centres picture, title and message as one block. Without a picture the block is 30 + 12 + 28 + 6
// + 22 = 98 high; in bounds of 320 by 480 at the origin it starts at y 191, with the title at 233
// and the message at 267, each 296 wide. The buttons are not part of the total, so the block
// stands at the same height with or without them.
void TabPlaceholderViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // Bounds narrower than both margins together, 24, would give a negative width; it is held at
    // zero.
    const double width = std::max(0.0, bounds.width() - 2 * kSpacing);
    const auto& picture = imageView_->image();
    const fnd::Size art = picture ? picture->size() : fnd::Size{kImageSide, kImageSide};
    const double total = art.height + kSpacing + kTitleHeight + kSpacing / 2 + kMessageHeight;
    // Rounding keeps the offset whole, so texts and picture do not fall between points. Bounds
    // lower than the block give a negative offset, and it then overhangs top and bottom alike.
    double y = bounds.origin.y + std::round((bounds.height() - total) / 2);
    imageView_->setFrame(fnd::Rect(bounds.origin.x + std::round((bounds.width() - art.width) / 2),
                                   y, art.width, art.height));
    y += art.height + kSpacing;
    titleLabel_->setFrame(fnd::Rect(bounds.origin.x + kSpacing, y, width, kTitleHeight));
    y += kTitleHeight + kSpacing / 2;
    messageLabel_->setFrame(fnd::Rect(bounds.origin.x + kSpacing, y, width, kMessageHeight));
    y += kMessageHeight + kSpacing;
    for (const auto& button : {backupsButton_, transferButton_}) {
        if (button) {
            button->setFrame(fnd::Rect(bounds.origin.x + kSpacing, y, width, kButtonHeight));
            // Advances only for a button that exists, so a lone transfer button takes the first
            // place. In the example above the buttons stand at 301 and 345, touching each other.
            y += kButtonHeight;
        }
    }
}

}  // namespace orv
