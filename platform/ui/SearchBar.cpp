/*
 * Builds a search bar out of a text field and a Cancel button, and turns what happens in them into
 * calls on the bar's own delegate. Text and first-responder requests are handed straight to the
 * field, so editing has a single owner. Setters store a look and then ask for the step that
 * applies it: a redraw for the bar's background, a layout for positions, or updateField for the
 * field's background and icon. buildParts has to run before the setters that reach into the field
 * or the button, because it creates both.
 */
#include "platform/ui/SearchBar.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace ui {

namespace {

constexpr double kFieldHeight = 36;
constexpr double kFieldInset = 8;

// The magnifying glass the field shows when no search icon was set: a
// template picture, so it takes the field's tint.
std::shared_ptr<const cg::Image> defaultSearchIcon() {
    // Drawn on the first call and shared by later ones, so search bars without an icon of their
    // own show the same picture.
    static std::shared_ptr<const cg::Image> icon = [] {
        cg::ImageContextScope scope({14, 14}, false, 0);
        if (!scope) {
            return std::shared_ptr<const cg::Image>();
        }
        auto& context = scope.context();
        cg::Path glass = cg::Path::oval(fnd::Rect(1.5, 1.5, 8.5, 8.5));
        glass.setLineWidth(1.5);
        // The ring is centred on 5.75 with a radius of 4.25, and its 1.5 stroke covers distances
        // 3.5 to 5 from there. The handle starts about 3.9 from the centre, under that stroke, so
        // the two join without a gap.
        glass.moveTo({8.5, 8.5});
        glass.lineTo({12.5, 12.5});
        context.setStrokeColor(cg::Color::black());
        context.stroke(glass);
        auto image = scope.image();
        return std::shared_ptr<const cg::Image>(
            image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                  : nullptr);
    }();
    return icon;
}

}  // namespace

// Passes the field's delegate calls on to the bar's delegate.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    // The bar holds this object in fieldDelegate_, so the way back is weak; a strong pointer would
    // form a cycle and keep both alive.
    explicit FieldDelegate(std::weak_ptr<SearchBar> bar) : bar_(std::move(bar)) {}

    bool textFieldShouldBeginEditing(TextField& /*field*/) override {
        auto [bar, d] = both();
        // With no delegate, or once the bar is gone, the answer is yes, so a bar without a
        // delegate can still be edited. The other "should" questions about ending and changing
        // text default the same way.
        return !d || d->searchBarShouldBeginEditing(*bar);
    }
    void textFieldDidBeginEditing(TextField& /*field*/) override {
        if (auto [bar, d] = both(); d) {
            d->searchBarTextDidBeginEditing(*bar);
        }
    }
    bool textFieldShouldEndEditing(TextField& /*field*/) override {
        auto [bar, d] = both();
        return !d || d->searchBarShouldEndEditing(*bar);
    }
    void textFieldDidEndEditing(TextField& /*field*/) override {
        if (auto [bar, d] = both(); d) {
            d->searchBarTextDidEndEditing(*bar);
        }
    }
    bool textFieldShouldChangeCharactersInRange(TextField& /*field*/, const fnd::Range& range,
                                                const std::string& replacement) override {
        auto [bar, d] = both();
        return !d || d->searchBarShouldChangeTextInRange(*bar, range, replacement);
    }
    bool textFieldShouldReturn(TextField& /*field*/) override {
        if (auto [bar, d] = both(); d) {
            d->searchBarSearchButtonClicked(*bar);
        }
        // Return is reported as a search click and the field is told no, whether or not a delegate
        // heard it. The keyboard is not dismissed here; a delegate that wants that can resign the
        // bar.
        return false;
    }

private:
    // The delegate is looked up on each call, so replacing it takes effect at once. A non-null
    // delegate implies a non-null bar, which is why callers test only the second before
    // dereferencing the first. The returned pair also keeps both alive for the length of the call.
    std::pair<std::shared_ptr<SearchBar>, std::shared_ptr<SearchBarDelegate>> both() const {
        auto bar = bar_.lock();
        return {bar, bar ? bar->delegate() : nullptr};
    }

    std::weak_ptr<SearchBar> bar_;
};

SearchBar::~SearchBar() = default;

