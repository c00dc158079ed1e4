#pragma once

// A controller whose pages are the child controllers its layout embeds in container views:
// once its view has loaded, the children's views move from their containers (in the order of
// the containers' tags) into the pages of its tab view.

#include <memory>
#include <vector>

#include "app/kit/navigation/TabView.h"
#include "platform/ui/ViewController.h"

namespace orv {

class TabViewController : public ui::ViewController,
                          public TabViewDataSource,
                          public TabViewDelegate {
public:
    using ui::ViewController::ViewController;

    std::shared_ptr<TabView> tabView() const { return tabView_.lock(); }
    void setTabView(const std::shared_ptr<TabView>& tabView);
    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const {
        return viewControllers_;
    }
    // The containers of the page controllers (an outlet collection); empty once the view has
    // loaded.
    const std::vector<std::shared_ptr<ui::View>>& containerViews() const { return containerViews_; }
    void setContainerViews(std::vector<std::shared_ptr<ui::View>> containers) {
        containerViews_ = std::move(containers);
    }

    void loadView() override;
    void viewDidLoad() override;

    int64_t numberOfItemsInTabView(TabView& tabView) override;
    std::string tabViewTitleForItemAtIndex(TabView& tabView, int64_t index) override;
    std::shared_ptr<ui::View> tabViewViewForItemAtIndex(TabView& tabView, int64_t index) override;

private:
    std::weak_ptr<TabView> tabView_;
    std::vector<std::shared_ptr<ui::ViewController>> viewControllers_;
    std::vector<std::shared_ptr<ui::View>> containerViews_;
};

}  // namespace orv
