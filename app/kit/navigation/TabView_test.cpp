/*
 * Exercises the tab view through real collection views, with text measurement replaced so that
 * title widths are exact numbers. Pages plays both data source and delegate and records the
 * indices it is told, and makeTabView brings a 300-point-wide view to a settled state before a
 * test acts on it. Drags and taps are imitated by calling the delegate methods directly and
 * setting offsets. Selection of titles is queued on the main queue, so tests that check it after a
 * reload have to drain that queue first.
 */
#include "app/kit/navigation/TabView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/navigation/TabContentCollectionViewCell.h"
#include "app/kit/navigation/TabTitleCollectionViewCell.h"
#include "app/kit/navigation/TabViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Measures a title as the number it spells, so a test names the text widths it wants.
class NumberWidthMeasurer : public fnd::TextMeasurer {
public:
    // The text "44" measures 44 points and becomes a 60-point title once the tab view adds its 16.
    // Text that does not start with a number measures 0.
    fnd::Size sizeOfString(std::string_view text, const fnd::Font& /*font*/) const override {
        return {std::strtod(std::string(text).c_str(), nullptr), 20};
    }
    fnd::FontMetrics metricsForFont(const fnd::Font& /*font*/) const override { return {}; }
};

class Pages : public TabViewDataSource, public TabViewDelegate {
public:
    explicit Pages(std::vector<std::string> titles) : titles(std::move(titles)) {
        // The parameter hides the member of the same name and has already been moved from, so the
        // loop has to go through this->titles.
        for (size_t i = 0; i < this->titles.size(); ++i) {
            views.push_back(ui::create<ui::View>());
        }
    }
    int64_t numberOfItemsInTabView(TabView& /*tabView*/) override {
        return static_cast<int64_t>(titles.size());
    }
    std::string tabViewTitleForItemAtIndex(TabView& /*tabView*/, int64_t index) override {
        // at() throws on an index outside the list, so a tab view asking for a page that does not
        // exist fails the test instead of reading stray memory.
        return titles.at(static_cast<size_t>(index));
    }
    std::shared_ptr<ui::View> tabViewViewForItemAtIndex(TabView& /*tabView*/,
                                                        int64_t index) override {
        return views.at(static_cast<size_t>(index));
    }
    void tabViewDidSelectTabAtIndex(TabView& /*tabView*/, int64_t index) override {
        // Repeats are kept, which lets tests check how often the delegate was told as well as
        // what.
        selected.push_back(index);
    }

    std::vector<std::string> titles;
    std::vector<std::shared_ptr<ui::View>> views;
    std::vector<int64_t> selected;
};

class TabViewTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        testing::UIKitTest::SetUp();
        // The measurer is shared by the whole process, so the former one is saved here and put
        // back in TearDown; otherwise later tests would measure text as numbers.
        savedMeasurer_ = fnd::TextMeasurer::shared();
        fnd::TextMeasurer::setShared(std::make_shared<NumberWidthMeasurer>());
    }
    void TearDown() override {
        fnd::TextMeasurer::setShared(savedMeasurer_);
        testing::UIKitTest::TearDown();
    }

    // A 300 × 400 tab view in a window, its title strip shown, filled from `pages`.
    std::shared_ptr<TabView> makeTabView(const std::shared_ptr<Pages>& pages) {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 300, 400));
        auto tabs = ui::create<TabView>(fnd::Rect(0, 0, 300, 400));
        window_->addSubview(tabs);
        window_->makeKeyAndVisible();
        // Source and delegate are set before the strip is shown and reloaded. Only reloadData
        // reports a page here, so a fresh view leaves exactly one 0 in pages->selected.
        tabs->setDataSource(pages);
        tabs->setDelegate(pages);
        tabs->setHideTitleCollectionView(false);
        tabs->reloadData();
        // Layout runs from the outside in: the tab view first, then each strip, so that cells
        // exist and content sizes are known when a test looks at them.
        tabs->layoutIfNeeded();
        tabs->contentCollectionView()->layoutIfNeeded();
        tabs->titleCollectionView()->layoutIfNeeded();
        // Runs the selection that the title strip's item count request put on the main queue.
        fnd::testing::drainMainQueue();
        return tabs;
    }
    static std::vector<double> widthsOf(const TabView& tabs) {
        std::vector<double> widths;
        for (const auto& size : tabs.titleCollectionViewCellSizes()) {
            widths.push_back(size.width);
        }
        return widths;
    }

    std::shared_ptr<const fnd::TextMeasurer> savedMeasurer_;
    // Holds the window, and with it the view tree, for the length of a test.
    std::shared_ptr<ui::Window> window_;
};

