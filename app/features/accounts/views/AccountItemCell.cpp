/*
 * Fills and lays out the form row for one account. Loading from the nib rounds and colours the
 * band, and each setItem colours it again before writing the name, balance and picture into
 * whichever outlets are still alive. The layout pass then places the clear button and trims the
 * title that would run under it.
 */
#include "app/features/accounts/views/AccountItemCell.h"

#include <algorithm>
#include <cmath>

#include "app/core/model/Balance.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Label.h"

namespace orv {

void AccountItemCell::setUpAppearance() {
    // The setter ignores the font handed to it and asks for the title font again, so a label gets
    // the one current when the setter runs.
    ui::Appearance::whenContainedInInstancesOfClass<ui::Label, AccountItemCell>().set(
        "font", UIFontOrvane::titleCellFont(),
        [](ui::Label& label, const fnd::Font&) { label.setFont(UIFontOrvane::titleCellFont()); });
}

void AccountItemCell::awakeFromNib() {
    ItemCell::awakeFromNib();
    if (auto clip = backgroundClipView()) {
        clip->setCornerRadius(8);
    }
    applyBandColors();
    setIndentationWidth(25);
    setIndentationLevel(1);
}

void AccountItemCell::applyBandColors() {
    // The tint's see-through band under the name and the balance read at 2.4:1 to 3.4:1 in the
    // shipped themes; the period bar's opaque band with black or white text reads in each.
    if (auto clip = backgroundClipView()) {
        clip->setFillColor(UIColorOrvane::textBandColor());
    }
    // Without a tint the labels keep the text colours they have; only the band is filled.
    if (!UIColorOrvane::tintColor()) {
        return;
    }
    for (const auto& label : {nameLabel(), sumLabel()}) {
        if (label) {
            label->setTextColor(UIColorOrvane::dateRangeTextColor());
        }
    }
}

void AccountItemCell::setItem(const std::shared_ptr<Balance>& account) {
    ItemCell::setItem(std::monostate{});
    applyBandColors();
    if (const auto& image = imageView()) {
        image->setImage(nullptr);
    }
    account_ = account;
    auto name = nameLabel();
    auto sum = sumLabel();
    auto icon = accountImageView();
    cg::ImagePtr picture;
    if (account) {
        if (name) {
            name->setText(account->name());
        }
        if (sum) {
            sum->setText(account->sumString());
        }
        if (icon) {
            // The picture is a square on the shorter side: a 40 by 36 view asks for 36, and a view
            // with no size yet falls back to kImageWidth.
            double side = std::min(icon->frame().size.width, icon->frame().size.height);
            if (side <= 0) {
                side = kImageWidth;
            }
            picture = account->tintableArcImageForSize({side, side});
        }
        textLabel()->setText("");
    } else {
        if (name) {
            name->setText("");
        }
        if (sum) {
            sum->setText("");
        }
    }
    if (icon) {
        icon->setImage(picture);
    }
    // A row without a picture gives up the icon's width.
    if (auto width = imageViewWidthLayoutConstraint()) {
        width->setConstant(picture ? kImageWidth : 0);
    }
    setNeedsLayout();
}

void AccountItemCell::layoutSubviews() {
    ItemCell::layoutSubviews();
    const auto& button = clearButtonIfMade();
    if (!button) {
        return;
    }
    // Content of 320 by 66 puts the button at x 266 (320 - 44 - 10) and y 11 (22 / 2).
    auto content = contentView()->bounds();
    fnd::Rect frame{content.size.width - kClearButtonSide - 10,
                    std::round((content.size.height - kClearButtonSide) / 2), kClearButtonSide,
                    kClearButtonSide};
    button->setFrame(frame);
    auto title = textLabel();
    if (!title || button->isHidden()) {
        return;
    }
    auto titleFrame = title->frame();
    // With the button at 266, a title from 15 to 295 overlaps by 29 and loses that much width.
    double overlap = titleFrame.origin.x + titleFrame.size.width - frame.origin.x;
    if (overlap > 0) {
        titleFrame.size.width -= overlap;
        title->setFrame(titleFrame);
    }
}

}  // namespace orv
