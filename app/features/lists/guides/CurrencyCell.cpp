/*
 * Styles a currency row once when its layout is loaded and then fills it for each currency it has
 * to show. The list may hand the same cell to many rows in turn, so the filling step writes a
 * value in every branch, also for a null currency, and no text, picture or mark of the previous
 * row stays behind. The list mode has to be known by then, since both the check mark and its width
 * are worked out from it.
 */
#include "app/features/lists/guides/CurrencyCell.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/lists/guides/CurrencyButton.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

void CurrencyCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    const auto tint = UIColorOrvane::tintColor();
    for (const auto& label : {titleLabel(), rateLabel()}) {
        if (label) {
            label->setFont(UIFontOrvane::titleCellFont());
            label->setTextColor(tint.value_or(cg::Color::black()));
        }
    }
    if (auto mark = checkMarkView()) {
        // As a template the picture gives only its shape and is drawn in the tint colour set
        // below.
        if (auto picture = cg::Image::imageNamed("checkMark-left")) {
            mark->setImage(picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        }
        mark->setTintColor(tint);
    }
    if (accessoryButton_) {
        accessoryButton_->setTintColor(tint);
        // Hidden until the owner of the row has attached an action and shows it again.
        accessoryButton_->setHidden(true);
    }
    if (auto image = currencyImage()) {
        image->setContentMode(ui::ContentMode::ScaleAspectFit);
    }
    setUseCustomSelection(true);
    if (auto rate = rateLabel(); rate && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        rate->setTextAlignment(fnd::TextAlignment::Left);
    }
}

void CurrencyCell::setItem(const std::shared_ptr<Currency>& currency) {
    item_ = currency;
    if (auto title = titleLabel()) {
        title->setText(currency ? currency->key() : std::string());
    }
    // The mark needs all three at once: a currency, its default flag and a list that shows marks.
    // In a picker the base currency therefore has no mark.
    if (auto mark = checkMarkView()) {
        mark->setHidden(!(currency && currency->isDefault() && showOnList_));
    }
    if (auto width = checkMarkWidthConstraint()) {
        width->setConstant(showOnList_ ? kCheckMarkWidthOnList : kCheckMarkWidth);
    }
    if (auto image = currencyImage()) {
        const auto data = currency ? currency->image() : std::nullopt;
        auto picture = data ? cg::Image::imageWithData(*data) : nullptr;
        image->setImage(
            picture ? UIImageExtensions::roundedImageWithCornerRadius(picture, kImageCornerRadius)
                    : nullptr);
    }
    if (auto rate = rateLabel()) {
        auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
            ModelEnvironment::shared()->openProfileProvider());
        // A rate means something only against a base currency. With no open profile, a provider of
        // another type or no default currency, the text is left empty.
        const bool hasBase = provider && provider->defaultCurrency();
        rate->setText(currency && hasBase ? currency->rateString() : std::string());
    }
    if (accessoryButton_) {
        accessoryButton_->setCurrency(currency);
    }
    layoutIfNeeded();
    std::weak_ptr<CurrencyCell> weak = self<CurrencyCell>();
    // The second layout pass waits for a later turn of the main queue. The weak pointer keeps that
    // pending block from holding a cell that the table has dropped.
    fnd::DispatchQueue::main().async([weak] {
        if (auto cell = weak.lock()) {
            cell->setNeedsLayout();
        }
    });
}

}  // namespace orv