TEST_F(TabViewTest, WithoutADataSourceBothStripsAreEmpty) {
    auto tabs = ui::create<TabView>(fnd::Rect(0, 0, 300, 400));
    tabs->setHideTitleCollectionView(false);
    tabs->reloadData();
    EXPECT_EQ(tabs->contentCollectionView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(tabs->titleCollectionView()->numberOfItemsInSection(0), 0);
    EXPECT_TRUE(tabs->titleCollectionViewCellSizes().empty());
}

TEST_F(TabViewTest, TheTitleStripIsHiddenUntilAskedForAndThenTakesTheTop) {
    auto tabs = ui::create<TabView>(fnd::Rect(0, 0, 300, 400));
    EXPECT_TRUE(tabs->hideTitleCollectionView());
    // The strip exists while hidden but has no superview, and the pages have the full 400 points.
    // Once shown it takes 44 of them, leaving 356.
    EXPECT_EQ(tabs->titleCollectionView()->superview(), nullptr);
    EXPECT_EQ(tabs->contentCollectionView()->frame(), fnd::Rect(0, 0, 300, 400));

    tabs->setHideTitleCollectionView(false);
    EXPECT_EQ(tabs->titleCollectionView()->superview().get(), tabs.get());
    EXPECT_EQ(tabs->titleCollectionView()->frame(), fnd::Rect(0, 0, 300, 44));
    EXPECT_EQ(tabs->contentCollectionView()->frame(), fnd::Rect(0, 44, 300, 356));

    tabs->setHideTitleCollectionView(true);
    EXPECT_EQ(tabs->titleCollectionView()->superview(), nullptr);
    EXPECT_EQ(tabs->contentCollectionView()->frame(), fnd::Rect(0, 0, 300, 400));
}

TEST_F(TabViewTest, TitlesShareTheSpareWidthByTheirOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;  // each text's rendered width, 16 points short of its title
        std::vector<double> widths;
    };
    // In the first case the titles are 60, 60 and 80 wide, 200 in all. The spare 100 gives
    // floor(100 * 60 / 200) = 30 to each of the first two and the remaining 40 to the last. In the
    // fourth, two titles of 200 already exceed 300, so nothing is shared out.
    const Case cases[] = {
        {"spare 100 over 60, 60, 80", {"44", "44", "64"}, {90, 90, 120}},
        {"rounding leftovers go to the last", {"17", "17", "17"}, {100, 100, 100}},
        {"one title takes the whole strip", {"24"}, {300}},
        {"wider than the strip: text widths, the strip scrolls", {"184", "184"}, {200, 200}},
        {"fractions of a text width are dropped", {"44.7", "44.2", "64.9"}, {90, 90, 120}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto pages = std::make_shared<Pages>(each.texts);
        auto tabs = makeTabView(pages);
        EXPECT_EQ(widthsOf(*tabs), each.widths);
        for (const auto& size : tabs->titleCollectionViewCellSizes()) {
            // Heights come from the strip's own bounds, so sharing out the width must leave them
            // alone.
            EXPECT_EQ(size.height, TabView::kTitleHeight);
        }
    }
}

TEST_F(TabViewTest, PagesFillTheContentStripAndTitlesAreWhite) {
    auto pages = std::make_shared<Pages>(std::vector<std::string>{"44", "44", "64"});
    auto tabs = makeTabView(pages);
    auto page = std::dynamic_pointer_cast<TabContentCollectionViewCell>(
        tabs->contentCollectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tabContentView(), pages->views[0]);
    // A page is the strip's visible area, 400 less the 44 points of titles, and the view inside it
    // fills the cell.
    EXPECT_EQ(page->frame().size, fnd::Size(300, 356));
    EXPECT_EQ(pages->views[0]->frame().size, fnd::Size(300, 356));

    auto title = std::dynamic_pointer_cast<TabTitleCollectionViewCell>(
        tabs->titleCollectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0)));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->label()->text(), "64");
    EXPECT_EQ(title->label()->textColor(), cg::Color::white());
    // The last title is 64 + 16 = 80 wide and takes 40 of the spare 100.
    EXPECT_EQ(title->frame().size, fnd::Size(120, 44));
}

