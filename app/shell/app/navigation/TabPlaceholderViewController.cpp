/*
 * Shows a centred picture, title and note for one tab and keeps that tab's bar item up to date.
 * The tab index picks the title key, the pictures and the badge, which are read afresh from
 * TabRoots and TabBadges on every update. loadView builds the subviews, then viewDidLoad
 * subscribes to language, theme and badge changes, whose handlers lead to updateTabBarItem. Frames
 * are worked out separately in viewDidLayoutSubviews, from the size of the picture then in place.
 */
#include "app/shell/app/navigation/TabPlaceholderViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/navigation/TabBadges.h"
#include "app/shell/app/navigation/TabRoots.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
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
// Used whole between picture and title and at both sides of the labels, and halved between title
// and note.
constexpr double kSpacing = 12;
constexpr double kPlaceholderTitleHeight = 28;
constexpr double kMessageHeight = 22;

}  // namespace

void TabPlaceholderViewController::didInit() {
    ui::ViewController::didInit();
    // Needed before the view loads: updateTabBarItem copies title() to the bar item, and
    // TabRoots::makeTab calls it without loading the view first.
    setTitle(InterfaceLanguage::localizedString(TabRoots::tabTitleKey(tabIndex_)));
}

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
    setView(root);
}

void TabPlaceholderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The handlers below are stored outside this object, so they hold it weakly. A strong pointer
    // in a badge observer would keep the controller alive, and the destructor that removes the
    // observer would never run.
    std::weak_ptr<TabPlaceholderViewController> weakSelf = self<TabPlaceholderViewController>();
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto strong = weakSelf.lock()) {
            strong->localize();
        }
    });
    UIViewControllerOrvane::addThemeTarget(*this);
    applyTheme();
    // The badges follow the badge manager and each opened profile, as the tab's screen would.
    if (tabIndex_ == TabBadges::kAccountsTab || tabIndex_ == TabBadges::kMoreTab) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        for (const char* name : {BadgeManager::kBadgeManagerDidChangedNotification,
                                 DatabaseProvider::kDidLoadDataProviderNotification}) {
            // Delivery goes through the main queue because the handler changes the tab bar item.
            // Each token is kept, as the destructor needs it to remove its observer.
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

TabPlaceholderViewController::~TabPlaceholderViewController() {
    for (const auto& token : badgeObservers_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

void TabPlaceholderViewController::localize() {
    setTitle(InterfaceLanguage::localizedString(TabRoots::tabTitleKey(tabIndex_)));
    // The labels exist only after loadView. A call before that still renews the title and the bar
    // item.
    if (titleLabel_) {
        titleLabel_->setText(title());
    }
    updateTabBarItem();
}

void TabPlaceholderViewController::updateTabBarItem() {
    // Inside a navigation controller the bar shows that controller's item, so writing to this
    // controller's own item would change nothing on screen.
    auto navigation = navigationController();
    auto item = navigation ? navigation->tabBarItem() : tabBarItem();
    item->setTitle(title());
    item->setImage(TabRoots::tabImage(tabIndex_));
    item->setSelectedImage(TabRoots::tabActiveImage(tabIndex_));
    // Without a manager the badge keeps its former value, while title and pictures are still
    // renewed.
    if (auto manager = BadgeManager::sharedManager()) {
        item->setBadgeValue(TabBadges::badgeValueForTab(tabIndex_, *manager));
    }
}

void TabPlaceholderViewController::applyTheme() {
    // imageView_ and the labels are null until loadView has run. viewDidLoad calls this method
    // again, so a theme change that came earlier is not lost.
    if (!isViewLoaded()) {
        return;
    }
    view()->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    imageView_->setImage(TabRoots::tabActiveImage(tabIndex_));
    // The new theme's picture may differ in size, and the frames depend on it.
    view()->setNeedsLayout();
    // The title in the tint and the note in the theme's secondary colour (that of the tabs
    // not chosen), on the theme's background, light or dark; the bar's title follows the
    // tint too, as a themed screen's does.
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    imageView_->setTintColor(tint);
    titleLabel_->setTextColor(tint);
    messageLabel_->setTextColor(UIColorOrvane::barShadowColor());
    if (auto navigation = navigationController()) {
        const auto& bar = navigation->navigationBar();
        // Works on the bar's present attributes and replaces only the colour, so a font or other
        // attribute set elsewhere survives.
        fnd::TextAttributes attributes = bar->titleTextAttributes();
        attributes.foregroundColor = tint.rgba();
        bar->setTitleTextAttributes(attributes);
        bar->setTintColor(tint);
    }
    updateTabBarItem();
}

void TabPlaceholderViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // Never negative: a view narrower than the two margins (24) gives labels of zero width.
    const double width = std::max(0.0, bounds.width() - 2 * kSpacing);
    const auto& picture = imageView_->image();
    const fnd::Size art = picture ? picture->size() : fnd::Size{kImageSide, kImageSide};
    // Without a picture this is 30 + 12 + 28 + 6 + 22 = 98. The terms must match the steps of y
    // below, or the block sits off centre.
    const double total =
        art.height + kSpacing + kPlaceholderTitleHeight + kSpacing / 2 + kMessageHeight;
    // In a view 800 high with a total of 98, y starts at 351, the title at 393 and the note at
    // 427, ending at 449. Rounding keeps the origin on whole points. If the view is lower than the
    // block, the offset is negative and the block overflows about equally above and below.
    double y = bounds.origin.y + std::round((bounds.height() - total) / 2);
    imageView_->setFrame(fnd::Rect(bounds.origin.x + std::round((bounds.width() - art.width) / 2),
                                   y, art.width, art.height));
    y += art.height + kSpacing;
    titleLabel_->setFrame(fnd::Rect(bounds.origin.x + kSpacing, y, width, kPlaceholderTitleHeight));
    y += kPlaceholderTitleHeight + kSpacing / 2;
    messageLabel_->setFrame(fnd::Rect(bounds.origin.x + kSpacing, y, width, kMessageHeight));
}

}  // namespace orv
