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

class BudgetArcView;

// The quick-add panel's title bar: a back button, a picture on an arc, a title and a separator
// line, loaded from the layout "TitleView". Layouts place it; no code makes one.
class TitleView : public ui::View {
public:
    static constexpr const char* kClassName = "TitleView";
    // The back button's picture, from the application's pictures.
    static constexpr const char* kBackImageName = "arrow-back";

    using ui::View::View;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(std::weak_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    std::shared_ptr<BudgetArcView> arcView() const { return arcView_.lock(); }
    void setArcView(std::weak_ptr<BudgetArcView> view) { arcView_ = std::move(view); }
    std::shared_ptr<ui::LayoutConstraint> imageSizeConstraint() const {
        return imageSizeConstraint_.lock();
    }
    void setImageSizeConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        imageSizeConstraint_ = std::move(constraint);
    }
    std::shared_ptr<ui::LayoutConstraint> titleLeftConstraint() const {
        return titleLeftConstraint_.lock();
    }
    void setTitleLeftConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        titleLeftConstraint_ = std::move(constraint);
    }
    // The picture side the layout gives.
    double defaultImageSize() const { return defaultImageSize_; }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    void setImageView(std::weak_ptr<ui::ImageView> view) { imageView_ = std::move(view); }
    const std::function<void()>& backHandler() const { return backHandler_; }
    void setBackHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }
    std::shared_ptr<ui::View> lineView() const { return lineView_.lock(); }
    void setLineView(std::weak_ptr<ui::View> view) { lineView_ = std::move(view); }
    std::shared_ptr<ui::Button> backButton() const { return backButton_.lock(); }
    void setBackButton(std::weak_ptr<ui::Button> button) { backButton_ = std::move(button); }

    // Loads the layout "TitleView" into itself (filling and following its bounds); the title in
    // the balance font, the back picture as a template.
    void awakeFromNib() override;
    // Stores the theme on the view, then colours the title and back button with the theme's
    // tint and the line with its separator colour.
    void setTheme(int64_t theme);
    int64_t theme() const;
    // Calls the back handler when set.
    void backButtonClick();

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<BudgetArcView> arcView_;
    std::weak_ptr<ui::LayoutConstraint> imageSizeConstraint_;
    std::weak_ptr<ui::LayoutConstraint> titleLeftConstraint_;
    double defaultImageSize_ = 0;
    std::weak_ptr<ui::ImageView> imageView_;
    std::function<void()> backHandler_;
    std::weak_ptr<ui::View> lineView_;
    std::weak_ptr<ui::Button> backButton_;
};

}  // namespace orv::today
