#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/services/NavigationScreens.h"
#include "app/uikit/controllers/UIViewControllerOrvane.h"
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
//
// Until the More tab has its own screen, its placeholder stands in for it: it is the
// application delegate's More screen, pushes the backup list (registered by identifier) when
// the delegate opens a backup file or runs the create-and-share quick action, and offers the
// backup list ("more.backups") and the transfer screen ("more.transfer") as buttons while they
// are registered.
class TabPlaceholderViewController : public ui::ViewController,
                                    public ControllerAnswering,
                                    public MoreScreen {
public:
    static constexpr const char* kNotBuiltText = "This screen is not built yet.";

    explicit TabPlaceholderViewController(int64_t tabIndex) : tabIndex_(tabIndex) {}
    ~TabPlaceholderViewController() override;

    int64_t tabIndex() const { return tabIndex_; }
    // Sets the tab's title, pictures and badge on the item of the tab (its
    // navigation controller's item, or its own before it has one).
    void updateTabBarItem();

    // MARK: the More tab's stand-in
    void openSyncController() override {}
    void openMFASettings() override {}
    void openBackupListAndShareBackupViewController() override;
    void openBackupListViewControllerWithRestoreBackupPath(
        const std::optional<std::string>& path) override;
    // The backup list on top of the tab's stack, pushed when it is not there (null while none
    // is registered).
    std::shared_ptr<ui::ViewController> showBackupList(const std::optional<std::string>& path);
    void openTransfer();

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
    std::shared_ptr<ui::Button> backupsButton_;
    std::shared_ptr<ui::Button> transferButton_;
    std::vector<fnd::NotificationObserverToken> badgeObservers_;
};

}  // namespace orv
