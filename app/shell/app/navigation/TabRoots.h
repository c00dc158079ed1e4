#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace orv {

// The five tabs of the main interface, in their order (0 planner,
// 1 accounts, 2 budget, 3 reports, 4 More), and the navigation controllers
// that hold their root screens. The root screens belong to the screens'
// libraries, which register them at start-up in the ControllerRegistry
// under the identifiers below (the tablet's with "_iPad"); a tab whose root
// is not registered shows a placeholder with the tab's title and pictures.
class TabRoots {
public:
    static constexpr int64_t kTabCount = 5;
    static constexpr const char* kPadSuffix = "_iPad";

    // The tab's accessibility identifier: "tab.0" to "tab.4".
    static std::string tabIdentifier(int64_t index);
    // The localisation key of the tab's title ("" out of range).
    static const char* tabTitleKey(int64_t index);
    // The registry identifier of the tab's root screen on a phone or a tablet.
    static std::string rootIdentifier(int64_t index, bool pad);
    // The theme's pictures of the tab, normal and selected.
    static cg::ImagePtr tabImage(int64_t index);
    static cg::ImagePtr tabActiveImage(int64_t index);

    // The tab's navigation controller: the registered root (a registered
    // navigation controller is taken as it is) or the placeholder, with the
    // tab item's tag and identifier set.
    static std::shared_ptr<ui::NavigationController> makeTab(int64_t index, bool pad);
    // The five, in order.
    static std::vector<std::shared_ptr<ui::ViewController>> makeTabs(bool pad);
};

}  // namespace orv
