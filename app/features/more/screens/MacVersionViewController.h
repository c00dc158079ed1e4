#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/features/more/support/MacVersionScreen.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

// The notice that offers the desktop edition, plain or on sale ("MacVersionViewController"):
// a picture, a title, a detail, the get-link button and the skip button. Either button stores
// "showed" for the entry key with the version checker; skip then closes the notice, while the
// link goes to the share sheet (the store links of the desktop and Windows editions, their sale
// forms on a sale day) and leaves the notice up. On a phone shorter than 568 points, or exactly
// 568, the layout's constants are tightened.
//
// Accessibility identifiers: "macVersion.skip", "macVersion.getLink", "macVersion.title",
// "macVersion.detail", the share sheet's view "macVersion.shareSheet".
class MacVersionViewController : public ui::ViewController,
                                 public MacVersionScreen,
                                 public ui::ActivityItemSource {
public:
    static constexpr const char* kClassName = "MacVersionViewController";
    // The layout's constants where the device leaves them alone.
    static constexpr double kTitleCenterY = -20;
    static constexpr double kDetailsTop = 12;
    static constexpr double kDetailsBottom = 30;
    static constexpr double kGetLinkHeight = 56;

    MacVersionViewController();
    ~MacVersionViewController() override;

    const std::string& key() const { return key_; }
    void setKey(const std::string& key) override { key_ = key; }
    bool showForSale() const { return showForSale_; }
    void setShowForSale(bool showForSale) override;

    // MARK: outlets (set by the layout)
    std::shared_ptr<ui::ImageView> macImageView() const { return macImageView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> detailLabel() const { return detailLabel_.lock(); }
    std::shared_ptr<ui::Button> skipButton() const { return skipButton_.lock(); }
    std::shared_ptr<ui::Button> getLinkButton() const { return getLinkButton_.lock(); }
    const std::shared_ptr<ui::LayoutConstraint>& titleLabelCenterYConstraint() const {
        return titleLabelCenterYConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& detailsLabelTopConstraint() const {
        return detailsLabelTopConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& detailsLabelBottomConstraint() const {
        return detailsLabelBottomConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& getLinkHeightConstraint() const {
        return getLinkHeightConstraint_;
    }
    void setOutlets(std::shared_ptr<ui::ImageView> image, std::shared_ptr<ui::Label> title,
                    std::shared_ptr<ui::Label> detail, std::shared_ptr<ui::Button> skip,
                    std::shared_ptr<ui::Button> getLink);
    void setConstraints(std::shared_ptr<ui::LayoutConstraint> titleCenterY,
                        std::shared_ptr<ui::LayoutConstraint> detailsTop,
                        std::shared_ptr<ui::LayoutConstraint> detailsBottom,
                        std::shared_ptr<ui::LayoutConstraint> getLinkHeight);

    // What the share sheet on screen hands over.
    const std::string& sendString() const { return sendString_; }
    const std::string& subjectString() const { return subjectString_; }

    void skipButtonClick();
    void getLinkButtonClick();
    void dissmis();
    void sendOpenIn(const std::string& text, const std::string& subject);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::string className() const override { return kClassName; }

    ui::ActivityItem activityViewControllerPlaceholderItem(ui::ActivityViewController&) override;
    ui::ActivityItem activityViewControllerItemForActivityType(
        ui::ActivityViewController&, const std::string& activityType) override;
    std::optional<std::string> activityViewControllerSubjectForActivityType(
        ui::ActivityViewController&, const std::string& activityType) override;

private:
    void retitle();
    void localize();
    void adaptToSmallPhones();

    std::string key_;
    bool showForSale_ = false;
    std::string sendString_;
    std::string subjectString_;
    std::weak_ptr<ui::ImageView> macImageView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> detailLabel_;
    std::weak_ptr<ui::Button> skipButton_;
    std::weak_ptr<ui::Button> getLinkButton_;
    std::shared_ptr<ui::LayoutConstraint> titleLabelCenterYConstraint_;
    std::shared_ptr<ui::LayoutConstraint> detailsLabelTopConstraint_;
    std::shared_ptr<ui::LayoutConstraint> detailsLabelBottomConstraint_;
    std::shared_ptr<ui::LayoutConstraint> getLinkHeightConstraint_;
};

}  // namespace orv
