/*
 * Builds, styles and places the "no transactions" view, the filter row and the pie chart's legend
 * row. Each registerLayout stores a builder under the class name; the builder creates the subviews
 * and fills the members, and awakeFromNib then sets the look. The two rows compute their frames in
 * layoutSubviews, reading the constants of a few constraints as stored distances. Whoever changes
 * such a constant therefore has to ask for a new layout pass, as the setters here do. Both rows
 * are calculated left to right and mirrored at the end for right-to-left layouts.
 */
#include "app/features/reports/ReportViews.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/PreferredFont.h"

namespace orv {
namespace report_views {

constexpr double kSideInset = 15;
// The title column runs from 15 to 145, whatever the length of its text; picture and value start
// after it.
constexpr double kFilterTitleWidth = 130;
constexpr double kClearButtonSide = 22;
constexpr double kLegendMarkSide = 12;
constexpr double kLegendMarkX = 15;
// The mark covers 15 to 27, which leaves 10 points before the title.
constexpr double kLegendTitleX = 37;
constexpr double kLegendGap = 8;

// The application's tint may be unset. Falling back to black gives callers a plain colour they can
// use without a check.
cg::Color tint() { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }

}  // namespace report_views

using namespace report_views;

// MARK: No data

void ReportNoDataView::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto view = context.make<ReportNoDataView>(fnd::Rect(0, 0, 320, 60));
        auto label = context.make<ui::Label>(view->bounds());
        // The label starts with the view's bounds and grows in both directions, so it keeps
        // filling the view when that is resized from 320 by 60.
        label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setAccessibilityIdentifier("report.noData");
        view->addSubview(label);
        view->label_ = label;
        return ui::Layouts::TopLevelObjects{view};
    });
}

void ReportNoDataView::awakeFromNib() {
    ui::View::awakeFromNib();
    // The text is set here and not in the builder, together with its font and a half-transparent
    // tint.
    if (auto text = label()) {
        text->setFont(ui::PreferredFont::preferredFontForTextStyle(ui::FontTextStyle::Headline));
        text->setText(localizedText("NoTransactionsTitle"));
        text->setTextColor(tint().colorWithAlphaComponent(0.5));
    }
}

// MARK: Filter row

struct ReportFilterViewCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<ReportFilterViewCell>(ui::TableViewCellStyle::Default,
                                                       ReportFilterViewCell::kClassName);
        cell->setFrame(fnd::Rect(0, 0, 320, 50));
        auto content = cell->contentView();
        // The subviews get no frames here, because layoutSubviews places them from the row's
        // actual size.
        auto title = context.make<ui::Label>();
        auto image = context.make<ui::ImageView>();
        auto value = context.make<ui::Label>();
        value->setTextAlignment(fnd::TextAlignment::Right);
        // The element type is spelled out because the three pointers have different types, and a
        // plain braced list could not be deduced.
        for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{title, image, value}) {
            content->addSubview(view);
        }
        // The constants are applied by the row's layout pass.
        auto leading = value->leadingAnchor().constraintEqualToAnchor(
            image->trailingAnchor(), ReportFilterViewCell::kValueLeadingWithoutImage);
        // Runs from the value's trailing edge to the content's, so a positive constant is the free
        // space after the value. The layout pass subtracts it from the width.
        auto trailing = content->trailingAnchor().constraintEqualToAnchor(
            value->trailingAnchor(), ReportFilterViewCell::kTrailingWithoutClearButton);
        cell->filterTitleLabel_ = title;
        cell->filterImageView_ = image;
        cell->filterTextLabel_ = value;
        cell->leading_ = leading;
        cell->trailing_ = trailing;
        cell->keepConstraints_ = {leading, trailing};
        return {cell};
    }
};

void ReportFilterViewCell::registerLayout() {
    ui::Layouts::add(kClassName, &ReportFilterViewCellLayout::build);
}

void ReportFilterViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    auto clear = clearButton();
    auto picture = cg::Image::imageNamed("close-outline");
    // Template rendering makes the picture take the button's tint instead of its own colours. If
    // the picture can't be loaded, the button gets no image.
    clear->setImage(picture ? picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                            : nullptr,
                    ui::ControlStates::Normal);
    clear->setAccessibilityIdentifier("report.filter.clear");
    // Mirroring moves the title's frame to the right edge; the alignment makes its text start at
    // that edge too.
    if (auto title = filterTitleLabel(); title && ui::Environment::current().isRightToLeft()) {
        title->setTextAlignment(fnd::TextAlignment::Right);
    }
    // A new row starts without the button, and this call also gives the trailing constant its
    // matching value.
    setShowClearButton(false);
}

void ReportFilterViewCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto image = filterImageView()) {
        image->setTintColor(tint());
    }
    if (auto value = filterTextLabel()) {
        value->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
}

void ReportFilterViewCell::setFilterText(const std::string& text,
                                         const std::shared_ptr<const cg::Image>&) {
    auto title = filterTitleLabel();
    auto value = filterTextLabel();
    auto image = filterImageView();
    if (title) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    if (value) {
        value->setFont(UIFontOrvane::titleCellFont());
        value->setText(text);
        value->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    // The picture handed over is not shown: the image view is emptied and hidden.
    if (image) {
        image->setImage(nullptr);
        image->setHidden(true);
        image->setTintColor(tint());
    }
    // Comes after the image view has been dealt with, because the distance depends on whether it
    // holds a picture.
    if (auto leading = leadingConstraintOfFilterTextLabel()) {
        const bool hasImage = image && image->image();
        leading->setConstant(hasImage ? image->frame().width() + kValueLeadingAfterImage
                                      : kValueLeadingWithoutImage);
    }
    setNeedsLayout();
}

void ReportFilterViewCell::setShowClearButton(bool show) {
    BaseTableCell::setShowClearButton(show);
    if (auto trailing = trailingConstraintOfFilterTextLabel()) {
        // Showing the button changes the space kept free after the value, so that a long text does
        // not run under it.
        trailing->setConstant(show ? kTrailingWithClearButton : kTrailingWithoutClearButton);
    }
    setNeedsLayout();
}

void ReportFilterViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    const fnd::Rect content = contentView()->bounds();
    auto title = filterTitleLabel();
    auto image = filterImageView();
    auto value = filterTextLabel();
    auto leading = leadingConstraintOfFilterTextLabel();
    auto trailing = trailingConstraintOfFilterTextLabel();
    // The frames depend on one another, so nothing is placed unless all the parts exist.
    if (!title || !image || !value || !leading || !trailing) {
        return;
    }
    const bool rtl = ui::Environment::current().isRightToLeft();
    const double width = content.width();
    const fnd::Rect titleFrame(kSideInset, 0, kFilterTitleWidth, content.height());
    const double imageX = titleFrame.origin.x + titleFrame.width();
    // In a content area 320 wide and 50 high the picture sits at y = (50 - 20) / 2 = 15. Without a
    // picture its width is 0, so the value starts at 145 plus the leading constant.
    const fnd::Rect imageFrame(imageX, (content.height() - 20) / 2, image->image() ? 20 : 0, 20);
    const double valueX = imageFrame.origin.x + imageFrame.width() + leading->constant();
    // In a narrow row the distances can add up to more than the width; the value then gets width 0
    // and not a negative one.
    const double valueWidth = std::max(0.0, width - trailing->constant() - valueX);
    const fnd::Rect valueFrame(valueX, 0, valueWidth, content.height());
    auto place = [&](ui::View& view, fnd::Rect frame) {
        if (rtl) {
            // Mirrors a frame within the row: the title at 15 with width 130 moves to 320 - 15 -
            // 130 = 175, which keeps its 15 points to the outer edge.
            frame.origin.x = width - frame.origin.x - frame.width();
        }
        view.setFrame(frame);
    };
    place(*title, titleFrame);
    place(*image, imageFrame);
    place(*value, valueFrame);
    if (auto clear = clearButtonIfMade()) {
        // In the same 320 by 50 area the button lands at x = 297 and y = 14, one point from the
        // edge.
        place(*clear, fnd::Rect(width - kClearButtonSide - 1, (content.height() - kClearButtonSide) / 2,
                                kClearButtonSide, kClearButtonSide));
    }
}

// MARK: Legend row

