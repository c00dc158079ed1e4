/*
 * Builds and fills the footer under the split lines. The layout creates the subviews and hands
 * them to the footer, awakeFromNib gives them fonts, picture and colours, and setItem then derives
 * the total and the visibility from a transaction. The layout has to come first, because the later
 * steps use the add picture without testing it, while the button and labels are locked from weak
 * references and tested. Both awakeFromNib and setItem end in applyTheme, which reads the tint
 * afresh each time.
 */
#include "app/kit/ledger/editing/SplitTotalView.h"

#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

// The identifier of the one kind whose total is computed from its parts instead of being read from
// the sum.
constexpr int32_t kLiabilityPayment = 6;

// Without a theme tint the footer falls back to black, so it still has a colour to draw with.
cg::Color splitTotalThemeTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

// The footer's layout: the add picture and its button at the leading edge, the total's title
// and value at the trailing edge, all 15 points in.
struct SplitTotalViewLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto view = context.make<SplitTotalView>(std::string(SplitTotalView::kReuseIdentifier));
        // The frames assume a width of 375: the value ends at 195 + 165 = 360, 15 short of the
        // edge, and the title fills 60 to 195. On a wider table the title stretches and the value
        // moves with the trailing edge.
        view->setFrame(fnd::Rect(0, 0, 375, 50));
        auto& content = *view->contentView();
        content.setFrame(view->bounds());
        content.setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
        auto image = context.make<ui::ImageView>(fnd::Rect(15, 14, 22, 22));
        content.addSubview(image);
        view->addImageView_ = image;
        // The button is added after the picture and is larger, 60 by 50 against 22 by 22, so it
        // lies over the picture and widens the area that takes the tap.
        auto button = context.make<ui::Button>(fnd::Rect(0, 0, 60, 50));
        button->setAccessibilityIdentifier("split.add");
        content.addSubview(button);
        view->splitButton_ = button;
        auto value = context.make<ui::Label>(fnd::Rect(195, 0, 165, 50));
        value->setTextAlignment(fnd::TextAlignment::Right);
        value->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        content.addSubview(value);
        view->totalValue_ = value;
        auto title = context.make<ui::Label>(fnd::Rect(60, 0, 135, 50));
        title->setTextAlignment(fnd::TextAlignment::Right);
        title->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        content.addSubview(title);
        view->totalTitle_ = title;
        return {view};
    }
};

void SplitTotalView::registerLayout() {
    // The class and the layout are checked separately, so a repeated call adds neither twice.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<SplitTotalView, ui::HeaderFooterView>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, &SplitTotalViewLayout::build);
    }
}

void SplitTotalView::awakeFromNib() {
    // Every label of the footer takes the amount font (set for the class, as footers load).
    ui::Appearance::whenContainedInInstancesOfClass<ui::Label, SplitTotalView>().set(
        "font", UIFontOrvane::amountCellFont(),
        [](ui::Label& label, const fnd::Font& font) { label.setFont(font); });
    ui::HeaderFooterView::awakeFromNib();
    // The system's background configuration (version 14 on) is cleared: the table shows through.
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
    // A template image is drawn in its view's tint; without this mode the colour set by applyTheme
    // would not show in the picture.
    if (auto image = cg::Image::imageNamed("splitAdd")) {
        addImageView_->setImage(
            image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    for (const auto& label : {totalTitle(), totalValue()}) {
        if (label) {
            label->setFont(UIFontOrvane::amountCellFont());
        }
    }
    UIViewConstraints::updateRTLConstraintsIsNeed(*this);
    applyTheme();
}

void SplitTotalView::applyTheme() {
    const cg::Color tint = splitTotalThemeTint();
    for (const auto& label : {totalTitle(), totalValue()}) {
        if (label) {
            label->setTextColor(tint);
        }
    }
    addImageView_->setTintColor(tint);
}

void SplitTotalView::setItem(const std::shared_ptr<Transaction>& item) {
    item_ = item;
    // Clearing the item leaves the last texts and visibility on screen.
    if (!item) {
        return;
    }
    auto button = splitButton();
    auto title = totalTitle();
    auto value = totalValue();
    auto type = item->transactionType();
    // A transaction without a type counts as 0, so it is treated as an ordinary kind.
    const int32_t identifier = type ? type->identifier() : 0;
    double total = item->sum();
    bool totalHidden = false;
    bool addHidden = false;
    if (identifier == kLiabilityPayment) {
        addHidden = true;
        total = item->interest() + item->principal() + item->extraPayment();
    } else {
        // An ordinary kind with one line hides the total and with two shows it; a system kind
        // hides it however many lines it has.
        totalHidden = (type && type->isSystemTransactionType()) || item->splitArray().size() < 2;
    }
    if (button) {
        button->setHidden(addHidden);
    }
    addImageView_->setHidden(addHidden);
    if (title) {
        title->setHidden(totalHidden);
        title->setText(fnd::UnicodeString::uppercase(
                           InterfaceLanguage::localizedString("InOutcomeTotalTitle")) +
                       ": ");
    }
    if (value) {
        value->setHidden(totalHidden);
        // The local pointer keeps the currency alive while the formatter uses the raw one.
        auto currency = item->sumCurrency();
        value->setText(RoundingMethods::bankingRoundingString(total, currency.get()));
    }
    applyTheme();
}

}  // namespace orv
