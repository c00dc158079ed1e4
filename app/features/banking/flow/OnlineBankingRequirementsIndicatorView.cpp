/*
 * Shows how far the connect flow has come as a row of three pictures with titles, dimming the ones
 * the current step does not need. Subviews are built on first use by their accessors, and didInit
 * pulls the whole tree together by asking for the content stack. The separators are made once and
 * then move between two homes: in compact mode they are arranged views of the stack, otherwise
 * they are direct subviews held by constraints against the pictures. Switching modes therefore
 * undoes the old placement before making the new one. Sizes flow from the item's picture
 * constraints and title height into its intrinsic size, which the outer stack reads.
 */
#include "app/features/banking/flow/OnlineBankingRequirementsIndicatorView.h"

#include <algorithm>

#include "app/core/services/LocalizationServiceFacade.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/StackView.h"

namespace orv {
namespace {

using Constraints = std::vector<std::shared_ptr<ui::LayoutConstraint>>;

// `view` pinned to `container`'s layout-margins guide on all four sides.
Constraints pinToMargins(ui::View& view, ui::View& container) {
    // The constraints come back inactive. Both callers add `view` under `container` first and then
    // pass the result to activateConstraints.
    const auto guide = container.layoutMarginsGuide();
    return {view.topAnchor().constraintEqualToAnchor(guide->topAnchor()),
            view.leadingAnchor().constraintEqualToAnchor(guide->leadingAnchor()),
            view.trailingAnchor().constraintEqualToAnchor(guide->trailingAnchor()),
            view.bottomAnchor().constraintEqualToAnchor(guide->bottomAnchor())};
}

}  // namespace

// MARK: ItemView

void OnlineBankingRequirementsIndicatorView::ItemView::didInit() {
    ui::View::didInit();
    // With zero margins the margins guide matches the item's own edges, so the stack fills the
    // item and intrinsicContentSize can add up picture, gap and title without counting margins.
    setLayoutMargins({});
    auto stack = contentView();
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(stack);
    ui::LayoutConstraint::activateConstraints(pinToMargins(*stack, *this));
}

// Builds the picture on first use with its size fixed by two active constraints. They are kept in
// a map by attribute so that setImageSize can change their constants later instead of adding
// constraints that would conflict with these.
const std::shared_ptr<ui::ImageView>&
OnlineBankingRequirementsIndicatorView::ItemView::imageView() {
    if (!imageView_) {
        imageView_ = ui::create<ui::ImageView>();
        imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
        imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
        // Any spare height of the item goes to the title, never to the picture.
        imageView_->setContentHuggingPriority(1000, ui::LayoutConstraintAxis::Vertical);
        // The constants come from imageSize_, 56 by 56 unless setImageSize stored another size
        // before the picture was first asked for.
        auto width = imageView_->widthAnchor().constraintEqualToConstant(imageSize_.width);
        auto height = imageView_->heightAnchor().constraintEqualToConstant(imageSize_.height);
        width->setActive(true);
        height->setActive(true);
        imageViewSizeConstraints_[ui::LayoutAttribute::Width] = width;
        imageViewSizeConstraints_[ui::LayoutAttribute::Height] = height;
    }
    return imageView_;
}

const std::shared_ptr<ui::Label>& OnlineBankingRequirementsIndicatorView::ItemView::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = ui::create<ui::Label>();
        titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
        titleLabel_->setFont(fnd::Font(fnd::Font::kSystemFamilyName, 12, fnd::Font::kWeightMedium));
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
        titleLabel_->setContentMode(ui::ContentMode::Top);
    }
    return titleLabel_;
}

const std::shared_ptr<ui::StackView>&
OnlineBankingRequirementsIndicatorView::ItemView::contentView() {
    if (!contentView_) {
        contentView_ = ui::create<ui::StackView>();
        contentView_->setLayoutMargins({});
        contentView_->setAxis(ui::LayoutConstraintAxis::Vertical);
        contentView_->setAlignment(ui::StackViewAlignment::Center);
        contentView_->setDistribution(ui::StackViewDistribution::Fill);
        // intrinsicContentSize reads this gap back from the stack, so changing it here keeps the
        // reported height in step.
        contentView_->setSpacing(8);
        // The order of the two calls puts the picture above the title in the vertical stack.
        contentView_->addArrangedSubview(imageView());
        contentView_->addArrangedSubview(titleLabel());
    }
    return contentView_;
}

