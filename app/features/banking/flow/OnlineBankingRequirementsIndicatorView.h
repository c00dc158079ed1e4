#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/banking/flow/OnlineBankingRequirements.h"
#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
class StackView;
}  // namespace ui

namespace orv {

// The row of three pictograms (account, service provider, bank) of the connect flow, the
// requirements of the current step lit (opaque) and the others at half alpha. In compact mode
// (the bar title of the sign-in step and of the Connect page) the titles hide, the pictures
// shrink to 24 points and the separators sit in the stack between them.
class OnlineBankingRequirementsIndicatorView : public ui::View {
public:
    // One pictogram with its title under it.
    class ItemView : public ui::View {
    public:
        static constexpr double kRegularImageSide = 56;
        static constexpr double kCompactImageSide = 24;

        using ui::View::View;
        std::string className() const override {
            return "OnlineBankingRequirementsIndicatorView.ItemView";
        }
        static bool requiresConstraintBasedLayout() { return true; }

        const std::shared_ptr<ui::ImageView>& imageView();
        const std::shared_ptr<ui::Label>& titleLabel();
        const std::shared_ptr<ui::StackView>& contentView();
        // The image view's width and height constraints, by attribute.
        const std::map<ui::LayoutAttribute, std::shared_ptr<ui::LayoutConstraint>>&
        imageViewSizeConstraints() const {
            return imageViewSizeConstraints_;
        }
        const fnd::Size& imageSize() const { return imageSize_; }
        void setImageSize(const fnd::Size& size);
        bool compactMode() const { return compactMode_; }
        void setCompactMode(bool compact) { compactMode_ = compact; }
        // The picture over the title (two lines at most at the item's width), for the stack.
        fnd::Size intrinsicContentSize() const override;
        void layoutSubviews() override;

    protected:
        void didInit() override;

    private:
        std::shared_ptr<ui::ImageView> imageView_;
        std::shared_ptr<ui::Label> titleLabel_;
        std::shared_ptr<ui::StackView> contentView_;
        std::map<ui::LayoutAttribute, std::shared_ptr<ui::LayoutConstraint>>
            imageViewSizeConstraints_;
        fnd::Size imageSize_{kRegularImageSide, kRegularImageSide};
        bool compactMode_ = false;
    };

    static constexpr double kSeparatorHeight = 3;
    // The frame of the compact row as a bar's title: five equal places (three pictures of 24
    // points and the two separators between them), 8 points apart, inside the margins.
    static constexpr double kCompactWidth = 168;
    static constexpr double kCompactHeight = 40;
    static constexpr double kSeparatorGap = 16;

    using ui::View::View;
    std::string className() const override { return "OnlineBankingRequirementsIndicatorView"; }
    static bool requiresConstraintBasedLayout() { return true; }

    const std::shared_ptr<ItemView>& orvaneAccountItemView();
    const std::shared_ptr<ItemView>& serviceProviderItemView();
    const std::shared_ptr<ItemView>& bankConnectionItemView();
    const std::shared_ptr<ui::StackView>& contentView();
    const std::vector<std::shared_ptr<ui::View>>& separatorViews() const { return separatorViews_; }

    bool compactMode() const { return compactMode_; }
    void setCompactMode(bool compact);
    OnlineBankingRequirements activeRequirements() const { return activeRequirements_; }
    void setActiveRequirements(OnlineBankingRequirements requirements);
    // The title of the bank item.
    std::optional<std::string> bankName() const;
    void setBankName(const std::optional<std::string>& name);

    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ItemView> makeItem(const std::string& image, const std::string& title);
    void addSeparators();
    void updateAlphas();

    std::shared_ptr<ItemView> orvaneAccountItemView_;
    std::shared_ptr<ItemView> serviceProviderItemView_;
    std::shared_ptr<ItemView> bankConnectionItemView_;
    std::shared_ptr<ui::StackView> contentView_;
    std::vector<std::shared_ptr<ui::View>> separatorViews_;
    // The separators' constraints outside compact mode, dropped when they move.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> separatorConstraints_;
    bool compactMode_ = false;
    OnlineBankingRequirements activeRequirements_ = OnlineBankingRequirementAccount;
};

}  // namespace orv
