/*
 * Builds the avatar row in a registered layout block, then themes it, lays it out and fills it
 * from its model. The cell holds its picture, badge and caption weakly, so the methods lock a
 * reference before use and skip the work when it is empty. A new caption only asks for a layout
 * pass, and the badge takes its size from the text there.
 */
#include "app/features/account/signin/kit/UserImageTableViewCell.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// The caption's badge: the label's width plus this on each side, and its height.
constexpr double kBadgePadding = 4;
constexpr double kBadgeHeight = 18;

}  // namespace

void UserImageTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto cell = context.make<UserImageTableViewCell>();
        cell->setFrame({0, 0, 320, 77});
        auto& content = *cell->contentView();
        auto picture = context.make<ui::ImageView>(fnd::Rect(0, 0, kAvatarSize, kAvatarSize));
        content.addSubview(picture);
        auto badge = context.make<ui::View>();
        content.addSubview(badge);
        auto caption = context.make<ui::Label>();
        caption->setFont(UIFontOrvane::floatingLabelFont());
        caption->setTextAlignment(fnd::TextAlignment::Center);
        badge->addSubview(caption);
        // These fields are weak, so the views live on after this block through the tree they were
        // added to, not through the cell's references.
        cell->userImageView = picture;
        cell->labelBackgroundView = badge;
        cell->label = caption;
        return ui::Layouts::TopLevelObjects{cell};
    });
}

void UserImageTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    // The badge's radius is fixed and can be set once; the picture's follows its frame and is set
    // in layoutSubviews().
    if (auto badge = labelBackgroundView.lock()) badge->layer()->setCornerRadius(kBadgeCornerRadius);
    // Without clipping, the corner radius would not cut the image, and "image-avatar", which is
    // set as it is, would show square corners.
    if (auto picture = userImageView.lock()) picture->setClipsToBounds(true);
    applyTheme();
}

void UserImageTableViewCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto badge = labelBackgroundView.lock()) badge->setBackgroundColor(UIColorOrvane::tintColor());
    if (auto caption = label.lock()) caption->setTextColor(UIColorOrvane::dateRangeFocusedTextColor());
}

// The picture sits in the middle of the row; the badge straddles its lower edge.
void UserImageTableViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    const fnd::Rect bounds = contentView()->bounds();
    auto picture = userImageView.lock();
    if (picture) {
        // In a content area of 320 by 77 the picture lands at x 129, y 7.5, and its lower edge is
        // at 69.5.
        picture->setFrame(fnd::Rect((bounds.origin.x + bounds.size.width / 2) - kAvatarSize / 2, (bounds.origin.y + bounds.size.height / 2) - kAvatarSize / 2, kAvatarSize,
                                    kAvatarSize));
        picture->layer()->setCornerRadius(picture->bounds().size.height / 2);
    }
    auto badge = labelBackgroundView.lock();
    auto caption = label.lock();
    // The table's label look reaches the caption after it joins a window; the badge keeps its own.
    if (caption) caption->setTextColor(UIColorOrvane::dateRangeFocusedTextColor());
    if (badge && caption && picture) {
        const double textWidth = caption->intrinsicContentSize().width;
        // A long caption is held to the row's width. A text 40 wide gives a badge of 48 and a
        // caption of 40 inside it.
        const double width = std::min(bounds.size.width, textWidth + 2 * kBadgePadding);
        const fnd::Rect frame = picture->frame();
        badge->setFrame(fnd::Rect((bounds.origin.x + bounds.size.width / 2) - width / 2, (frame.origin.y + frame.size.height) - kBadgeHeight / 2, width, kBadgeHeight));
        caption->setFrame(fnd::Rect(kBadgePadding, 0, width - 2 * kBadgePadding, kBadgeHeight));
    }
}

void UserImageTableViewCell::configureForCellViewModel(const OVCellViewModel& viewModel) {
    auto picture = userImageView.lock();
    if (!picture) return;
    // A model of another type gives null here and is treated like one without a picture, so a row
    // used before still loses its old image.
    const auto* model = dynamic_cast<const UserImageTableViewCellViewModel*>(&viewModel);
    if (model && model->avatarImage()) {
        auto image = std::const_pointer_cast<cg::Image>(model->avatarImage());
        picture->setImage(UIImageExtensions::circularImageWithRect(image, fnd::Rect(0, 0, kAvatarSize, kAvatarSize), false));
    } else {
        picture->setImage(cg::Image::imageNamed("image-avatar"));
    }
}

void UserImageTableViewCell::hideLabel(bool hide) {
    if (auto caption = label.lock()) caption->setHidden(hide);
    if (auto badge = labelBackgroundView.lock()) badge->setHidden(hide);
}

void UserImageTableViewCell::setLabelText(const std::string& text) {
    if (auto caption = label.lock()) caption->setText(text);
    // The badge's width depends on the text, so a new caption needs a layout pass even when the
    // row keeps its size.
    setNeedsLayout();
}

}  // namespace orv
