/*
 * Builds the tabbed root screen: a tab bar controller over navigation controllers, each wrapping a
 * blank white screen that carries the tab's title. didInit makes the tab bar controller and its
 * tabs, so tabs_ is already set when viewDidLoad embeds its view and viewDidLayoutSubviews resizes
 * it. Title key, tag and accessibility identifiers all derive from the tab's index.
 */
#include "app/shell/launch/InitialViewController.h"

#include <vector>

#include "app/settings/InterfaceLanguage.h"
#include "platform/graphics/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewTypes.h"

namespace orv {
namespace {

// The position is the tab index, so reordering these keys retitles the tabs. Too many entries fail
// to compile, but too few would leave a null key at the end.
constexpr const char* kInitialTabTitleKeys[InitialViewController::kTabCount] = {
    "Today", "BalancePageTitle", "InOutcomePageTitle", "ReportsPageTitle", "MoreControllerTitle"};

// The screen a tab shows until its own root screen exists.
std::shared_ptr<ui::ViewController> makePlaceholderRoot(int64_t index) {
    auto placeholder = ui::create<ui::ViewController>();
    const std::string title =
        InterfaceLanguage::localizedString(InitialViewController::tabTitleKey(index));
    placeholder->setTitle(title);
    placeholder->view()->setBackgroundColor(cg::Color::white());
    placeholder->view()->setAccessibilityIdentifier("tab.root." + std::to_string(index));
    return placeholder;
}

}  // namespace

std::string InitialViewController::tabIdentifier(int64_t index) {
    return "tab." + std::to_string(index);
}

// An index outside the array, such as -1 or 5, answers the empty key instead of reading past
// either end.
const char* InitialViewController::tabTitleKey(int64_t index) {
    return index >= 0 && index < kTabCount ? kInitialTabTitleKeys[index] : "";
}

void InitialViewController::didInit() {
    ui::ViewController::didInit();
    tabs_ = ui::create<ui::TabBarController>();
    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    for (int64_t index = 0; index < kTabCount; ++index) {
        auto root = makePlaceholderRoot(index);
        auto navigation = ui::create<ui::NavigationController>(root);
        auto item = navigation->tabBarItem();
        item->setTitle(root->title());
        item->setTag(index);
        item->setAccessibilityIdentifier(tabIdentifier(index));
        tabs.push_back(navigation);
    }
    tabs_->setViewControllers(std::move(tabs));
    tabs_->setSelectedIndex(0);
}

void InitialViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The child is added before its view enters the hierarchy and told of its parent only
    // afterwards, which is the usual containment order.
    addChildViewController(tabs_);
    auto tabView = tabs_->view();
    tabView->setFrame(view()->bounds());
    tabView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    view()->addSubview(tabView);
    tabs_->didMoveToParentViewController(this);
}

void InitialViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Only a tab view that is already loaded is resized, so a layout pass does not itself cause
    // the loading.
    if (tabs_->isViewLoaded()) {
        tabs_->view()->setFrame(view()->bounds());
    }
}

}  // namespace orv
