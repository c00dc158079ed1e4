/*
 * Builds and fills one split line of a transaction on top of the amount row. The builder places
 * the icon, title and placeholder inside the sliding part of the cell, so they move with it when
 * the row is swiped. The setCategory overloads all end in the one that takes needReload, which
 * shows the category or the uncategorised text and refreshes the amount's hint; the overload with
 * an amount postpones layout until the value is set. transitionViews hands out separate copies of
 * the icon and title, so an animation can move them without touching the row.
 */
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"

#include <algorithm>

#include "app/core/model/Categories.h"
#include "app/kit/ledger/editing/AmountCellLayout.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIImageViewCopy.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Black stands in when the theme has no tint, so callers get a usable colour in either case.
cg::Color lineThemeTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// The theme's own placeholder colour wins; without one, a colour is derived from the tint.
cg::Color linePlaceholderColour() {
    return UIColorOrvane::placeholderColor().value_or(
        UIColorOrvane::placeholderColorForColor(lineThemeTint()));
}

}  // namespace

// The split line's views over the amount row: the 30-point icon at the leading edge, the name
// after it, and the placeholder label in the name's place.
struct CategoryAmountCellLayout {
    // The icon's top offset follows from this: (50 - 30) / 2 = 10 points above and below in a
    // height of 50.
    static constexpr double kIconSide = 30;

    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        // A split line slides whole off its buttons panel (the editor offers its delete there).
        auto objects = AmountCellLayout::buildParts<CategoryAmountTableViewCell>(context, true);
        auto cell = std::dynamic_pointer_cast<CategoryAmountTableViewCell>(objects.front());
        // The views below go into the sliding part, not the cell's contentView; there they would
        // stay behind when the row slides. buildParts must already have created this part.
        auto& content = *cell->cellContentView;
        // The icon keeps its frame (the title's constraints follow its trailing edge).
        auto icon = context.make<ui::ImageView>(
            fnd::Rect(CellLayouts::kTitleLeading, (50 - kIconSide) / 2, kIconSide, kIconSide));
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        // With no constraints on the icon, the two flexible margins share any change in height and
        // keep it centred at its fixed size.
        icon->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin |
                                  ui::Autoresizing::FlexibleBottomMargin);
        content.addSubview(icon);
        // Only a weak pointer is kept, so the icon lives as long as the view tree holds it.
        cell->categoryImageView_ = icon;

        auto title = cell->titleLabel();
        // The base row's constraint ties the title to another edge and would conflict with the one
        // that follows the icon.
        if (auto left = cell->titleLeftConstraint()) {
            left->setActive(false);
        }
        // The title starts 30 + 5 = 35 points after kTitleLeading. Nothing in this class changes
        // that offset later, so the icon's space stays reserved even when it has no image.
        cell->setTitleLeftConstraint(CellLayouts::activate(
            title->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 5)));
        // The gap to the amount is kept by the title's width (see AmountTextFieldCell): the
        // constraint records it without pressing on the amount's width.
        cell->categoryLabelRightConstraint_ =
            cell->textField()->leadingAnchor().constraintGreaterThanOrEqualToAnchor(
                title->trailingAnchor(), 5);

        // The placeholder starts at the same point as the title, so the two would overlap if both
        // had text; setCategory empties one of them.
        auto placeholder = context.make<ui::Label>();
        CellLayouts::addConstrained(content, placeholder);
        CellLayouts::activate(
            placeholder->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 5));
        CellLayouts::activate(
            placeholder->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
        // This active constraint ends the label 5 points before the amount field, so a long text
        // cannot run under the amount.
        CellLayouts::activate(placeholder->trailingAnchor().constraintEqualToAnchor(
            cell->textField()->leadingAnchor(), -5));
        cell->placeholderLabel_ = placeholder;
        return objects;
    }
};

// Needed before a row can be loaded by its class name. Each part has its own check, so calling
// this again does not register anything twice.
void CategoryAmountTableViewCell::registerLayout() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<CategoryAmountTableViewCell, AmountTextFieldCell>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, &CategoryAmountCellLayout::build);
    }
}

void CategoryAmountTableViewCell::awakeFromNib() {
    // Every field of a split line takes the amount font (set for the class, as rows load).
    ui::Appearance::whenContainedInInstancesOfClass<ui::FloatingLabelTextField,
                                                    CategoryAmountTableViewCell>()
        .set("font", UIFontOrvane::amountCellFont(),
             [](ui::FloatingLabelTextField& field, const fnd::Font& font) { field.setFont(font); });
    // The base class goes first, so the font, button and constraint changes below are made on a
    // row it has already prepared.
    AmountTextFieldCell::awakeFromNib();
    if (auto placeholder = placeholderLabel()) {
        placeholder->setFont(UIFontOrvane::titleCellFont());
    }
    if (!ui::Environment::current().isPad()) {
        if (auto button = textFieldbutton()) {
            button->setHidden(false);
        }
        // Each constraint is moved by 10 from its present constant, not set to a fixed value, so
        // this must not run twice for one cell. Constraints that were not supplied are skipped.
        for (const auto& constraint :
             {textButtonWidthConstraint(), textButtonCenterXConstraint()}) {
            if (constraint) {
                constraint->setConstant(constraint->constant() - 10);
            }
        }
    }
    // Outside the phone check, so it runs on pads too.
    setInputViewIfNeed();
}

// Lays the row out at once, for callers that change nothing else.
void CategoryAmountTableViewCell::setCategory(const std::shared_ptr<Categories>& category) {
    setCategory(category, true);
}