TEST_F(TabViewTest, ReloadingTellsTheDelegateTheCurrentPageAgainAndSelectsItsTitle) {
    auto pages = std::make_shared<Pages>(std::vector<std::string>{"44", "44", "64"});
    auto tabs = makeTabView(pages);
    EXPECT_EQ(pages->selected, (std::vector<int64_t>{0}));
    tabs->setTabIndex(1);
    // Forgets the 0 from makeTabView and the 1 from setTabIndex, so what follows can only come
    // from the reload.
    pages->selected.clear();
    tabs->reloadData();
    // The reloaded strip gets its selection back in a queued block; without the drain the check
    // below would come too early.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(pages->selected, (std::vector<int64_t>{1}));
    EXPECT_EQ(tabs->titleCollectionView()->indexPathsForSelectedItems(),
              (std::vector<ui::IndexPath>{ui::IndexPath::forItem(1, 0)}));
}

TEST_F(TabViewTest, SelectingAPageMovesBothStrips) {
    // Titles of 200 points each: the strip holds 600 points in 300.
    auto pages = std::make_shared<Pages>(std::vector<std::string>{"184", "184", "184"});
    auto tabs = makeTabView(pages);
    struct Case {
        int64_t index;
        double pageOffset;
        double titleOffset;
    };
    // Page 1 of 3 is halfway, so the titles move half of their 300-point range, 150; page 2 takes
    // them to the end. Going back to 0 last shows that both strips also return.
    for (const Case& each : {Case{1, 300, 150}, Case{2, 600, 300}, Case{0, 0, 0}}) {
        SCOPED_TRACE(each.index);
        tabs->setTabIndex(each.index);
        EXPECT_EQ(tabs->tabIndex(), each.index);
        EXPECT_EQ(tabs->contentCollectionView()->contentOffset().x, each.pageOffset);
        EXPECT_EQ(tabs->titleCollectionView()->contentOffset(), fnd::Point(each.titleOffset, 0));
    }
    // The leading 0 is the report from the reload in makeTabView; the other three are the moves
    // above.
    EXPECT_EQ(pages->selected, (std::vector<int64_t>{0, 1, 2, 0}));
}

TEST_F(TabViewTest, WithOnePageTheTitleStripStaysAtItsStart) {
    // The title is 516 points wide and could scroll by 216, so it is the page count, not a lack of
    // range, that keeps the strip still. With one page the offset formula would divide zero by
    // zero.
    auto pages = std::make_shared<Pages>(std::vector<std::string>{"500"});
    auto tabs = makeTabView(pages);
    tabs->setTabIndex(0);
    EXPECT_EQ(tabs->titleCollectionView()->contentOffset(), fnd::Point(0, 0));
}

