/*
 * Shows a picture, a title and a text in one column, with frames worked out by hand in
 * layoutSubviews. The constraint objects serve as a store of numbers that the layout pass reads.
 * The setters change content or a constant and ask for a new pass, which measures both texts
 * again. Until the outlets and the constraints are set, the pass leaves the subviews where they
 * are.
 */
#include "app/features/familysync/FSAdPageView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/kit/uikit/views/UIViewNibLoading.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {
namespace {

// Rounded up, so a fraction of a point does not cut the last line. An empty text gives 0, which
// lets the layout close its gap.
double fittingHeight(const ui::Label& label, double width) {
    if (label.text().empty()) {
        return 0;
    }
    const double unlimited = std::numeric_limits<double>::max();
    return std::ceil(label.sizeThatFits(fnd::Size(width, unlimited)).height);
}

}  // namespace

std::shared_ptr<FSAdPageView> FSAdPageView::loadFromNib() {
    return UIViewNibLoading::loadFromNibNamed<FSAdPageView>(kClassName);
}

// The page keeps only weak references, so the view tree must hold these views. The getters return
// null once a view is gone.
void FSAdPageView::setOutlets(std::shared_ptr<ui::Label> title, std::shared_ptr<ui::Label> text,
                              std::shared_ptr<ui::ImageView> image) {
    titleLabel_ = title;
    textLabel_ = text;
    imageView_ = image;
}

void FSAdPageView::setConstraints(std::shared_ptr<ui::LayoutConstraint> imageSize,
                                  std::shared_ptr<ui::LayoutConstraint> textTop,
                                  std::shared_ptr<ui::LayoutConstraint> imageTop,
                                  std::shared_ptr<ui::LayoutConstraint> textWidth) {
    imageSizeConstraint_ = std::move(imageSize);
    textTopConstraint_ = std::move(textTop);
    imageTopConstraint_ = std::move(imageTop);
    textWidthConstraint_ = std::move(textWidth);
}

// The title outlet must be set by now, or its font will not shrink.
void FSAdPageView::awakeFromNib() {
    ui::View::awakeFromNib();
    if (auto title = titleLabel()) {
        title->setAdjustsFontSizeToFitWidth(true);
        title->setMinimumScaleFactor(kTitleMinimumScale);
    }
}

// A layout pass is needed even for a null picture, because without one the side and the gap below
// it drop to 0.
void FSAdPageView::setImage(cg::ImagePtr image) {
    if (auto view = imageView()) {
        view->setImage(std::move(image));
    }
    setNeedsLayout();
}

void FSAdPageView::setTitle(const std::string& title) {
    if (auto label = titleLabel()) {
        label->setText(title);
    }
    setNeedsLayout();
}

void FSAdPageView::setText(const std::string& text) {
    if (auto label = textLabel()) {
        label->setText(text);
    }
    setNeedsLayout();
}

double FSAdPageView::imageSize() const {
    return imageSizeConstraint_ ? imageSizeConstraint_->constant() : 0;
}

// The constant takes effect when layoutSubviews reads it, hence the request for a pass.
void FSAdPageView::setImageSize(double size) {
    if (imageSizeConstraint_) {
        imageSizeConstraint_->setConstant(size);
    }
    setNeedsLayout();
}

void FSAdPageView::layoutSubviews() {
    ui::View::layoutSubviews();
    auto image = imageView();
    auto title = titleLabel();
    auto text = textLabel();
    if (!image || !title || !text || !imageTopConstraint_ || !textTopConstraint_ ||
        !textWidthConstraint_) {
        return;
    }
    const fnd::Rect bounds = this->bounds();
    const double width = bounds.size.width;
    // With a constant of -40, a page 375 wide gives a text width of 335 and a left edge of 20.
    const double textWidth = std::max(0.0, width + textWidthConstraint_->constant());
    const double left = std::round((width - textWidth) / 2);
    const double imageTop = imageTopConstraint_->constant();
    // An emptied title takes no room, so the text moves up under the picture.
    const double titleHeight = fittingHeight(*title, textWidth);
    const double textHeight = fittingHeight(*text, textWidth);
    const double textTop = textHeight > 0 ? textTopConstraint_->constant() : 0;
    const bool hasPicture = image->image() != nullptr;
    const double gap = hasPicture ? kTitleGap : 0;
    double side = hasPicture ? imageSize() : 0;
    // A short page (a phone in landscape, a small split screen) keeps the words whole and
    // gives up picture.
    const double needed = imageTop + side + gap + titleHeight + textTop + textHeight;
    // The missing points come off the picture: if 460 are needed and 400 are there, a side of 220
    // becomes 160. Once the side is 0, the text below is cut instead.
    if (needed > bounds.size.height) {
        side = std::max(0.0, side - (needed - bounds.size.height));
    }
    image->setFrame(fnd::Rect(std::round((width - side) / 2), imageTop, side, side));
    double y = imageTop + side + gap;
    title->setFrame(fnd::Rect(left, y, textWidth, titleHeight));
    y += titleHeight + textTop;
    text->setFrame(
        fnd::Rect(left, y, textWidth, std::max(0.0, std::min(textHeight, bounds.size.height - y))));
}

}  // namespace orv
