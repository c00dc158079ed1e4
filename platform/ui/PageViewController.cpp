/*
 * Swaps one child page for another and drives the child's containment and appearance calls by
 * hand, since automatic forwarding is turned off in the class. Both ways of changing the page meet
 * in setViewControllers(): turnPage() asks the data source for a neighbour, tells the delegate and
 * then calls it with animation. Begin calls are made before the turn and the matching end calls in
 * its finish function. The container's own four appearance overrides pass its coming and going on
 * to the front page.
 */
#include "platform/ui/PageViewController.h"

#include <utility>

#include "platform/ui/View.h"

namespace ui {

PageViewController::PageViewController(PageViewControllerTransitionStyle style,
                                       PageViewControllerNavigationOrientation orientation)
    : style_(style), orientation_(orientation) {}

// Calling view() loads the page's view if needed; the mask then keeps it filling the container
// when that is resized.
void PageViewController::install(const std::shared_ptr<ViewController>& page) {
    auto view = page->view();
    view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view->setFrame(this->view()->bounds());
    this->view()->addSubview(view);
}

void PageViewController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers,
    PageViewControllerNavigationDirection direction, bool animated, PageCompletion completion) {
    assertMainThread();
    // Replaced before any callback runs, so viewControllers() and a further turnPage() already
    // work from the new page while the old one is still leaving.
    auto previous = std::exchange(pages_, std::move(controllers));
    auto from = previous.empty() ? nullptr : previous.front();
    auto to = pages_.empty() ? nullptr : pages_.front();
    if (to && to->parentViewController().get() != this) {
        addChildViewController(to);
    }
    // Read once and captured by finish, so the end calls are made exactly when the begin calls
    // were, even if the state changes during the turn.
    const bool onScreen = isViewLoaded() && (appearanceState() == AppearanceState::Appearing ||
                                             appearanceState() == AppearanceState::Appeared);
    if (from != to && onScreen) {
        // The arriving page loads before either hears of the turn.
        if (to) {
            to->loadViewIfNeeded();
        }
        if (from) {
            from->beginAppearanceTransition(false, animated);
        }
        if (to) {
            to->beginAppearanceTransition(true, animated);
        }
    }
    // Holds a strong reference to this controller, which keeps it alive until the turn has
    // finished.
    auto finish = [self = self<PageViewController>(), from, to, onScreen,
                   completion = std::move(completion)](bool finished) {
        if (from && from != to) {
            // Asking an unloaded page for its view would load it just to remove it.
            if (from->isViewLoaded()) {
                from->view()->removeFromSuperview();
            }
            if (onScreen) {
                from->endAppearanceTransition();
            }
            from->willMoveToParentViewController(nullptr);
            from->removeFromParentViewController();
        }
        if (to && from != to) {
            if (onScreen) {
                to->endAppearanceTransition();
            }
            to->didMoveToParentViewController(self.get());
        }
        if (completion) {
            completion(finished);
        }
    };
    // Without a loaded container view the page is left alone here; viewWillAppear() installs it
    // later.
    if (to && isViewLoaded() && from != to) {
        install(to);
    }
    // Showing the same page again completes at once even when animated, and no animation is run.
    if (!animated || from == to) {
        finish(true);
        return;
    }
    AnimationRecord record;
    record.kind = "transition";
    record.duration = kTurnDuration;
    // The log tells the turn's direction by name.
    record.name =
        direction == PageViewControllerNavigationDirection::Forward ? "forward" : "reverse";
    Animation::run(std::move(record), nullptr, std::move(finish));
}

bool PageViewController::turnPage(PageViewControllerNavigationDirection direction) {
    auto source = dataSource();
    if (!source || pages_.empty()) {
        return false;
    }
    auto current = pages_.front();
    auto next = direction == PageViewControllerNavigationDirection::Forward
                    ? source->pageViewControllerViewControllerAfterViewController(*this, *current)
                    : source->pageViewControllerViewControllerBeforeViewController(*this, *current);
    if (!next) {
        return false;
    }
    auto delegate = this->delegate();
    if (delegate) {
        delegate->pageViewControllerWillTransitionToViewControllers(*this, {next});
    }
    // Copied before setViewControllers() replaces pages_, as the delegate is told the old pages
    // when the turn is over.
    auto previous = pages_;
    std::weak_ptr<PageViewController> weak = self<PageViewController>();
    setViewControllers({next}, direction, true, [weak, delegate, previous](bool finished) {
        auto self = weak.lock();
        if (self && delegate) {
            delegate->pageViewControllerDidFinishAnimating(*self, finished, previous, true);
        }
    });
    return true;
}

void PageViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!pages_.empty()) {
        auto page = pages_.front();
        // True for a page set before the container's view was loaded. Installing comes first so
        // that the page's view is in place when its appearance begins.
        if (!page->isViewLoaded() || page->view()->superview() != view()) {
            install(page);
        }
        page->beginAppearanceTransition(true, animated);
    }
}

void PageViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!pages_.empty()) {
        pages_.front()->endAppearanceTransition();
    }
}

void PageViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (!pages_.empty()) {
        pages_.front()->beginAppearanceTransition(false, animated);
    }
}

void PageViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (!pages_.empty()) {
        pages_.front()->endAppearanceTransition();
    }
}

}  // namespace ui