TEST_F(TabViewTest, TappingATitleSelectsItsPage) {
    auto pages = std::make_shared<Pages>(std::vector<std::string>{"44", "44", "64"});
    auto tabs = makeTabView(pages);
    pages->selected.clear();
    auto& titles = *tabs->titleCollectionView();
    // Calls the callback that a tap on the third title would trigger.
    tabs->collectionViewDidSelectItemAtIndexPath(titles, ui::IndexPath::forItem(2, 0));
    EXPECT_EQ(pages->selected, (std::vector<int64_t>{2}));
    EXPECT_EQ(tabs->tabIndex(), 2);
    // A selection in the page strip itself is not a title tap.
    tabs->collectionViewDidSelectItemAtIndexPath(*tabs->contentCollectionView(),
                                                 ui::IndexPath::forItem(0, 0));
    EXPECT_EQ(pages->selected, (std::vector<int64_t>{2}));
}

TEST_F(TabViewTest, AFlickEndingBetweenPagesSelectsTheHigherOne) {
    auto pages = std::make_shared<Pages>(std::vector<std::string>{"44", "44", "64"});
    auto tabs = makeTabView(pages);
    pages->selected.clear();
    auto& content = *tabs->contentCollectionView();
    struct Case {
        double target;
        int64_t index;
    };
    // The targets are divided by the 300-point page width and rounded up: 360 gives 1.2 and so
    // page 2, exactly 300 gives 1, and even 0.01 already counts as page 1.
    for (const Case& each : {Case{1.2 * 300, 2}, Case{300, 1}, Case{0, 0}, Case{0.01, 1}}) {
        SCOPED_TRACE(each.target);
        fnd::Point target{each.target, 0};
        tabs->scrollViewWillEndDragging(content, {}, target);
        EXPECT_EQ(tabs->tabIndex(), each.index);
        // No drain is needed here, since the end of a drag selects the title at once.
        EXPECT_EQ(tabs->titleCollectionView()->indexPathsForSelectedItems(),
                  (std::vector<ui::IndexPath>{ui::IndexPath::forItem(each.index, 0)}));
    }
    EXPECT_EQ(pages->selected, (std::vector<int64_t>{2, 1, 0, 1}));
}

TEST_F(TabViewTest, TheTitleStripFollowsOnlyTheUsersPaging) {
    // Pages: 900 points of content in 300 (range 600). Titles: 600 in 300 (range 300).
    auto pages = std::make_shared<Pages>(std::vector<std::string>{"184", "184", "184"});
    auto tabs = makeTabView(pages);
    auto& content = *tabs->contentCollectionView();
    auto& titles = *tabs->titleCollectionView();
    ASSERT_EQ(content.contentSize().width, 900);
    ASSERT_EQ(titles.contentSize().width, 600);

    // Moved by code: the titles stay.
    content.setContentOffset({300, 0});
    EXPECT_EQ(titles.contentOffset().x, 0);

    tabs->scrollViewWillBeginDragging(content);
    EXPECT_TRUE(tabs->scrollTitle());
    struct Case {
        double pageOffset;
        double titleOffset;
    };
    // Inside the range the titles move at half the pages' speed, rounded down: 301 gives 150.5 and
    // so 150. At 650 the pages are 50 past their end, and the titles go 50 past theirs; -20
    // carries over unchanged.
    for (const Case& each :
         {Case{301, 150}, Case{600, 300}, Case{650, 350}, Case{-20, -20}, Case{0, 0}}) {
        SCOPED_TRACE(each.pageOffset);
        content.setContentOffset({each.pageOffset, 0});
        EXPECT_EQ(titles.contentOffset().x, each.titleOffset);
    }
    // A glide follows, so the titles must go on following until it ends. The second drag, without
    // a glide, stops them at once.
    tabs->scrollViewDidEndDragging(content, true);
    EXPECT_TRUE(tabs->scrollTitle());
    tabs->scrollViewDidEndDecelerating(content);
    EXPECT_FALSE(tabs->scrollTitle());
    tabs->scrollViewWillBeginDragging(content);
    tabs->scrollViewDidEndDragging(content, false);
    EXPECT_FALSE(tabs->scrollTitle());
}

