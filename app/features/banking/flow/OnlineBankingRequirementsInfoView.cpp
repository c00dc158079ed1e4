/*
 * Explains in up to two text blocks what the current step of the connect flow asks for, and builds
 * the provider's text with its links. The account text is set once at creation, while the
 * provider's text stays empty until it is configured with an account and a button title. Text
 * height depends on width, so each layout pass first works out the width available inside the
 * margins and hands it to the items, whose intrinsic heights the stack then uses. Whatever changes
 * a text or a width must invalidate the item's size, or the stack keeps the old height.
 */
#include "app/features/banking/flow/OnlineBankingRequirementsInfoView.h"

#include <algorithm>

#include "app/core/foundation/text/OVAttributedText.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/features/banking/flow/OnlineBankingFlowStyles.h"
#include "platform/aws/ServiceConfiguration.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextView.h"

namespace orv {
namespace {

std::string text(const char* key) {
    return LocalizationServiceFacade::localizedStringForKey(key);
}

// The provider's page under its site, or none while no site is configured.
std::optional<std::string> providerPage(const char* path) {
    // Read on each call, so a changed setting takes effect the next time the provider's text is
    // configured.
    std::string site = aws::CloudServices::value(OnlineBankingRequirementsInfoView::kSiteURLKey);
    if (site.empty())
        return std::nullopt;
    // The paths begin with a slash, so trailing ones are dropped from the site to avoid doubling:
    // "site//" and "/pages/privacy_policy" join as "site/pages/privacy_policy".
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site + path;
}

}  // namespace

// MARK: ItemView

void OnlineBankingRequirementsInfoView::ItemView::didInit() {
    ui::View::didInit();
    auto textView = detailTextView();
    addSubview(textView);
    // The item keeps its margins here, which is why intrinsicContentSize subtracts them before
    // measuring and adds them back afterwards.
    const auto guide = layoutMarginsGuide();
    ui::LayoutConstraint::activateConstraints(
        {textView->topAnchor().constraintEqualToAnchor(guide->topAnchor()),
         textView->leadingAnchor().constraintEqualToAnchor(guide->leadingAnchor()),
         textView->trailingAnchor().constraintEqualToAnchor(guide->trailingAnchor()),
         textView->bottomAnchor().constraintEqualToAnchor(guide->bottomAnchor())});
}

const std::shared_ptr<ui::TextView>& OnlineBankingRequirementsInfoView::ItemView::detailTextView() {
    if (!detailTextView_) {
        detailTextView_ = ui::create<ui::TextView>();
        detailTextView_->setTranslatesAutoresizingMaskIntoConstraints(false);
        detailTextView_->setFont(fnd::Font::systemFontOfSize(16));
        detailTextView_->setEditable(false);
        detailTextView_->setSelectable(true);
        detailTextView_->setTextAlignment(fnd::TextAlignment::Natural);
        detailTextView_->setTextContainerInset({});
        // Without scrolling the whole text has to fit in the view, so the item must report the
        // full measured height.
        detailTextView_->setScrollEnabled(false);
        OnlineBankingFlowStyles::applyTextViewStyleTo(*detailTextView_);
        for (const auto axis :
             {ui::LayoutConstraintAxis::Horizontal, ui::LayoutConstraintAxis::Vertical}) {
            // Hugging and compression resistance get the same priority on both axes, so the view
            // resists growing past its text as strongly as being cut short.
            detailTextView_->setContentCompressionResistancePriority(750, axis);
            detailTextView_->setContentHuggingPriority(750, axis);
        }
    }
    return detailTextView_;
}

// Measures the text at the item's width. For a width of 343 with margins of 8 on all sides the
// text is measured at 327, and a text height of 60 is reported as 76. The 10000 only bounds the
// measurement so that long texts are not cut.
fnd::Size OnlineBankingRequirementsInfoView::ItemView::intrinsicContentSize() const {
    const auto margins = layoutMargins();
    // The hint goes first because the bounds still hold the previous width, or zero, when the
    // stack asks for the size before placing the item. With neither known, no size is reported
    // rather than a wrong height.
    const double width = widthHint_ > 0 ? widthHint_ : bounds().width();
    if (width <= 0 || !detailTextView_)
        return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    const double inner = width - margins.left - margins.right;
    return {width,
            detailTextView_->sizeThatFits({inner, 10000}).height + margins.top + margins.bottom};
}

// Stores the width and drops the cached size only on a change, so repeated layout passes at one
// width cause no further invalidation. The caller uses the result to decide whether the stack must
// be measured again.
bool OnlineBankingRequirementsInfoView::ItemView::setWidthHint(double width) {
    if (width == widthHint_)
        return false;
    widthHint_ = width;
    invalidateIntrinsicContentSize();
    return true;
}

// MARK: OnlineBankingRequirementsInfoView

void OnlineBankingRequirementsInfoView::didInit() {
    ui::View::didInit();
    auto stack = contentView();
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(stack);
    const auto guide = layoutMarginsGuide();
    // Three sides are pinned, but the bottom is only a limit: the stack may end above the margin,
    // so a view taller than its texts does not stretch them.
    ui::LayoutConstraint::activateConstraints(
        {stack->leadingAnchor().constraintEqualToAnchor(guide->leadingAnchor()),
         stack->trailingAnchor().constraintEqualToAnchor(guide->trailingAnchor()),
         stack->topAnchor().constraintEqualToAnchor(guide->topAnchor()),
         guide->bottomAnchor().constraintGreaterThanOrEqualToAnchor(stack->bottomAnchor())});
    auto account = orvaneAccountItemView()->detailTextView();
    account->setText(text("OBRequirementsOVADetailText"));
    account->setTextAlignment(fnd::TextAlignment::Left);
    // Applies the initial value through the setter so that the items' hidden flags match the field
    // from the start: the account shows and the provider is hidden.
    setInfoRequirements(infoRequirements_);
}

const std::shared_ptr<OnlineBankingRequirementsInfoView::ItemView>&
OnlineBankingRequirementsInfoView::orvaneAccountItemView() {
    if (!orvaneAccountItemView_)
        orvaneAccountItemView_ = ui::create<ItemView>();
    return orvaneAccountItemView_;
}

const std::shared_ptr<OnlineBankingRequirementsInfoView::ItemView>&
OnlineBankingRequirementsInfoView::serviceProviderItemView() {
    if (!serviceProviderItemView_)
        serviceProviderItemView_ = ui::create<ItemView>();
    return serviceProviderItemView_;
}

const std::shared_ptr<ui::StackView>& OnlineBankingRequirementsInfoView::contentView() {
    if (!contentView_) {
        contentView_ = ui::create<ui::StackView>();
        contentView_->setAxis(ui::LayoutConstraintAxis::Vertical);
        contentView_->setAlignment(ui::StackViewAlignment::Fill);
        contentView_->setDistribution(ui::StackViewDistribution::Fill);
        contentView_->setSpacing(20);
        contentView_->addArrangedSubview(orvaneAccountItemView());
        contentView_->addArrangedSubview(serviceProviderItemView());
    }
    return contentView_;
}

// Both items stay in the stack and are only hidden or shown, so their texts are kept. The bank
// requirement has no item here; a set with that bit alone hides both.
void OnlineBankingRequirementsInfoView::setInfoRequirements(
    OnlineBankingRequirements requirements) {
    infoRequirements_ = requirements;
    orvaneAccountItemView()->setHidden(!(requirements & OnlineBankingRequirementAccount));
    serviceProviderItemView()->setHidden(!(requirements & OnlineBankingRequirementServiceProvider));
    contentView()->setNeedsLayout();
    setNeedsLayout();
}

// Builds the provider's sentence in two steps: the format is first filled with the placeholder
// names themselves, then each name is swapped for its real text with its own attributes. A
// sentence containing "{buttonTitle} … {Terms}" thus keeps the translator's order while only the
// second part gets a link. Calling it again rebuilds the text from the format, so earlier values
// leave no trace.
void OnlineBankingRequirementsInfoView::configureServiceProviderDetailTextWithAccount(
    const std::string& account, const std::string& buttonTitle) {
    const auto textView = serviceProviderItemView()->detailTextView();
    // Taken from the text view, so the built text follows whatever font the item's setup left
    // there.
    const fnd::Font font = textView->font();
    const fnd::ParagraphStyle paragraph =
        OVAttributedText::paragraphStyleWithAlignment(fnd::TextAlignment::Left);
    // The localised sentence places the four placeholders where its language needs them.
    const std::string sentence =
        OVStringFormat::stringWithFormat(text("OBRequirementsSEProviderDetailTextFormat"),
                                         {"{account}", "{buttonTitle}", "{Terms}", "{Privacy}"});
    fnd::TextAttributes base;
    base.font = font;
    base.paragraphStyle = paragraph;
    fnd::AttributedString attributed(sentence, base);
    fnd::TextAttributes plain;
    plain.font = font;
    OVAttributedText::ov_replaceWithPlaceholder(attributed, "{account}", account, plain);
    OVAttributedText::ov_replaceWithPlaceholder(attributed, "{buttonTitle}", buttonTitle, plain);
    // The link stays unset when no site is configured; the font and paragraph style are applied
    // either way.
    const auto linked = [&](const char* path) {
        fnd::TextAttributes attributes;
        attributes.font = font;
        attributes.paragraphStyle = paragraph;
        attributes.link = providerPage(path);
        return attributes;
    };
    OVAttributedText::ov_replaceWithPlaceholder(attributed, "{Terms}", text("TermsTitleAlt"),
                                                linked(kTermsPath));
    OVAttributedText::ov_replaceWithPlaceholder(attributed, "{Privacy}", text("PrivacyTitleAlt"),
                                                linked(kPrivacyPath));
    textView->setAttributedText(attributed);
    // Link colour and underline are set on the text view, not in the string, so they apply to both
    // links at once.
    fnd::TextAttributes links;
    links.underlineStyle = fnd::TextAttributes::kUnderlineStyleNone;
    links.foregroundColor = OnlineBankingFlowStyles::linkColor().rgba();
    textView->setLinkTextAttributes(links);
    // New text can change the height at an unchanged width. In that case setWidthHint reports no
    // change at the next layout, so the text view, the item and the stack have to be invalidated
    // here.
    textView->invalidateIntrinsicContentSize();
    textView->sizeToFit();
    serviceProviderItemView()->invalidateIntrinsicContentSize();
    contentView()->setNeedsLayout();
}

void OnlineBankingRequirementsInfoView::layoutSubviews() {
    // The texts' heights depend on the width the stack gets from the margins: tell the items
    // before the pass sizes the stack from them.
    const auto margins = effectiveLayoutMargins();
    // Clamped at zero for bounds narrower than the margins; a hint of zero makes the items fall
    // back to their own bounds. The items are stacked vertically, so both get the full width.
    const double width = std::max(0.0, bounds().width() - margins.left - margins.right);
    // The single | is deliberate in effect: with || a change in the first item would skip the call
    // for the second, which would keep its old width.
    const bool changed = orvaneAccountItemView()->setWidthHint(width) |
                         serviceProviderItemView()->setWidthHint(width);
    if (changed)
        contentView()->invalidateIntrinsicContentSize();
    ui::View::layoutSubviews();
}

}  // namespace orv
