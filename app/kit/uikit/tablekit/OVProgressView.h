#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/tablekit/OVStateViewModels.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace orv {

// The loading state of a screen: a rounded box (a template picture in
// contentBackgroundColor) holding a large spinner over an optional title
// of any number of lines, a little above the middle of the view. The
// title hides when empty, and the box's side margins narrow from 30 to 20
// points with it. The screen starts and stops the spinner.
class OVProgressView : public ui::View {
public:
    using ui::View::View;

    // The resizable rounded picture behind the box (11 × 11 points, corner
    // radius 4, caps of 5 points, tiled, drawn as a template).
    static cg::ImagePtr backgroundImage();

    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::ImageView>& backgoundView() const { return backgoundView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& spinnerView() const { return spinnerView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

    std::string title() const { return titleLabel_->text(); }
    void setTitle(std::optional<std::string> title);
    fnd::Font titleFont() const { return titleLabel_->font(); }
    void setTitleFont(const fnd::Font& font) { titleLabel_->setFont(font); }
    cg::Color titleColor() const { return titleLabel_->textColor(); }
    void setTitleColor(const cg::Color& color) { titleLabel_->setTextColor(color); }
    cg::Color spinnerColor() const { return spinnerView_->color(); }
    void setSpinnerColor(std::optional<cg::Color> color) { spinnerView_->setColor(color); }
    cg::Color contentBackgroundColor() const { return backgoundView_->tintColor(); }
    void setContentBackgroundColor(std::optional<cg::Color> color) {
        backgoundView_->setTintColor(color);
    }
    bool isAnimating() const { return spinnerView_->isAnimating(); }

    void configureWithViewModel(const OVProgressViewModel& viewModel);
    void startAnimating() { spinnerView_->startAnimating(); }
    void stopAnimating() { spinnerView_->stopAnimating(); }

    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    void applyTitleLayout();

    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::ImageView> backgoundView_;
    std::shared_ptr<ui::StackView> stackView_;
    std::shared_ptr<ui::ActivityIndicatorView> spinnerView_;
    std::shared_ptr<ui::Label> titleLabel_;
    // The box's size: its stack's natural size plus its margins, within
    // this view's margins.
    ui::LayoutConstraintPtr contentWidth_;
    ui::LayoutConstraintPtr contentHeight_;
};

}  // namespace orv
