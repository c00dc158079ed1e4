#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

// The root screen of a tab whose own screen is not registered: it sets the
// tab's title and pictures as the real screen would, and says in its middle
// that the screen is not built yet. It follows language and theme changes.
class TabPlaceholderViewController : public ui::ViewController,
                                    public ControllerAnswering {
public:
    static constexpr const char* kNotBuiltText = "This screen is not built yet.";

    explicit TabPlaceholderViewController(int64_t tabIndex) : tabIndex_(tabIndex) {}
    ~TabPlaceholderViewController() override;

    int64_t tabIndex() const { return tabIndex_; }
    // Sets the tab's title, pictures and badge on the item of the tab (its
    // navigation controller's item, or its own before it has one).
    void updateTabBarItem();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

protected:
    void didInit() override;

private:
    void localize();

    int64_t tabIndex_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::vector<fnd::NotificationObserverToken> badgeObservers_;
};

}  // namespace orv
