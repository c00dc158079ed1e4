/*
 * Shows the goals hint as a single attributed text, the hint in the light colour followed by the
 * action title in the tint. Theming prepares the two sets of attributes and configuring supplies
 * the model; renderHint() needs both and joins them into the text. The colours are stored inside
 * that text, so it is built again after a theme change as well as after a new model. Touches are
 * left to the row, and the delegate refuses to open the link.
 */
#include "app/domain/goals/GoalsSectionHintCell.h"

#include "app/core/foundation/text/OVAttributedText.h"
#include "app/kit/services/PlannerHooks.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// 320 × 72: the 40-point icon 16 from the leading edge, the hint from 68 to 16 before the
// trailing edge.
constexpr double kHintWidth = 320;
constexpr double kHintIconSide = 40;
constexpr double kHintTextLeading = 68;

ui::Layouts::TopLevelObjects buildHintCell(ui::LayoutContext& context) {
    auto cell = context.make<GoalsSectionHintCell>();
    cell->setFrame({0, 0, kHintWidth, GoalsSectionHintCell::kRowHeight});
    auto& box = *cell->contentView();
    box.setFrame(cell->bounds());

    auto icon = context.make<ui::ImageView>();
    // (72 - 40) / 2 leaves 16 above and below the icon. It ends at 56 across, 12 before the hint's
    // column.
    icon->setFrame(
        {16, (GoalsSectionHintCell::kRowHeight - kHintIconSide) / 2, kHintIconSide, kHintIconSide});
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Centred on the row whatever height the list gives it.
    icon->setAutoresizingMask(resize::FlexibleTopMargin | resize::FlexibleBottomMargin);
    box.addSubview(icon);
    cell->goalImageView = icon;

    auto text = context.make<ui::TextView>();
    // At 320 wide this gives the hint 320 - 68 - 16 = 236 points across and 72 - 16 = 56 down.
    text->setFrame({kHintTextLeading, 8, kHintWidth - kHintTextLeading - 16,
                    GoalsSectionHintCell::kRowHeight - 16});
    text->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    text->setEditable(false);
    text->setScrollEnabled(false);
    text->setBackgroundColor(cg::Color::clear());
    text->setAccessibilityIdentifier("goals.hint.text");
    box.addSubview(text);
    cell->hintTextView = text;
    cell->setAccessibilityIdentifier("goals.hint");
    return ui::Layouts::TopLevelObjects{cell};
}

}  // namespace

void GoalsSectionHintCell::registerLayout() {
    ui::Layouts::add(kClassName, buildHintCell);
}

void GoalsSectionHintCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (hintTextView) {
        hintTextView->setTextContainerInset(cg::EdgeInsets{0, 0, 0, 0});
        // With interaction off, a tap on the hint reaches the row instead of stopping at the text
        // view.
        hintTextView->setUserInteractionEnabled(false);
        hintTextView->setDelegate(self<GoalsSectionHintCell>());
    }
    applyTheme();
}

void GoalsSectionHintCell::applyTheme() {
    BaseTableCell::applyTheme();
    const fnd::Font font = UIFontOrvane::transactionTitleCellFont();
    const cg::Color light = UIColorOrvane::budgetLightTextColor();
    // A theme without a tint shows the action and the icon in the hint's own light colour.
    const cg::Color tint = UIColorOrvane::tintColor().value_or(light);
    hintTextAttributes_ = fnd::TextAttributes{};
    hintTextAttributes_.font = font;
    hintTextAttributes_.foregroundColor = light.rgba();
    linkTextAttributes_ = fnd::TextAttributes{};
    linkTextAttributes_.font = font;
    linkTextAttributes_.foregroundColor = tint.rgba();
    if (hintTextView) {
        hintTextView->setFont(font);
        hintTextView->setTextColor(light);
        hintTextView->setLinkTextAttributes(linkTextAttributes_);
    }
    if (goalImageView) {
        goalImageView->setTintColor(tint);
    }
    // Before the first configure call there is nothing to recolour. Afterwards a theme change has
    // to render again, because the shown text still carries the old colours.
    if (viewModel_) {
        renderHint();
    }
}

void GoalsSectionHintCell::configureWithViewModel(
    const std::shared_ptr<GoalsSectionHintViewModel>& viewModel) {
    viewModel_ = viewModel;
    if (goalImageView) {
        goalImageView->setImage(viewModel ? viewModel->goalsImage() : nullptr);
    }
    renderHint();
}

void GoalsSectionHintCell::prepareForReuse() {
    BaseTableCell::prepareForReuse();
    // From here until the next configure call, a theme change updates the attributes without
    // rendering the previous model's hint.
    viewModel_.reset();
}

void GoalsSectionHintCell::renderHint() {
    if (!hintTextView || !viewModel_) {
        return;
    }
    // A placeholder no hint can contain, so braces of the hint's own survive.
    const std::string placeholder = "{" + fnd::makeUUIDString() + "}";
    // The whole string starts with the hint's attributes, then the placeholder gives way to the
    // action title with the link's. Hint "Save" and action "Add" pass through "Save {…}" and end
    // as "Save Add", in two differently coloured runs.
    fnd::AttributedString text(viewModel_->hintText() + " " + placeholder, hintTextAttributes_);
    fnd::TextAttributes link = linkTextAttributes_;
    // The link's value is the title itself, not an address; it marks the run as a link, and
    // textViewShouldInteractWithURL() keeps it from being followed.
    link.link = viewModel_->actionTitle();
    OVAttributedText::ov_replaceWithPlaceholder(text, placeholder, viewModel_->actionTitle(), link);
    hintTextView->setAttributedText(text);
}

bool GoalsSectionHintCell::textViewShouldInteractWithURL(ui::TextView&, const std::string&,
                                                         const fnd::Range&,
                                                         ui::TextItemInteraction) {
    return false;
}

}  // namespace orv
