#pragma once

#include <functional>
#include <string>

namespace ui {
class View;
}  // namespace ui

namespace orv {

// What the filter screens need of the accounts screens above this library: their section
// header, registered by the accounts editor's start-up; until then the account filter's
// sections use the kit's SectionHeaderView.
struct FilterScreensHooks {
    // The layout of the account sections' header and how to title it.
    std::string accountSectionHeaderLayout;
    std::function<void(ui::View& header, const std::string& title)> setAccountSectionHeaderTitle;

    static const FilterScreensHooks& current();
    static void setCurrent(FilterScreensHooks hooks);
};

}  // namespace orv