struct PieChartLegendCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        // The cell is created with "Cell", while its layout is registered under kClassName, so the
        // two names are not interchangeable.
        auto cell = context.make<PieChartLegendTableViewCell>(ui::TableViewCellStyle::Default,
                                                              "Cell");
        cell->setFrame(fnd::Rect(0, 0, 320, 29));
        auto content = cell->contentView();
        auto mark = context.make<ui::View>(
            fnd::Rect(kLegendMarkX, 8.5, kLegendMarkSide, kLegendMarkSide));
        mark->layer()->setMasksToBounds(true);
        content->addSubview(mark);
        auto title = context.make<ui::Label>();
        content->addSubview(title);
        auto value = context.make<ui::Label>();
        value->setTextAlignment(fnd::TextAlignment::Right);
        content->addSubview(value);
        // The value column has width 0 until setValueLabelWith is called, so no value is visible
        // before that.
        auto width = value->widthAnchor().constraintEqualToConstant(0);
        cell->colorView_ = mark;
        cell->setTitleLabel(title);
        cell->valueLabel_ = value;
        cell->valueWidth_ = width;
        cell->keepConstraints_ = {width};
        return {cell};
    }
};

void PieChartLegendTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, &PieChartLegendCellLayout::build);
}

void PieChartLegendTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setupAppearance();
}

void PieChartLegendTableViewCell::didMoveToSuperview() {
    BaseTableCell::didMoveToSuperview();
    setupAppearance();
}

void PieChartLegendTableViewCell::applyTheme() {
    BaseTableCell::applyTheme();
    setupAppearance();
}

// Called on waking, on every move to a superview and on a theme change, so it must be repeatable.
// It sets only the look and leaves the mark's colour and the texts alone, so what setColor filled
// in survives.
void PieChartLegendTableViewCell::setupAppearance() {
    setUseCustomSelection(false);
    setBackgroundColor(cg::Color::clear());
    if (auto mark = colorView()) {
        mark->layer()->setCornerRadius(kMarkRadius);
    }
    if (auto title = titleLabel()) {
        title->setFont(UIFontOrvane::pieChartLegendTitleFont());
        title->setTextColor(tint());
    }
    if (auto value = valueLabel()) {
        // Digits of equal width keep the amounts of neighbouring rows aligned.
        value->setFont(UIFontOrvane::monospacedDigitFont(UIFontOrvane::pieChartLegendValueFont()));
        value->setTextColor(tint());
    }
}

void PieChartLegendTableViewCell::setColor(const cg::Color& color, const std::string& title,
                                           const std::string& value) {
    if (auto mark = colorView()) {
        mark->setBackgroundColor(color);
    }
    if (auto label = titleLabel()) {
        label->setText(title);
    }
    if (auto label = valueLabel()) {
        label->setText(value);
    }
}

// The width comes from the caller, so several rows can be given the same value column. The title
// gets what is left over.
void PieChartLegendTableViewCell::setValueLabelWith(double width) {
    if (auto constraint = valueLabelWidthLayoutConstraint()) {
        constraint->setConstant(width);
    }
    setNeedsLayout();
}

void PieChartLegendTableViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    const fnd::Rect content = contentView()->bounds();
    auto mark = colorView();
    auto title = titleLabel();
    auto value = valueLabel();
    auto width = valueLabelWidthLayoutConstraint();
    if (!mark || !title || !value || !width) {
        return;
    }
    const bool rtl = ui::Environment::current().isRightToLeft();
    auto place = [&](ui::View& view, fnd::Rect frame) {
        if (rtl) {
            frame.origin.x = content.width() - frame.origin.x - frame.width();
        }
        view.setFrame(frame);
    };
    place(*mark, fnd::Rect(kLegendMarkX, (content.height() - kLegendMarkSide) / 2, kLegendMarkSide,
                           kLegendMarkSide));
    // With 320 points of content and a value width of 80, the value starts at 320 - 15 - 80 = 225.
    // The title then runs from 37 to 217, a width of 180, and a value too wide to leave room
    // shrinks it to 0.
    const double valueX = content.width() - kSideInset - width->constant();
    place(*value, fnd::Rect(valueX, 0, width->constant(), content.height()));
    place(*title, fnd::Rect(kLegendTitleX, 0, std::max(0.0, valueX - kLegendGap - kLegendTitleX),
                            content.height()));
}

}  // namespace orv
