#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace ui {

class PageViewController;

enum class PageViewControllerTransitionStyle : int64_t { PageCurl = 0, Scroll = 1 };
enum class PageViewControllerNavigationOrientation : int64_t { Horizontal = 0, Vertical = 1 };
enum class PageViewControllerNavigationDirection : int64_t { Forward = 0, Reverse = 1 };

// Gives the pages next to a shown one, for the user's page turns.
class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    virtual std::shared_ptr<ViewController> pageViewControllerViewControllerBeforeViewController(
        PageViewController& pages, ViewController& controller) = 0;
    virtual std::shared_ptr<ViewController> pageViewControllerViewControllerAfterViewController(
        PageViewController& pages, ViewController& controller) = 0;
};

// Hears of the user's page turns (not of pages set in code).
class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void pageViewControllerWillTransitionToViewControllers(
        PageViewController& /*pages*/,
        const std::vector<std::shared_ptr<ViewController>>& /*pending*/) {}
    virtual void pageViewControllerDidFinishAnimating(
        PageViewController& /*pages*/, bool /*finished*/,
        const std::vector<std::shared_ptr<ViewController>>& /*previous*/, bool /*completed*/) {}
};

// Shows one page (a child controller) at a time and turns to others, set in
// code or asked of the data source when the user turns a page.
class PageViewController : public ViewController {
public:
    using PageCompletion = std::function<void(bool finished)>;

    explicit PageViewController(
        PageViewControllerTransitionStyle style = PageViewControllerTransitionStyle::Scroll,
        PageViewControllerNavigationOrientation orientation =
            PageViewControllerNavigationOrientation::Horizontal);

    PageViewControllerTransitionStyle transitionStyle() const { return style_; }
    PageViewControllerNavigationOrientation navigationOrientation() const { return orientation_; }

    // The pages shown (one).
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return pages_; }
    // Shows `controllers` (the first is the page); animated, the change is a
    // page turn in `direction` (logged as a "transition" animation named
    // "forward" or "reverse") and the
    // completion runs after it, else at once.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            PageViewControllerNavigationDirection direction, bool animated,
                            PageCompletion completion);
    // The user turns the page: the data source gives the next (or previous)
    // one; false when there is none.
    bool turnPage(PageViewControllerNavigationDirection direction);

    std::shared_ptr<PageViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<PageViewControllerDataSource> source) {
        dataSource_ = std::move(source);
    }
    std::shared_ptr<PageViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PageViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }

    // The duration of an animated page turn.
    static constexpr double kTurnDuration = 0.3;

private:
    void install(const std::shared_ptr<ViewController>& page);

    PageViewControllerTransitionStyle style_;
    PageViewControllerNavigationOrientation orientation_;
    std::vector<std::shared_ptr<ViewController>> pages_;
    std::weak_ptr<PageViewControllerDataSource> dataSource_;
    std::weak_ptr<PageViewControllerDelegate> delegate_;
};

}  // namespace ui
