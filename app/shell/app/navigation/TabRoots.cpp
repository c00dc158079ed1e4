/*
 * Maps a tab index to its title key, root identifier and pictures through one table, and builds
 * the navigation controllers from it. makeTabs calls makeTab for each index. makeTab asks the
 * ControllerRegistry for the root, falls back to TabPlaceholderViewController, and then fills in
 * whatever the tab item still lacks.
 */
#include "app/shell/app/navigation/TabRoots.h"

#include "app/shell/app/navigation/TabPlaceholderViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarItem.h"

namespace orv {
namespace {

// The pictures are held as functions, not images, so each request asks UIImageOrvane again and can
// follow a theme change.
struct Tab {
    const char* titleKey;
    const char* rootIdentifier;
    cg::ImagePtr (*image)();
    cg::ImagePtr (*activeImage)();
};

// A row's position is its tab index, so reordering rows renumbers the tabs. Raise kTabCount
// together with a new row: a missing row would be left with null pointers, which tabAt does not
// detect.
const Tab kTabs[TabRoots::kTabCount] = {
    {"Today", "MainBillsViewController", &UIImageOrvane::tabBarBillsImage,
     &UIImageOrvane::tabBarBillsActiveImage},
    {"BalancePageTitle", "MainBalanceViewController", &UIImageOrvane::tabBarBalanceImage,
     &UIImageOrvane::tabBarBalanceActiveImage},
    {"InOutcomePageTitle", "MainBudgetViewController", &UIImageOrvane::tabBarBudgetImage,
     &UIImageOrvane::tabBarBudgetActiveImage},
    {"ReportsPageTitle", "MainReportViewController", &UIImageOrvane::tabBarReportsImage,
     &UIImageOrvane::tabBarReportsActiveImage},
    {"MoreControllerTitle", "MoreViewController", &UIImageOrvane::tabBarMoreImage,
     &UIImageOrvane::tabBarMoreActiveImage},
};

// The one range check for the table: -1 and 5 both give null, which the callers turn into an empty
// result.
const Tab* tabAt(int64_t index) {
    return index >= 0 && index < TabRoots::kTabCount ? &kTabs[index] : nullptr;
}

}  // namespace

std::string TabRoots::tabIdentifier(int64_t index) {
    return "tab." + std::to_string(index);
}

const char* TabRoots::tabTitleKey(int64_t index) {
    const Tab* tab = tabAt(index);
    return tab ? tab->titleKey : "";
}

std::string TabRoots::rootIdentifier(int64_t index, bool pad) {
    const Tab* tab = tabAt(index);
    if (!tab) {
        return {};
    }
    // Index 0 gives "MainBillsViewController" on a phone and "MainBillsViewController_iPad" on a
    // tablet.
    return std::string(tab->rootIdentifier) + (pad ? kPadSuffix : "");
}

cg::ImagePtr TabRoots::tabImage(int64_t index) {
    const Tab* tab = tabAt(index);
    return tab ? tab->image() : nullptr;
}

cg::ImagePtr TabRoots::tabActiveImage(int64_t index) {
    const Tab* tab = tabAt(index);
    return tab ? tab->activeImage() : nullptr;
}

std::shared_ptr<ui::NavigationController> TabRoots::makeTab(int64_t index, bool pad) {
    std::shared_ptr<ui::NavigationController> navigation;
    if (auto root = ControllerRegistry::instantiate(rootIdentifier(index, pad))) {
        navigation = std::dynamic_pointer_cast<ui::NavigationController>(root);
        if (!navigation) {
            navigation = ui::create<ui::NavigationController>(root);
        }
    } else {
        auto placeholder = ui::create<TabPlaceholderViewController>(index);
        navigation = ui::create<ui::NavigationController>(placeholder);
        // Called after the wrapping, so that the placeholder finds its navigation controller and
        // fills that item rather than its own.
        placeholder->updateTabBarItem();
    }
    auto item = navigation->tabBarItem();
    // The bar shows the navigation controller's item. A root that chose its tab's pictures
    // before it was inside the navigation controller put them on its own item (and moves
    // them over only once its tab is first shown): the tab takes them now, or the table's.
    if (!item->image()) {
        const auto top = navigation->topViewController();
        const auto own = top && top.get() != navigation.get() ? top->tabBarItem() : nullptr;
        // Both pictures come from the same source, decided by the root's normal picture, so a
        // root's picture is never paired with one from the table.
        item->setImage(own && own->image() ? own->image() : tabImage(index));
        item->setSelectedImage(own && own->image() ? own->selectedImage() : tabActiveImage(index));
    }
    // A title the root has already set is kept.
    if (item->title().empty()) {
        item->setTitle(InterfaceLanguage::localizedString(tabTitleKey(index)));
    }
    item->setTag(index);
    item->setAccessibilityIdentifier(tabIdentifier(index));
    return navigation;
}

std::vector<std::shared_ptr<ui::ViewController>> TabRoots::makeTabs(bool pad) {
    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    tabs.reserve(kTabCount);
    for (int64_t index = 0; index < kTabCount; ++index) {
        // Position in the result, tab index and item tag are the same number.
        tabs.push_back(makeTab(index, pad));
    }
    return tabs;
}

}  // namespace orv