void SearchBar::buildParts() {
    View::buildParts();
    fieldDelegate_ = std::make_shared<FieldDelegate>(self<SearchBar>());
    field_ = create<TextField>();
    field_->setDelegate(fieldDelegate_);
    // The actions are stored in parts the bar owns, so they capture it weakly for the same reason
    // as FieldDelegate.
    std::weak_ptr<SearchBar> weak = self<SearchBar>();
    field_->addAction(ControlEvent::EditingChanged, [weak] {
        auto bar = weak.lock();
        auto d = bar ? bar->delegate() : nullptr;
        if (d) {
            d->searchBarTextDidChange(*bar, bar->text());
        }
    });
    cancelButton_ = Button::buttonWithType(ButtonType::System);
    cancelButton_->setTitle("Cancel", ControlStates::Normal);
    cancelButton_->setHidden(true);
    cancelButton_->addAction(ControlEvent::TouchUpInside, [weak] {
        auto bar = weak.lock();
        auto d = bar ? bar->delegate() : nullptr;
        if (d) {
            d->searchBarCancelButtonClicked(*bar);
        }
    });
    addSubview(cancelButton_);
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setPlaceholder("Search");
    field_->setLeftViewMode(TextFieldViewMode::Always);
    auto glass = create<ImageView>(defaultSearchIcon());
    // The 14-point default glass sits centred in a box 28 wide and as tall as the field, leaving 7
    // points on either side and 11 above and below. Center draws an icon at its own size instead
    // of stretching it to the box.
    glass->setFrame(fnd::Rect(0, 0, 28, kFieldHeight));
    glass->setContentMode(ContentMode::Center);
    field_->setLeftView(glass);
    addSubview(field_);
}

void SearchBar::setText(std::string text) {
    field_->setText(std::move(text));
}

void SearchBar::setPlaceholder(std::string placeholder) {
    field_->setPlaceholder(std::move(placeholder));
}

// The animated flag is ignored and the change shows at the next layout, which is requested because
// the field's width depends on whether the button is shown.
void SearchBar::setShowsCancelButton(bool shows, bool /*animated*/) {
    showsCancelButton_ = shows;
    cancelButton_->setHidden(!shows);
    setNeedsLayout();
}

bool SearchBar::canBecomeFirstResponder() const {
    return field_->canBecomeFirstResponder();
}

// The bar does not become first responder itself; the field does, and isFirstResponder reports the
// field's state, so the four methods agree with each other.
bool SearchBar::becomeFirstResponder() {
    return field_->becomeFirstResponder();
}

bool SearchBar::resignFirstResponder() {
    return field_->resignFirstResponder();
}

bool SearchBar::isFirstResponder() const {
    return field_->isFirstResponder();
}

