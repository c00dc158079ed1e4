#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv::today {

// The bar above the quick-add keyboard: back button, the chosen category's picture and name,
// the amount and the chosen account's picture, over a separator line. Loaded from the layout
// "AmountTitleView"; taps on the back button, the account picture and the amount are reported
// through the handlers, each only while its view is shown.
class AmountTitleView : public ui::View {
public:
    static constexpr const char* kClassName = "AmountTitleView";

    using ui::View::View;

    std::shared_ptr<ui::View> lineView() const { return lineView_.lock(); }
    void setLineView(std::weak_ptr<ui::View> view) { lineView_ = std::move(view); }
    std::shared_ptr<ui::Button> backButton() const { return backButton_.lock(); }
    void setBackButton(std::weak_ptr<ui::Button> button) { backButton_ = std::move(button); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(std::weak_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    std::shared_ptr<ui::Label> amountLabel() const { return amountLabel_.lock(); }
    void setAmountLabel(std::weak_ptr<ui::Label> label) { amountLabel_ = std::move(label); }
    std::shared_ptr<ui::Button> hiddenBalanceButton() const { return hiddenBalanceButton_.lock(); }
    void setHiddenBalanceButton(std::weak_ptr<ui::Button> button) {
        hiddenBalanceButton_ = std::move(button);
    }
    std::shared_ptr<ui::LayoutConstraint> categoryImageSizeConstraint() const {
        return categoryImageSizeConstraint_.lock();
    }
    void setCategoryImageSizeConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        categoryImageSizeConstraint_ = std::move(constraint);
    }
    std::shared_ptr<ui::ImageView> categoryImageView() const { return categoryImageView_.lock(); }
    void setCategoryImageView(std::weak_ptr<ui::ImageView> view) {
        categoryImageView_ = std::move(view);
    }
    std::shared_ptr<ui::LayoutConstraint> balanceImageSizeConstraint() const {
        return balanceImageSizeConstraint_.lock();
    }
    void setBalanceImageSizeConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        balanceImageSizeConstraint_ = std::move(constraint);
    }
    std::shared_ptr<ui::ImageView> balanceImageView() const { return balanceImageView_.lock(); }
    void setBalanceImageView(std::weak_ptr<ui::ImageView> view) {
        balanceImageView_ = std::move(view);
    }
    std::shared_ptr<ui::LayoutConstraint> titleRightConstraint() const {
        return titleRightConstraint_.lock();
    }
    void setTitleRightConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        titleRightConstraint_ = std::move(constraint);
    }
    // The category picture's side when the view loaded.
    double defaultImageSize() const { return defaultImageSize_; }
    const std::function<void()>& backHandler() const { return backHandler_; }
    void setBackHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }
    const std::function<void()>& balanceHandler() const { return balanceHandler_; }
    void setBalanceHandler(std::function<void()> handler) { balanceHandler_ = std::move(handler); }
    const std::function<void()>& amountHandler() const { return amountHandler_; }
    void setAmountHandler(std::function<void()> handler) { amountHandler_ = std::move(handler); }
    double amount() const { return amount_; }
    void setAmount(double amount) { amount_ = amount; }

    // Loads the layout "AmountTitleView" into itself; the title in the balance font, the amount
    // in the amount font, the back picture as a template.
    void awakeFromNib() override;
    // Stores the theme, then the line's separator colour and the tint of the back button, the
    // amount and the title.
    void setTheme(int64_t theme);
    int64_t theme() const;
    // Each calls its handler when set, and only while its view is shown.
    void backButtonClick();
    void balanceButtonClick();
    void amountButtonClick();

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    std::weak_ptr<ui::View> lineView_;
    std::weak_ptr<ui::Button> backButton_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> amountLabel_;
    std::weak_ptr<ui::Button> hiddenBalanceButton_;
    std::weak_ptr<ui::LayoutConstraint> categoryImageSizeConstraint_;
    std::weak_ptr<ui::ImageView> categoryImageView_;
    std::weak_ptr<ui::LayoutConstraint> balanceImageSizeConstraint_;
    std::weak_ptr<ui::ImageView> balanceImageView_;
    std::weak_ptr<ui::LayoutConstraint> titleRightConstraint_;
    double defaultImageSize_ = 0;
    std::function<void()> backHandler_;
    std::function<void()> balanceHandler_;
    std::function<void()> amountHandler_;
    double amount_ = 0;
};

}  // namespace orv::today
