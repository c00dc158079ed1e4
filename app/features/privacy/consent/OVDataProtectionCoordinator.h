#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/features/privacy/consent/GDPRConsentsListViewModel.h"
#include "app/features/privacy/consent/OVDataProtectionBaseItemViewModel.h"
#include "app/features/privacy/consent/OVDataProtectionItemsViewModel.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"
#include "platform/ui/MailComposeViewController.h"

namespace ui {
class ViewController;
}

namespace orv {

struct GDPRRequestActionMailModel;

class OVDataProtectionCoordinatorDelegate {
public:
    virtual ~OVDataProtectionCoordinatorDelegate() = default;
    virtual void dataProtectionCoordinatorAcceptedConsentWithType(int64_t type) = 0;
    virtual void dataProtectionCoordinatorCancelledConsentWithType(int64_t /*type*/) {}
};

// Runs the data-protection screens on a navigation controller: the purposes' list, one
// purpose's screen with its request sheet, the consent dialog of one purpose (over the current
// context, dimmed), the share sheet of a downloaded copy and the mail composer of a request
// sent by e-mail. Style 0 pushes the screens, 1 presents them modally. "Show details" in the
// dialog replaces it by the purpose's screen, presented, and brings the dialog back when that
// screen closes. Main thread only.
class OVDataProtectionCoordinator : public BaseCoordinatorImpl,
                                    public OVDataProtectionItemsViewModelDelegate,
                                    public OVDataProtectionItemViewModelDelegate,
                                    public GDPRConsentsListViewModelDelegate,
                                    public ui::MailComposeViewControllerDelegate,
                                    public std::enable_shared_from_this<OVDataProtectionCoordinator> {
public:
    using BaseCoordinatorImpl::BaseCoordinatorImpl;

    void setDelegate(std::weak_ptr<OVDataProtectionCoordinatorDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    int64_t presentationStyle() const { return presentationStyle_; }
    int64_t itemType() const { return itemType_; }
    bool needsShowPurposeSmallViewController() const { return needsShowPurposeSmallViewController_; }
    const std::shared_ptr<GDPRRequestActionMailModel>& actionMailModel() const {
        return actionMailModel_;
    }

    void start() override { startWithPresentationStyle(0); }
    void startWithPresentationStyle(int64_t style) override;
    void presentItemsList();
    void presentItemWithType(int64_t type);
    void presentPurposeInfoWithType(int64_t type, int64_t style);
    void presentPurposeSmallViewControllerWithType(int64_t type);
    void presentViewController(const std::shared_ptr<ui::ViewController>& controller);
    void dismissViewControllerWithCompletion(std::function<void()> completion);
    std::shared_ptr<ui::ViewController> topViewController() const;

    // The consent list.
    void gdprConsentsListViewModelDidSelectPurposeWithType(int64_t type) override;
    // The purposes' list.
    void dataProtectionItemsViewModelFinish() override;
    void dataProtectionItemsViewModelDidSelectItem(int64_t row) override;
    // The item models.
    void dataProtectionItemViewModelFinish() override;
    void dataProtectionItemViewModelShowDetails() override;
    void dataProtectionItemViewModelAccept() override;
    void dataProtectionItemViewModelCancel() override;
    void dataProtectionItemViewModelShareFileAtURL(const std::filesystem::path& file) override;
    void dataProtectionItemViewModelRequestActionByMail(
        const std::shared_ptr<GDPRRequestActionMailModel>& mail) override;
    // The mail composer.
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result,
                                                  const std::optional<fnd::Error>& error) override;

private:
    std::shared_ptr<OVDataProtectionBaseItemViewModel> itemModel(int64_t type);
    void showError(const std::string& message);
    // Dismisses the dialog the navigation controller presents, then runs `then`.
    void dismissDialogThen(std::function<void()> then);

    std::weak_ptr<OVDataProtectionCoordinatorDelegate> delegate_;
    int64_t presentationStyle_ = 0;
    int64_t itemType_ = 0;
    bool needsShowPurposeSmallViewController_ = false;
    std::shared_ptr<GDPRRequestActionMailModel> actionMailModel_;
    // The models of the screens shown, kept with the screens (the screens hold them too).
    std::shared_ptr<OVDataProtectionItemsViewModel> itemsModel_;
    std::shared_ptr<OVDataProtectionBaseItemViewModel> currentItem_;
};

}  // namespace orv