// Resizes the picture by editing its two constraints, then marks the inner stack, the item's
// reported size and the item itself as out of date. The content stack is used directly rather than
// through its accessor, so didInit must have run before.
void OnlineBankingRequirementsIndicatorView::ItemView::setImageSize(const fnd::Size& size) {
    imageSize_ = size;
    // Called for its side effect: it makes sure the picture and its two map entries exist. Without
    // it the lookups below could yield null constraints.
    imageView();
    imageViewSizeConstraints_[ui::LayoutAttribute::Width]->setConstant(size.width);
    imageViewSizeConstraints_[ui::LayoutAttribute::Height]->setConstant(size.height);
    contentView_->setNeedsLayout();
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void OnlineBankingRequirementsIndicatorView::ItemView::layoutSubviews() {
    // The title wraps at the item's width.
    if (titleLabel_ && titleLabel_->preferredMaxLayoutWidth() != bounds().width()) {
        // Done only when the width differs, so a layout pass at an unchanged width does not
        // invalidate the label again. It comes before the base layout so that this pass already
        // works with the new wrapping width.
        titleLabel_->setPreferredMaxLayoutWidth(bounds().width());
        titleLabel_->invalidateIntrinsicContentSize();
        contentView_->setNeedsLayout();
    }
    ui::View::layoutSubviews();
}

// Reports a height but no width, since the outer stack shares the width out equally. For example,
// a 56 point picture, the gap of 8 and a title measuring 30 give 94; with the title hidden or
// empty the height is just 56. Being const, it reads the fields and does not create missing
// subviews.
fnd::Size OnlineBankingRequirementsIndicatorView::ItemView::intrinsicContentSize() const {
    double height = imageSize_.height;
    if (titleLabel_ && !titleLabel_->isHidden() && !titleLabel_->text().empty()) {
        // Before the first layout the bounds are empty, so the title is measured at twice the
        // picture's width, 112 points for the regular size. The 1000 is a height limit for the
        // measurement, not a height that is reported.
        const double width = bounds().width() > 0 ? bounds().width() : imageSize_.width * 2;
        height += contentView_->spacing() + titleLabel_->sizeThatFits({width, 1000}).height;
    }
    return {kNoIntrinsicMetric, height};
}

// MARK: OnlineBankingRequirementsIndicatorView

void OnlineBankingRequirementsIndicatorView::didInit() {
    ui::View::didInit();
    compactMode_ = false;
    activeRequirements_ = OnlineBankingRequirementAccount;
    // Asking for the stack also creates the three items, which the separator loop below counts. It
    // must be a subview before addSeparators runs, because the separators' constraints tie views
    // in different branches and need this view as their common ancestor.
    auto stack = contentView();
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(stack);
    // Made once, one fewer than the items.
    for (size_t i = 0; i + 1 < stack->arrangedSubviews().size(); ++i) {
        auto separator = ui::create<ui::View>();
        separator->setTranslatesAutoresizingMaskIntoConstraints(false);
        separator->layer()->setCornerRadius(1.5);
        separator->setBackgroundColor(cg::Color::black().colorWithAlphaComponent(0.2));
        // Only the height is fixed here. The width comes from the stack's equal places in compact
        // mode and from the distance between two pictures otherwise.
        separator->heightAnchor().constraintEqualToConstant(kSeparatorHeight)->setActive(true);
        separatorViews_.push_back(std::move(separator));
    }
    addSeparators();
    ui::LayoutConstraint::activateConstraints(pinToMargins(*stack, *this));
    // Brings the pictures in line with the initial requirement: the account at full opacity, the
    // other two at half.
    updateAlphas();
}

// Returns a new item on each call; the three accessors cache the result so that each item is made
// once.
std::shared_ptr<OnlineBankingRequirementsIndicatorView::ItemView>
OnlineBankingRequirementsIndicatorView::makeItem(const std::string& image,
                                                 const std::string& title) {
    auto item = ui::create<ItemView>();
    item->setTranslatesAutoresizingMaskIntoConstraints(false);
    item->imageView()->setImage(cg::Image::imageNamed(image));
    item->titleLabel()->setText(title);
    return item;
}

const std::shared_ptr<OnlineBankingRequirementsIndicatorView::ItemView>&
OnlineBankingRequirementsIndicatorView::orvaneAccountItemView() {
    if (!orvaneAccountItemView_) {
        orvaneAccountItemView_ =
            makeItem("image-orvane-logo",
                     LocalizationServiceFacade::localizedStringForKey("OrvaneAccountTitle"));
    }
    return orvaneAccountItemView_;
}

const std::shared_ptr<OnlineBankingRequirementsIndicatorView::ItemView>&
OnlineBankingRequirementsIndicatorView::serviceProviderItemView() {
    if (!serviceProviderItemView_) {
        serviceProviderItemView_ = makeItem(
            "image-card-security",
            LocalizationServiceFacade::localizedStringForKey("OBRequirementsSEProviderTitle"));
    }
    return serviceProviderItemView_;
}

const std::shared_ptr<OnlineBankingRequirementsIndicatorView::ItemView>&
OnlineBankingRequirementsIndicatorView::bankConnectionItemView() {
    if (!bankConnectionItemView_) {
        // The title starts empty and is filled by setBankName. Until then the item's intrinsic
        // height is that of the picture alone.
        bankConnectionItemView_ = makeItem("image-bank", "");
    }
    return bankConnectionItemView_;
}

// Sets no axis, so the row relies on the stack's default horizontal direction. The order in which
// the items are added is the order on screen, and addSeparators depends on it to pair neighbours.
const std::shared_ptr<ui::StackView>& OnlineBankingRequirementsIndicatorView::contentView() {
    if (!contentView_) {
        contentView_ = ui::create<ui::StackView>();
        contentView_->setLayoutMargins({});
        contentView_->setAlignment(ui::StackViewAlignment::Top);
        // Equal places are also what the compact width is computed from: five places of 24 and
        // four gaps of 8 make 152, which leaves 16 of the 168 points for the side margins.
        contentView_->setDistribution(ui::StackViewDistribution::FillEqually);
        contentView_->setSpacing(8);
        contentView_->addArrangedSubview(orvaneAccountItemView());
        contentView_->addArrangedSubview(serviceProviderItemView());
        contentView_->addArrangedSubview(bankConnectionItemView());
    }
    return contentView_;
}

// Places the existing separators for the current mode. It expects them to be out of the stack and
// without old constraints, which holds in didInit, where they are new, and in setCompactMode,
// which detaches them first.
void OnlineBankingRequirementsIndicatorView::addSeparators() {
    auto stack = contentView();
    if (compactMode_) {
        // Between the pictograms: positions 1 and 3 of the stack.
        for (size_t i = 0; i < separatorViews_.size(); ++i) {
            // Each insertion shifts the later items, which the index allows for: A B C becomes A
            // s0 B C after inserting at 1, then A s0 B s1 C after inserting at 3.
            stack->insertArrangedSubview(separatorViews_[i], 2 * i + 1);
        }
        return;
    }
    std::vector<std::shared_ptr<ItemView>> items;
    for (const auto& view : stack->arrangedSubviews()) {
        if (auto item = std::dynamic_pointer_cast<ItemView>(view))
            items.push_back(item);
    }
    // Joins item i to item i + 1, so three items take two separators. The second condition keeps
    // items[i + 1] in range.
    for (size_t i = 0; i < separatorViews_.size() && i + 1 < items.size(); ++i) {
        const auto& separator = separatorViews_[i];
        addSubview(separator);
        const auto& image = items[i]->imageView();
        const auto& next = items[i + 1]->imageView();
        // The two gaps fix both ends of the separator, so its width is what remains between the
        // pictures. With items 109 wide and 8 apart, 56 point pictures centred in them are 61
        // apart, and two gaps of 16 leave a separator of 29. It is centred on the picture, not on
        // the item, whose middle shifts with the title's height.
        Constraints constraints{
            separator->leadingAnchor().constraintEqualToAnchor(image->trailingAnchor(),
                                                               kSeparatorGap),
            next->leadingAnchor().constraintEqualToAnchor(separator->trailingAnchor(),
                                                          kSeparatorGap),
            separator->centerYAnchor().constraintEqualToAnchor(image->centerYAnchor())};
        ui::LayoutConstraint::activateConstraints(constraints);
        // Remembered so that setCompactMode can release them; left active, they would fight the
        // stack's own placement.
        separatorConstraints_.insert(separatorConstraints_.end(), constraints.begin(),
                                     constraints.end());
    }
}

// Tears down the separators' placement, resizes the items and places the separators again. Nothing
// is skipped when the mode is unchanged, so a repeated call ends in the same arrangement.
void OnlineBankingRequirementsIndicatorView::setCompactMode(bool compact) {
    compactMode_ = compact;
    auto stack = contentView();
    stack->setAlignment(compact ? ui::StackViewAlignment::Center : ui::StackViewAlignment::Top);
    ui::LayoutConstraint::deactivateConstraints(separatorConstraints_);
    separatorConstraints_.clear();
    for (const auto& separator : separatorViews_) {
        // Both removals run whichever mode was on, since a separator may be an arranged view of
        // the stack or a direct subview. separatorViews_ shares ownership, so the separators
        // survive while they are out of the view tree.
        stack->removeArrangedSubview(separator);
        separator->removeFromSuperview();
    }
    const double side = compact ? ItemView::kCompactImageSide : ItemView::kRegularImageSide;
    for (const auto& view : stack->arrangedSubviews()) {
        auto item = std::dynamic_pointer_cast<ItemView>(view);
        if (!item)
            continue;
        item->setCompactMode(compact);
        // A hidden title also drops out of the item's intrinsic height, so a compact item reports
        // just its 24 point picture. setImageSize comes after it and invalidates the item's size,
        // which covers both changes.
        item->titleLabel()->setHidden(compact);
        item->setImageSize({side, side});
    }
    addSeparators();
    setNeedsLayout();
}

void OnlineBankingRequirementsIndicatorView::setActiveRequirements(
    OnlineBankingRequirements requirements) {
    activeRequirements_ = requirements;
    updateAlphas();
}

// Dims the pictures and leaves the titles alone. The requirements are read as bits: a set holding
// the account and provider bits but not the bank's gives alphas of 1.0, 1.0 and 0.5.
void OnlineBankingRequirementsIndicatorView::updateAlphas() {
    const auto alpha = [this](OnlineBankingRequirements requirement) {
        return (activeRequirements_ & requirement) ? 1.0 : 0.5;
    };
    orvaneAccountItemView()->imageView()->setAlpha(alpha(OnlineBankingRequirementAccount));
    serviceProviderItemView()->imageView()->setAlpha(
        alpha(OnlineBankingRequirementServiceProvider));
    bankConnectionItemView()->imageView()->setAlpha(alpha(OnlineBankingRequirementBankConnection));
}

// Empty optional only while the bank item does not exist yet. Once it does, an unset name reads
// back as an empty string, also after setBankName was given no value.
std::optional<std::string> OnlineBankingRequirementsIndicatorView::bankName() const {
    if (!bankConnectionItemView_)
        return std::nullopt;
    return bankConnectionItemView_->titleLabel()->text();
}

void OnlineBankingRequirementsIndicatorView::setBankName(const std::optional<std::string>& name) {
    bankConnectionItemView()->titleLabel()->setText(name.value_or(""));
}

void OnlineBankingRequirementsIndicatorView::layoutSubviews() {
    // The separators are placed against the pictures inside the stack's items, which the same
    // pass places: lay out once more so they follow the pictures' final frames.
    ui::View::layoutSubviews();
    if (!compactMode_ && !separatorViews_.empty()) {
        // Settles the frames inside the stack so that the second pass measures the separators
        // against them. Compact mode needs neither step, as the stack places the separators
        // itself.
        contentView_->layoutIfNeeded();
        ui::View::layoutSubviews();
    }
}

}  // namespace orv