// With needReload false the row is not marked for layout here, which leaves that to a later pass.
void CategoryAmountTableViewCell::setCategory(const std::shared_ptr<Categories>& category,
                                              bool needReload) {
    auto placeholder = placeholderLabel();
    if (placeholder) {
        placeholder->setTextColor(linePlaceholderColour());
    }
    // The row does not own the category: once its owner lets go, category() returns null while the
    // row keeps what it last showed.
    category_ = category;
    auto icon = categoryImageView();
    auto title = titleLabel();
    if (category) {
        cg::ImagePtr image;
        if (icon && !category->imageName().empty()) {
            // The shorter side gives a square that fits the icon: bounds of 30 by 30 ask for a 30
            // by 30 picture.
            const double side = std::min(icon->bounds().width(), icon->bounds().height());
            image = category->arcImageForSize(fnd::Size(side, side));
        }
        // Reached with no icon view, an empty image name or no picture returned. The default
        // depends on whether the category is income or expense.
        if (!image) {
            image = category->isIncome() ? UIImageOrvane::defaultCategoryImageIn()
                                         : UIImageOrvane::defaultCategoryImageOut();
        }
        if (icon) {
            // The image keeps its own rendering mode, so the tint affects only images that are
            // drawn as templates.
            icon->setImage(image);
            icon->setTintColor(lineThemeTint());
        }
        if (title) {
            title->setText(category->name());
        }
        if (placeholder) {
            placeholder->setText("");
        }
    } else {
        // No category is a valid state: the line shows a localized text where the name would be,
        // and the old name and picture are cleared so that a reused row does not keep them.
        if (placeholder) {
            placeholder->setText(InterfaceLanguage::localizedString("NoCategoryBudget"));
        }
        if (title) {
            title->setText("");
        }
        if (icon) {
            icon->setImage(nullptr);
        }
    }
    // Runs with or without a category, so the hint picks up the current theme colour and language
    // on each call.
    if (auto field = textField()) {
        fnd::TextAttributes attributes;
        attributes.foregroundColor = linePlaceholderColour().rgba();
        field->setAttributedPlaceholder(
            fnd::AttributedString(InterfaceLanguage::localizedString("SumCellTitle"), attributes));
    }
    // Both calls are needed: the first marks the row as out of date, the second lays it out before
    // returning.
    if (needReload) {
        setNeedsLayout();
        layoutIfNeeded();
    }
}

void CategoryAmountTableViewCell::setCategory(const std::shared_ptr<Categories>& category,
                                              double amount,
                                              const std::shared_ptr<Currency>& currency) {
    // Layout is held back because the field's width follows its text; a pass at this point would
    // measure the previous amount.
    setCategory(category, false);
    setValue(amount, currency, currency);
}

// Leaves the placeholder and the amount visible. The texts and image stay in place, so showing the
// views again needs no new setCategory call.
void CategoryAmountTableViewCell::setHiddenAllObject(bool hidden) {
    if (auto title = titleLabel()) {
        title->setHidden(hidden);
    }
    if (auto icon = categoryImageView()) {
        icon->setHidden(hidden);
    }
}

// The copies belong to the caller and are in no view tree yet. A missing icon or title leaves its
// member null. Frames are taken at the moment of the call, so the row should be laid out first;
// later scrolling does not move them.
CategoryAmountTableViewCell::TransitionViews CategoryAmountTableViewCell::transitionViews() const {
    TransitionViews data;
    auto icon = categoryImageView();
    auto title = titleLabel();
    if (icon) {
        data.image = ui::create<ui::ImageView>();
        UIViewCopy::copyMainPropertyFrom(*data.image, *icon);
        data.image->setImage(icon->image());
        // The conversion starts from the icon's own coordinates, hence bounds and not frame; a
        // null target means the window.
        data.image->setFrame(icon->convertRectToView(icon->bounds(), nullptr));
    }
    if (title) {
        data.title = ui::create<ui::Label>();
        UIViewCopy::copyMainPropertyFrom(*data.title, *title);
        data.title->setText(title->text());
        data.title->setFrame(title->convertRectToView(title->bounds(), nullptr));
    }
    return data;
}

// Pads use the base row's handling; on a phone the tap goes straight to the field and starts
// entry.
void CategoryAmountTableViewCell::textFieldButtonTap() {
    if (ui::Environment::current().isPad()) {
        AmountTextFieldCell::textFieldButtonTap();
        return;
    }
    if (auto field = textField()) {
        field->becomeFirstResponder();
    }
}

void CategoryAmountTableViewCell::applyTheme() {
    AmountTextFieldCell::applyTheme();
    // The sliding part covers the buttons panel until the row is swiped open.
    if (cellContentView) {
        // White is the fallback because a part without a background would let the buttons panel
        // show through.
        cellContentView->setBackgroundColor(backgroundColor().value_or(cg::Color::white()));
    }
    // Set after the base class has applied its theme, so this font is the one that remains.
    if (auto field = textField()) {
        field->setFont(UIFontOrvane::amountCellFont());
    }
}

void CategoryAmountTableViewCell::layoutSubviews() {
    // The builder left this constraint inactive, so the constant records the gap without moving
    // any view.
    if (auto right = categoryLabelRightConstraint()) {
        right->setConstant(5);
    }
    // Done before the base layout below, so that pass already sees the alignment. Left-to-right
    // rows keep the alignment they have.
    if (auto placeholder = placeholderLabel();
        placeholder && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        placeholder->setTextAlignment(fnd::TextAlignment::Right);
    }
    // The field's width (at least 60, else its text's rounded width plus 10) is the base
    // row's rule.
    AmountTextFieldCell::layoutSubviews();
}

}  // namespace orv