TEST_F(TabViewTest, ScrollingCanBeTurnedOffForBothStrips) {
    auto pages = std::make_shared<Pages>(std::vector<std::string>{"44", "44"});
    auto tabs = makeTabView(pages);
    tabs->setScrollEnabled(false);
    EXPECT_FALSE(tabs->contentCollectionView()->isScrollEnabled());
    EXPECT_FALSE(tabs->titleCollectionView()->isScrollEnabled());
    // With scrolling alone switched off a title could still be tapped, so interaction has to be
    // off as well.
    EXPECT_FALSE(tabs->titleCollectionView()->isUserInteractionEnabled());
}

TEST_F(TabViewTest, APageCellKeepsItsViewOrSwapsIt) {
    auto cell = ui::create<TabContentCollectionViewCell>(fnd::Rect(0, 0, 100, 50));
    auto first = ui::create<ui::View>();
    auto second = ui::create<ui::View>();
    cell->setTabContentView(first);
    EXPECT_EQ(first->superview(), cell->contentView());
    EXPECT_EQ(first->frame(), fnd::Rect(0, 0, 100, 50));
    // Setting the same view again must not add it a second time. A different view pushes the old
    // one out, and null leaves the cell empty.
    cell->setTabContentView(first);
    EXPECT_EQ(cell->contentView()->subviews().size(), 1u);
    cell->setTabContentView(second);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), cell->contentView());
    cell->setTabContentView(nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_TRUE(cell->contentView()->subviews().empty());
}

// A page controller with a title, embedded in a container as a layout would embed it.
std::shared_ptr<ui::ViewController> embeddedPage(ui::ViewController& parent,
                                                 const std::shared_ptr<ui::View>& container,
                                                 const std::string& title) {
    auto page = ui::create<ui::ViewController>();
    page->setTitle(title);
    parent.addChildViewController(page);
    // The page's root view becomes the container's first subview, which is where viewDidLoad looks
    // for it and from which it reaches the controller.
    container->addSubview(page->view());
    page->didMoveToParentViewController(&parent);
    return page;
}

TEST_F(TabViewTest, TheControllerTakesItsPagesFromTheContainersInTagOrder) {
    auto controller = ui::create<TabViewController>();
    std::vector<std::shared_ptr<ui::View>> containers;
    // Tags are deliberately out of order: the containers get 2, 0 and 1, so sorting by tag must
    // turn Types, Expenses, Incomes into Expenses, Incomes, Types.
    for (int64_t tag : {2, 0, 1}) {
        containers.push_back(ui::create<ui::View>());
        containers.back()->setTag(tag);
    }
    auto types = embeddedPage(*controller, containers[0], "Types");
    auto expenses = embeddedPage(*controller, containers[1], "Expenses");
    auto incomes = embeddedPage(*controller, containers[2], "Incomes");
    containers.push_back(ui::create<ui::View>());  // an empty container adds no page
    containers.back()->setTag(3);
    controller->setContainerViews(containers);

    // Loading runs loadView, which makes a tab view as none was set, and then viewDidLoad, which
    // empties the containers; they therefore have to be set beforehand.
    controller->loadViewIfNeeded();
    EXPECT_EQ(controller->viewControllers(),
              (std::vector<std::shared_ptr<ui::ViewController>>{expenses, incomes, types}));
    EXPECT_TRUE(controller->containerViews().empty());
    // The local list still holds the containers after the controller has let go of its own, so it
    // can be checked that each page view was taken out.
    for (const auto& container : containers) {
        EXPECT_TRUE(container->subviews().empty());
    }
    auto tabs = controller->tabView();
    ASSERT_TRUE(tabs);
    // Four containers give three pages, as the empty one is passed over.
    EXPECT_EQ(tabs->contentCollectionView()->numberOfItemsInSection(0), 3);
    EXPECT_EQ(controller->tabViewTitleForItemAtIndex(*tabs, 1), "Incomes");
    EXPECT_EQ(controller->tabViewViewForItemAtIndex(*tabs, 2), types->view());
    // The pages stay children of the controller.
    EXPECT_EQ(types->parentViewController().get(), controller.get());
}

}  // namespace
}  // namespace orv
