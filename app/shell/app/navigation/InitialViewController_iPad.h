#pragma once

#include <memory>
#include <optional>

#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace orv {

class CustomTabBarController;
class KeyValueObserver;

// An image view whose bounds can be observed under "bounds": every change
// of its size or origin is announced after it happened.
class BoundsObservableImageView : public ui::ImageView, public fnd::KeyValueObservable {
public:
    using ui::ImageView::ImageView;
    void setFrame(const fnd::Rect& frame) override;
    void setBounds(const fnd::Rect& bounds) override;

private:
    void announceBoundsChange(const fnd::Rect& old);
};

// The tablet's root controller of the main window: the theme's background
// picture behind the embedded tab bar controller (a CustomTabBarController,
// its first child), which decides the status bar's look. Whenever the
// background's bounds or the traits change it tells the application delegate
// whether the window is narrow enough to share the screen (below 700 points).
// Its view is the application's appearance container (AppearanceView), so the
// bars of the tabs take the shared look.
class InitialViewController_iPad : public ui::ViewController, public ControllerAnswering {
public:
    // Windows narrower than this share the screen with another application.
    static constexpr double kSplitScreenWidth = 700;

    ~InitialViewController_iPad() override;

    const std::shared_ptr<CustomTabBarController>& tabBarController() const { return tabs_; }
    std::shared_ptr<ui::ImageView> backgroundView() const { return backgroundView_.lock(); }
    const std::shared_ptr<KeyValueObserver>& observer() const { return observer_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) override;
    void applyTheme() override;
    std::shared_ptr<ui::ViewController> childViewControllerForStatusBarStyle() const override;

    // Sets the delegate's split-screen flag from its window's width (tablets only).
    void checkSplitScreen();

protected:
    void didInit() override;

private:
    void applyBackgrounds();

    std::weak_ptr<ui::ImageView> backgroundView_;
    std::shared_ptr<KeyValueObserver> observer_;
    std::shared_ptr<CustomTabBarController> tabs_;
    std::optional<fnd::Size> backgroundsSize_;
};

}  // namespace orv
