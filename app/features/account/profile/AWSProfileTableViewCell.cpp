/*
 * Builds and fills one account row whose geometry is worked out by hand. A layout closure creates
 * the subviews and two constraints, awakeFromNib sets fonts and the warning image, and configuring
 * with a view model puts in the texts. The two constraints serve as stored numbers:
 * hideEmailNotConfirmedImage writes their constants and layoutSubviews reads them back to decide
 * where the labels start. Anything that changes those constants has to ask for a new layout pass.
 */
#include "app/features/account/profile/AWSProfileTableViewCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

constexpr double kArrowSide = 16;

// Pins one attribute to a fixed number: there is no second item, so the value is the whole
// constraint.
ui::LayoutConstraintPtr constant(const std::shared_ptr<ui::View>& view, ui::LayoutAttribute attribute, double value) {
    return ui::LayoutConstraint::constraintWithItem(view, attribute, ui::LayoutRelation::Equal, nullptr,
                                                    ui::LayoutAttribute::NotAnAttribute, 1, value);
}

// An expired constraint counts as 0, which places the labels as if the warning were hidden.
double valueOf(const std::weak_ptr<ui::LayoutConstraint>& weak) {
    auto c = weak.lock();
    return c ? c->constant() : 0.0;
}

}  // namespace

void AWSProfileTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto cell = context.make<AWSProfileTableViewCell>();
        cell->setFrame({0, 0, 320, 50});
        auto& content = *cell->contentView();
        auto warning = context.make<ui::ImageView>();
        auto name = context.make<ui::Label>();
        auto email = context.make<ui::Label>();
        auto arrow = context.make<ui::ImageView>();
        auto separator = context.make<ui::View>();
        for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{warning, name, email, arrow, separator})
            content.addSubview(view);
        cell->needConfirmEmailImageView = warning;
        cell->userNameLabel = name;
        cell->userEmailLabel = email;
        cell->userDisclosureAccessoryImageView = arrow;
        cell->separatorView = separator;
        // The two constraint outlets below are weak, so this vector is what holds the constraints
        // for the life of the cell. The order matters: index 0 is the width and index 1 the gap.
        cell->constraints_ = {constant(warning, ui::LayoutAttribute::Width, kWarningWidth),
                              constant(warning, ui::LayoutAttribute::Leading, kWarningGap)};
        cell->needConfirmImageViewWidthConstraint = cell->constraints_[0];
        cell->needConfirmEmailImageViewLeadingConstraing = cell->constraints_[1];
        return ui::Layouts::TopLevelObjects{cell};
    });
}

void AWSProfileTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (auto warning = needConfirmEmailImageView.lock()) {
        // Template rendering drops the image's own colours, so the tint set below is what shows.
        if (auto image = cg::Image::imageNamed("attention"))
            warning->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        warning->setTintColor(UIColorOrvane::badgeBackgroundColor());
        warning->setContentMode(ui::ContentMode::ScaleAspectFit);
    }
    if (auto name = userNameLabel.lock()) name->setFont(UIFontOrvane::titleCellFont());
    if (auto email = userEmailLabel.lock()) email->setFont(UIFontOrvane::detailCellFont());
}

void AWSProfileTableViewCell::configureForCellViewModel(const OVCellViewModel& viewModel) {
    // A model of another type leaves the row as it was, including texts from an earlier use.
    const auto* model = dynamic_cast<const AWSProfileTableViewCellViewModel*>(&viewModel);
    if (!model) return;
    if (auto email = userEmailLabel.lock()) email->setText(model->email());
    if (auto name = userNameLabel.lock()) name->setText(model->username());
    hideEmailNotConfirmedImage(model->hideEmailNotConfirmedImage());
}

void AWSProfileTableViewCell::hideEmailNotConfirmedImage(bool hide) {
    if (auto warning = needConfirmEmailImageView.lock()) warning->setHidden(hide);
    // Hiding the view alone would leave its space empty; zeroing both constants moves the labels
    // left by 21 + 4 = 25 points.
    if (auto width = needConfirmImageViewWidthConstraint.lock()) width->setConstant(hide ? 0 : kWarningWidth);
    if (auto gap = needConfirmEmailImageViewLeadingConstraing.lock()) gap->setConstant(hide ? 0 : kWarningGap);
    // The new constants reach the frames only in layoutSubviews, so a pass is requested here.
    setNeedsLayout();
}

// The warning, then (after its gap) the two labels; the arrow at the trailing edge.
void AWSProfileTableViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    const fnd::Rect bounds = contentView()->bounds();
    const double width = valueOf(needConfirmImageViewWidthConstraint);
    const double gap = valueOf(needConfirmEmailImageViewLeadingConstraing);
    const double middle = bounds.size.height / 2;
    if (auto warning = needConfirmEmailImageView.lock()) warning->setFrame(fnd::Rect(kLeading, middle - width / 2, width, width));
    // With the warning shown the text starts at 15 + 21 + 4 = 40, and without it at 15.
    const double textX = kLeading + width + gap;
    // The table's label look reaches the row as it joins a window; the row keeps its own colours.
    if (auto name = userNameLabel.lock()) name->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    if (auto email = userEmailLabel.lock()) email->setTextColor(UIColorOrvane::budgetLightTextColor());
    // Leaves room for the arrow, its margin and 8 points between. In a 320 point row with the
    // warning this gives 320 - 40 - 15 - 16 - 8 = 241, so the text ends at 281 and the arrow
    // starts at 289. The floor of 0 keeps a very narrow row from getting a negative width.
    const double textWidth = std::max(0.0, bounds.size.width - textX - kLeading - kArrowSide - 8);
    if (auto name = userNameLabel.lock()) name->setFrame(fnd::Rect(textX, 5, textWidth, 22));
    if (auto email = userEmailLabel.lock()) email->setFrame(fnd::Rect(textX, 27, textWidth, 18));
    if (auto arrow = userDisclosureAccessoryImageView.lock())
        arrow->setFrame(fnd::Rect(bounds.size.width - kLeading - kArrowSide, middle - kArrowSide / 2, kArrowSide, kArrowSide));
    if (auto separator = separatorView.lock()) separator->setFrame(fnd::Rect(0, bounds.size.height - 1, bounds.size.width, 1));
}

}  // namespace orv
