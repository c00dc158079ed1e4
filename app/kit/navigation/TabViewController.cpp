/*
 * Gathers the controllers whose views sit in the container views and serves them to a tab view as
 * its pages. loadView makes sure a tab view exists, viewDidLoad then collects the pages and
 * reloads it, and the data source methods answer from the collected list by index.
 */
#include "app/kit/navigation/TabViewController.h"

#include <algorithm>

namespace orv {

void TabViewController::setTabView(const std::shared_ptr<TabView>& tabView) {
    tabView_ = tabView;
    if (tabView) {
        auto self = this->self<TabViewController>();
        tabView->setDataSource(std::static_pointer_cast<TabViewDataSource>(self));
        tabView->setDelegate(std::static_pointer_cast<TabViewDelegate>(self));
    }
}

void TabViewController::loadView() {
    ui::ViewController::loadView();
    // Without a layout that made one, the tab view fills the controller's view.
    if (!tabView()) {
        auto made = ui::create<TabView>(view()->bounds());
        made->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  ui::Autoresizing::FlexibleHeight);
        // The view hierarchy has to own the new tab view, because setTabView keeps only a weak
        // reference.
        view()->addSubview(made);
        setTabView(made);
    }
}

void TabViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto containers = containerViews_;
    // A stable sort leaves containers with equal tags in the order they were given.
    std::stable_sort(containers.begin(), containers.end(),
                     [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
    std::vector<std::shared_ptr<ui::ViewController>> pages;
    for (const auto& container : containers) {
        const auto& subviews = container->subviews();
        if (subviews.empty()) {
            continue;
        }
        // Copied as an owning pointer, because removing the view below changes the list that
        // subviews refers to.
        const auto page = subviews.front();
        // A controller's root view has that controller as its next responder; other views are left
        // in place.
        if (auto controller =
                std::dynamic_pointer_cast<ui::ViewController>(page->nextResponder())) {
            pages.push_back(controller);
            page->removeFromSuperview();
        }
    }
    containerViews_.clear();
    // Must be in place before the reload, which asks this object for its count and titles.
    viewControllers_ = std::move(pages);
    if (auto tabs = tabView()) {
        tabs->reloadData();
    }
}

int64_t TabViewController::numberOfItemsInTabView(TabView& /*tabView*/) {
    return static_cast<int64_t>(viewControllers_.size());
}

std::string TabViewController::tabViewTitleForItemAtIndex(TabView& /*tabView*/, int64_t index) {
    if (index < 0 || static_cast<size_t>(index) >= viewControllers_.size()) {
        return std::string();
    }
    return viewControllers_[static_cast<size_t>(index)]->title();
}

std::shared_ptr<ui::View> TabViewController::tabViewViewForItemAtIndex(TabView& /*tabView*/,
                                                                       int64_t index) {
    if (index < 0 || static_cast<size_t>(index) >= viewControllers_.size()) {
        return nullptr;
    }
    return viewControllers_[static_cast<size_t>(index)]->view();
}

}  // namespace orv