void SearchBar::setSearchBarStyle(SearchBarStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void SearchBar::setBarTintColor(std::optional<cg::Color> color) {
    Appearance::noteExplicitValue(*this, "barTintColor");
    barTintColor_ = std::move(color);
    setNeedsDisplay();
}

void SearchBar::setBackgroundImage(std::shared_ptr<const cg::Image> image, BarPosition position,
                                   BarMetrics metrics) {
    Appearance::noteExplicitValue(*this, "backgroundImage");
    // A null image removes the entry instead of storing null, so lookups can treat a missing key
    // as "not set".
    if (image) {
        backgrounds_[{position, metrics}] = std::move(image);
    } else {
        backgrounds_.erase({position, metrics});
    }
    setNeedsDisplay();
}

std::shared_ptr<const cg::Image> SearchBar::backgroundImageForBarPosition(
    BarPosition position, BarMetrics metrics) const {
    auto found = backgrounds_.find({position, metrics});
    return found == backgrounds_.end() ? nullptr : found->second;
}

// The picture draw uses: the first one set for Any, then Top, then TopAttached, with Default
// metrics. If both Any and Top are set, Any wins.
std::shared_ptr<const cg::Image> SearchBar::backgroundImage() const {
    for (BarPosition position : {BarPosition::Any, BarPosition::Top, BarPosition::TopAttached}) {
        if (auto image = backgroundImageForBarPosition(position, BarMetrics::Default)) {
            return image;
        }
    }
    return nullptr;
}

void SearchBar::setSearchFieldBackgroundImage(std::shared_ptr<const cg::Image> image,
                                              ControlState state) {
    Appearance::noteExplicitValue(*this, "searchFieldBackgroundImage");
    if (image) {
        fieldBackgrounds_[state] = std::move(image);
    } else {
        fieldBackgrounds_.erase(state);
    }
    updateField();
}

std::shared_ptr<const cg::Image> SearchBar::searchFieldBackgroundImageForState(
    ControlState state) const {
    auto found = fieldBackgrounds_.find(state);
    return found == fieldBackgrounds_.end() ? nullptr : found->second;
}

void SearchBar::setImage(std::shared_ptr<const cg::Image> image, SearchBarIcon icon,
                         ControlState state) {
    if (image) {
        icons_[{icon, state}] = std::move(image);
    } else {
        icons_.erase({icon, state});
    }
    updateField();
}

std::shared_ptr<const cg::Image> SearchBar::imageForSearchBarIcon(SearchBarIcon icon,
                                                                  ControlState state) const {
    auto found = icons_.find({icon, state});
    return found == icons_.end() ? nullptr : found->second;
}

void SearchBar::setSearchTextPositionAdjustment(const Offset& offset) {
    searchTextPositionAdjustment_ = offset;
    setNeedsLayout();
}

void SearchBar::setSearchFieldBackgroundPositionAdjustment(const Offset& offset) {
    searchFieldBackgroundPositionAdjustment_ = offset;
    setNeedsLayout();
}

void SearchBar::updateField() {
    const ControlState state =
        field_->isEnabled() ? ControlStates::Normal : ControlStates::Disabled;
    // A disabled field without a picture of its own falls back to the Normal one. If that is
    // missing too, the background is null and the rounded border returns; a picture and the border
    // are never shown together.
    auto background = searchFieldBackgroundImageForState(state);
    if (!background) {
        background = searchFieldBackgroundImageForState(ControlStates::Normal);
    }
    field_->setBackground(background);
    field_->setBorderStyle(background ? TextBorderStyle::None : TextBorderStyle::RoundedRect);
    // The icon is changed only while the left view is still an image view; another kind of view
    // put there is left alone. Clearing the custom icon brings the default glass back.
    if (auto glass = std::dynamic_pointer_cast<ImageView>(field_->leftView())) {
        auto icon = imageForSearchBarIcon(SearchBarIcon::Search, ControlStates::Normal);
        glass->setImage(icon ? icon : defaultSearchIcon());
    }
    field_->setNeedsDisplay();
}

fnd::Size SearchBar::intrinsicContentSize() const {
    return {kNoIntrinsicMetric, kBarHeight};
}

// Takes the offered width but ignores the offered height, as the bar's height is fixed.
fnd::Size SearchBar::sizeThatFits(const fnd::Size& size) const {
    return {size.width, kBarHeight};
}

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    const fnd::Rect b = bounds();
    const double cancelWidth = showsCancelButton_ ? 66 : 0;
    // In a bar 320 by 44 with Cancel shown and no adjustment, the field is 320 - 16 - 66 = 238
    // wide, from x 8 to 246 and y 4 to 40, and the button takes x 254 to 320. Without Cancel the
    // field is 304 wide and the button's frame has no width. The background adjustment moves the
    // field without resizing it, and max keeps the width from going negative in a very narrow bar.
    const fnd::Rect fieldFrame(
        cg::minX(b) + kFieldInset + searchFieldBackgroundPositionAdjustment_.horizontal,
        cg::minY(b) + (b.height() - kFieldHeight) / 2 +
            searchFieldBackgroundPositionAdjustment_.vertical,
        std::max(0.0, b.width() - 2 * kFieldInset - cancelWidth), kFieldHeight);
    field_->setFrame(fieldFrame);
    cancelButton_->setFrame(
        fnd::Rect(cg::maxX(b) - cancelWidth, cg::minY(b), cancelWidth, b.height()));
    // Its field and Cancel are named after the bar, unless named otherwise.
    const std::string& identifier = accessibilityIdentifier();
    if (!identifier.empty()) {
        for (const auto& [part, suffix] : {std::pair<View*, const char*>{field_.get(), ".field"},
                                           {cancelButton_.get(), ".cancel"}}) {
            const std::string& current = part->accessibilityIdentifier();
            // A bar named "find" gives "find.field" and "find.cancel". A name that already ends
            // with the suffix is written again, so the parts follow when the bar is renamed, while
            // any other name is kept.
            if (current.empty() || current.ends_with(suffix)) {
                part->setAccessibilityIdentifier(identifier + suffix);
            }
        }
    }
}

void SearchBar::draw(cg::Context& context, const fnd::Rect& rect) {
    // A background picture wins over both style and tint, so even a Minimal bar draws it. Without
    // one, Minimal paints nothing and leaves what is behind visible.
    if (auto background = backgroundImage()) {
        context.drawImageInRect(*background, rect);
        return;
    }
    if (style_ == SearchBarStyle::Minimal) {
        return;
    }
    context.setFillColor(barTintColor_.value_or(cg::Color(0.79, 0.79, 0.81, 1)));
    context.fillRect(rect);
}

void SearchBar::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    // The quotes make an empty text show as a pair of quotes in the dump.
    attributes.emplace_back("text", "\"" + text() + "\"");
}

}  // namespace ui
