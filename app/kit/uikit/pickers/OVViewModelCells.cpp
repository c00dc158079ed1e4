/*
 * Fills table rows from view models and passes the user's choices back to the handlers those
 * models supply. Loading sets up fixed styling and actions; a configure call then updates the
 * views, and a later segment change, button tap, pick or switch toggle finds its handler through
 * the model the cell kept. The actions hold their cell weakly, so a control or model that outlives
 * the row does nothing to it. Labels, controls and pickers may be absent, in which case their part
 * of the work is skipped.
 */
#include "app/kit/uikit/pickers/OVViewModelCells.h"

#include <cmath>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/text/OVAttributedText.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

// Black stands in when the theme gives no tint, so callers need not handle a missing colour.
cg::Color viewModelCellTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// A named picture drawn 22 × 22 points for a segment.
cg::ImagePtr segmentPicture(const std::string& name) {
    // An unknown name gives null, which must not reach the scaling step. A caller with a title can
    // still draw the title without a picture.
    auto image = cg::Image::imageNamed(name);
    if (!image) {
        return nullptr;
    }
    return UIImageExtensions::imageScaledToSize(
        image,
        {OVSegmentedTableViewCell::kSegmentImageSide, OVSegmentedTableViewCell::kSegmentImageSide});
}

}  // namespace

// MARK: OVSegmentedTableViewCell

void OVSegmentedTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    auto control = segmentedControl();
    if (!control) {
        return;
    }
    // In a right-to-left layout the control is forced to run left to right, so the segments keep
    // the order of the items.
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        control->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceLeftToRight);
    }
    // Kept in a member because configureForViewModel() draws titles into pictures with the same
    // font, which the control's title attributes are set to here.
    titleFont_ = fnd::Font::systemFontOfSize(17);
    const cg::Color tint = viewModelCellTint();
    control->setTintColor(tint);
    control->setBackgroundColor(UIColorOrvane::budgetFillColor());
    control->setSelectedSegmentTintColor(tint);
    fnd::TextAttributes normal;
    normal.font = titleFont_;
    normal.foregroundColor = tint.rgba();
    control->setTitleTextAttributes(normal, ui::ControlStates::Normal);
    fnd::TextAttributes selected;
    selected.font = titleFont_;
    selected.foregroundColor = UIColorOrvane::dateRangeFocusedTextColor().rgba();
    control->setTitleTextAttributes(selected, ui::ControlStates::Selected);
    // The control belongs to the row, so its action must not own the row in turn.
    std::weak_ptr<OVSegmentedTableViewCell> weak = self<OVSegmentedTableViewCell>();
    control->addAction(ui::ControlEvent::ValueChanged, [weak] {
        if (auto cell = weak.lock()) {
            cell->didSelectItem();
        }
    });
}

void OVSegmentedTableViewCell::configureForViewModel(
    std::shared_ptr<OVSegmentedTableCellViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    // Emptied before the early returns, so that without a control or model no old segment can
    // still be matched to an item.
    segmentItems_.clear();
    auto control = segmentedControl();
    if (!control) {
        return;
    }
    control->removeAllSegments();
    if (!viewModel_) {
        return;
    }
    const auto& items = viewModel_->items();
    // A first pass finds out whether any item names a picture. If one does, items with just a
    // title are drawn as pictures too, so that the control does not mix both kinds of segment.
    bool anyPicture = false;
    for (const auto& item : items) {
        anyPicture = anyPicture || (item && !item->imageName().empty());
    }
    const cg::Color tint = viewModelCellTint();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!item) {
            continue;
        }
        const bool hasTitle = !item->title().empty();
        const bool hasPicture = !item->imageName().empty();
        // The current count is the position after the last segment, so insertion there appends.
        // The loop index would not do, since skipped items leave it ahead of the count.
        const size_t segment = control->numberOfSegments();
        if (hasPicture) {
            auto picture = segmentPicture(item->imageName());
            if (hasTitle) {
                // Picture and title are merged into one image, because the segment is inserted
                // with a single image. The picture may be null here if its name was not found.
                picture =
                    UIImageExtensions::imageFromImage(picture, item->title(), tint, titleFont_);
            }
            control->insertSegmentWithImage(picture, segment, false);
        } else if (hasTitle) {
            if (anyPicture) {
                control->insertSegmentWithImage(
                    UIImageExtensions::imageFromImage(nullptr, item->title(), tint, titleFont_),
                    segment, false);
            } else {
                control->insertSegmentWithTitle(item->title(), segment, false);
            }
        } else {
            // An item with neither title nor picture gets no segment and so no entry in the map
            // below.
            continue;
        }
        // Records which item the segment stands for. With items A, null, B the segments are A and
        // B and the map is {0, 2}, so choosing segment 1 reports item 2.
        segmentItems_.push_back(int64_t(i));
    }
}

void OVSegmentedTableViewCell::didSelectItem() {
    auto control = segmentedControl();
    if (!control || !viewModel_ || !viewModel_->didSelectItemHandler()) {
        return;
    }
    const int64_t segment = control->selectedSegmentIndex();
    // A negative index means that nothing is selected, and the upper bound keeps the lookup inside
    // the map. Either way no choice is reported.
    if (segment < 0 || segment >= int64_t(segmentItems_.size())) {
        return;
    }
    viewModel_->didSelectItemHandler()(segmentItems_[size_t(segment)]);
}

// MARK: OVAccessoryButtonCell

void OVAccessoryButtonCell::awakeFromNib() {
    OVReusableCell::awakeFromNib();
    // The minimum height is made in code at loading. Before that contentMinHeight() returns 0 and
    // setContentMinHeight() has no effect.
    contentMinHeightLayoutConstraint =
        contentView()->heightAnchor().constraintGreaterThanOrEqualToConstant(kMinimumContentHeight);
    contentMinHeightLayoutConstraint->setActive(true);
    if (titleBottomLayoutConstraint) {
        titleBottomLayoutConstraint->setConstant(0);
    }
}

double OVAccessoryButtonCell::contentMinHeight() const {
    return contentMinHeightLayoutConstraint ? contentMinHeightLayoutConstraint->constant() : 0;
}

void OVAccessoryButtonCell::setContentMinHeight(double height) {
    if (contentMinHeightLayoutConstraint) {
        contentMinHeightLayoutConstraint->setConstant(height);
    }
}

// The button is worth showing when a tap would do something: either the plain handler or the one
// that takes a location is enough.
bool OVAccessoryButtonCell::needShowButton() const {
    if (model_ && model_->buttonActionHandler()) {
        return true;
    }
    return locationModel_ && locationModel_->buttonActionHandlerWithLocation();
}

void OVAccessoryButtonCell::configureWithLocationModel(
    std::shared_ptr<OVButtonLocationPresentable> model) {
    // Stored before the shared path runs, because configureWithModel() asks needShowButton(),
    // which also looks at this model. The same object then becomes the plain model, so title,
    // subtitle and button image are read from it as well.
    locationModel_ = model;
    configureWithModel(std::move(model));
}

void OVAccessoryButtonCell::configureWithModel(std::shared_ptr<OVButtonPresentable> model) {
    model_ = std::move(model);
    // Title and subtitle are optional interfaces of the model's object, found by a cast across its
    // types. A null model, or one without the interface, gives a null pointer and an empty text.
    const auto* titled = dynamic_cast<const OVTitlePresentable*>(model_.get());
    const auto* subtitled = dynamic_cast<const OVSubtitlePresentable*>(model_.get());
    if (auto title = titleLabel()) {
        title->setText(titled ? titled->title() : std::string());
    }
    const std::string subtitleText = subtitled ? subtitled->subtitle() : std::string();
    auto subtitle = subtitleLabel();
    if (!subtitleText.empty()) {
        // The title's bottom constraint and the subtitle's top constraint take turns. In both
        // branches the one going out is switched off before the other is switched on, so this
        // method does not have them active together.
        if (titleBottomLayoutConstraint) {
            titleBottomLayoutConstraint->setActive(false);
        }
        if (subtitle) {
            subtitle->setHidden(false);
        }
        if (subtitleTopLayoutConstraint) {
            subtitleTopLayoutConstraint->setActive(true);
        }
        if (subtitle) {
            subtitle->setText(subtitleText);
        }
    } else {
        if (subtitle) {
            // Hiding the label is not enough for the layout, so the branch also lets the title's
            // bottom constraint take over from the subtitle's.
            subtitle->setHidden(true);
        }
        if (subtitleTopLayoutConstraint) {
            subtitleTopLayoutConstraint->setActive(false);
        }
        if (titleBottomLayoutConstraint) {
            titleBottomLayoutConstraint->setActive(true);
        }
        if (subtitle) {
            subtitle->setText("");
        }
    }
    auto shown = button();
    if (shown) {
        // The action from the previous configuration goes first. Without this a row configured
        // three times would run its handlers three times for one tap.
        if (buttonAction_) {
            shown->removeAction(*buttonAction_);
            buttonAction_.reset();
        }
        if (needShowButton()) {
            auto image = model_ ? model_->buttonImage() : nullptr;
            shown->setImage(image, ui::ControlStates::Normal);
            shown->setTitle(
                model_ ? std::optional<std::string>(model_->buttonTitle()) : std::nullopt,
                ui::ControlStates::Normal);
            if (buttonLeadingLayoutConstraint) {
                buttonLeadingLayoutConstraint->setActive(true);
            }
            if (buttonTrailingLayoutConstraint) {
                // Half the picture's width, rounded up to a whole point: a width of 25 gives 12.5
                // and so 13. Without a picture the constant is 0.
                const float half = image ? float(image->size().width) / 2.0f : 0.0f;
                buttonTrailingLayoutConstraint->setConstant(double(std::ceil(half)));
            }
            if (buttonWidthLayoutConstraint) {
                // Measured after the image and title are set, as the button's natural size depends
                // on both.
                buttonWidthLayoutConstraint->setConstant(shown->intrinsicContentSize().width);
            }
            shown->setHidden(false);
            std::weak_ptr<OVAccessoryButtonCell> weak = self<OVAccessoryButtonCell>();
            buttonAction_ = shown->addAction(ui::ControlEvent::TouchUpInside, [weak] {
                if (auto cell = weak.lock()) {
                    cell->handleButtonAction();
                }
            });
        } else {
            if (buttonLeadingLayoutConstraint) {
                // The leading constraint is released along with hiding the button, and the branch
                // above switches it on again when a later model has a handler.
                buttonLeadingLayoutConstraint->setActive(false);
            }
            shown->setHidden(true);
        }
    }
    // Lays the row out at once, so the changed constraints take effect before this call returns.
    setNeedsLayout();
    layoutIfNeeded();
}

void OVAccessoryButtonCell::handleButtonAction() {
    // The handlers are copied first: either may configure the row again.
    const auto plain =
        model_ ? model_->buttonActionHandler() : OVButtonPresentable::ActionHandler();
    const auto located = locationModel_ ? locationModel_->buttonActionHandlerWithLocation()
                                        : OVButtonLocationPresentable::LocationHandler();
    // A model may offer both handlers, and then one tap runs both, the plain one first.
    if (plain) {
        plain();
    }
    if (located) {
        // The button is fetched after the plain handler has run, so the popover source gets its
        // bounds as they are now. Without a button the source has no rectangle.
        auto shown = button();
        located(std::make_shared<OVPopoverPresentationSourceData>(
            shown, shown ? std::optional<fnd::Rect>(shown->bounds()) : std::nullopt));
    }
}

// The three parts share one colour at different strengths: the title takes it as given, the
// subtitle at half opacity and the button's tint at 0.3.
void OVAccessoryButtonCell::applyPrimaryColor(const cg::Color& color) {
    if (auto title = titleLabel()) {
        title->setTextColor(color);
    }
    if (auto subtitle = subtitleLabel()) {
        subtitle->setTextColor(color.colorWithAlphaComponent(0.5));
    }
    if (auto shown = button()) {
        shown->setTintColor(color.colorWithAlphaComponent(0.3));
    }
}

// MARK: OVCustomPickerTableViewCell

void OVCustomPickerTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    configurePeriodPicker();
}

void OVCustomPickerTableViewCell::configureForViewModel(
    std::shared_ptr<OVCustomPickerCellViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    if (viewModel_) {
        // The rows go in before the default index, because the picker can select a row just when
        // it has it. setItems() selects the earlier default for a moment, and the next call
        // replaces that with the model's.
        setItems(viewModel_->items());
        setDefaultItemIndex(viewModel_->defaultItemIndex());
    }
    configurePeriodPicker();
}

void OVCustomPickerTableViewCell::setItems(const std::vector<std::string>& items) {
    if (!picker_) {
        return;
    }
    std::vector<PickerItem> rows;
    rows.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // The row's value is its position, not its text, so two items with the same text stay
        // apart and the pick comes back as an index.
        rows.push_back({items[i], fnd::Value(static_cast<long long>(i))});
    }
    picker_->setDataArray(std::move(rows));
    picker_->selectObject(fnd::Value(static_cast<long long>(defaultItemIndex_)));
}

void OVCustomPickerTableViewCell::setDefaultItemIndex(int64_t index) {
    // Kept even without a picker, so a later setItems() can select it once there is one.
    defaultItemIndex_ = index;
    if (picker_) {
        picker_->selectObject(fnd::Value(static_cast<long long>(index)));
    }
}

void OVCustomPickerTableViewCell::configurePeriodPicker() {
    if (!picker_) {
        return;
    }
    std::weak_ptr<OVCustomPickerTableViewCell> weak = self<OVCustomPickerTableViewCell>();
    picker_->setReturnHandler([weak](const fnd::Value& object) {
        auto cell = weak.lock();
        if (!cell) {
            return;
        }
        const int64_t index = object.integerValue();
        // The cell's own handler hears of the pick before the view model's, and both get the same
        // index. Either may be unset.
        if (cell->returnHandler_) {
            cell->returnHandler_(index);
        }
        if (cell->viewModel_ && cell->viewModel_->didSelectItemHandler()) {
            cell->viewModel_->didSelectItemHandler()(index);
        }
    });
}

// MARK: OVHintLinkCell

void OVHintLinkCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (auto view = textView()) {
        view->setTextColor(UIColorOrvane::budgetLightTextColor());
        view->setFont(UIFontOrvane::titleCellFont());
    }
}

// Plain text is set first, and a non-empty attributed text then replaces it in a styled, centred
// form. The link is optional: it needs both a title and a URL, and the title must occur in the
// text.
void OVHintLinkCell::configureForCellViewModel(const OVHintLinkCellViewModel& viewModel) {
    auto view = textView();
    if (!view) {
        return;
    }
    if (!viewModel.text().empty()) {
        view->setText(viewModel.text());
    }
    if (!viewModel.attributedText() || viewModel.attributedText()->length() == 0) {
        return;
    }
    // A copy, since the view model is const and the styling below changes the text.
    fnd::AttributedString text = *viewModel.attributedText();
    const auto centred = OVAttributedText::paragraphStyleWithAlignment(fnd::TextAlignment::Center);
    fnd::TextAttributes whole;
    whole.foregroundColor =
        viewModel.textColor().value_or(UIColorOrvane::budgetLightTextColor()).rgba();
    whole.font = viewModel.textFont().value_or(UIFontOrvane::titleCellFont());
    whole.paragraphStyle = centred;
    // The whole text is styled first so that the link's attributes, added later, win over its own
    // range.
    text.addAttributes(whole, fnd::Range{0, text.length()});
    if (!viewModel.linkTitle().empty() && !viewModel.linkURLString().empty()) {
        // The search runs on UTF-16 because text ranges count in those units, not in UTF-8 bytes.
        // In "Où? Help" the title "Help" starts at unit 4 but at byte 5, so a byte offset would
        // shift the link.
        const std::u16string whole16 = fnd::UnicodeString::utf16(text.string());
        const std::u16string title16 = fnd::UnicodeString::utf16(viewModel.linkTitle());
        const size_t found = whole16.find(title16);
        // Just the first occurrence becomes a link. If the title is not found, the text is shown
        // without one.
        if (found != std::u16string::npos) {
            fnd::TextAttributes link;
            link.foregroundColor = viewModel.linkColor().value_or(viewModelCellTint()).rgba();
            link.font = viewModel.linkFont().value_or(UIFontOrvane::titleCellFont());
            link.link = viewModel.linkURLString();
            link.paragraphStyle = centred;
            text.addAttributes(link, fnd::Range{uint64_t(found), uint64_t(title16.size())});
            if (viewModel.linkColor()) {
                fnd::TextAttributes colourOnly;
                colourOnly.foregroundColor = viewModel.linkColor()->rgba();
                view->setLinkTextAttributes(colourOnly);
            }
        }
    }
    view->setAttributedText(std::move(text));
}

// MARK: OVHintCell

void OVHintCell::configureWithModel(std::shared_ptr<OVHintPresentable> model) {
    model_ = std::move(model);
    if (auto label = hintLabel()) {
        // A null model empties the label, so no hint from an earlier use of the row remains.
        label->setText(model_ ? model_->hint() : std::string());
    }
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void OVHintCell::applyPrimaryColor(const cg::Color& color) {
    if (auto label = hintLabel()) {
        label->setTextColor(color.colorWithAlphaComponent(0.7));
    }
}

// MARK: OVInfoCell

void OVInfoCell::configureWithModel(std::shared_ptr<OVInfoCellViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    if (auto label = infoLabel()) {
        // Zero lines means no limit, so long text wraps over as many lines as it needs.
        label->setNumberOfLines(0);
        label->setLineBreakMode(fnd::LineBreakMode::WordWrapping);
        label->setText(viewModel_ ? viewModel_->text() : std::string());
        // Checked after the plain text is set, so the attributed text wins when the model has
        // both.
        if (viewModel_ && viewModel_->attributedText()) {
            label->setAttributedText(viewModel_->attributedText());
        }
    }
    const cg::Color tint = viewModelCellTint();
    if (auto image = infoImageView()) {
        auto picture = viewModel_ ? cg::Image::imageNamed(viewModel_->infoImageName()) : nullptr;
        image->setImage(
            picture ? picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                    : nullptr);
        image->setTintColor(tint);
    }
    // The background is the icon's tint at one fifth opacity, so the two stay matched when the
    // theme changes between configurations.
    setBackgroundColor(tint.colorWithAlphaComponent(0.2));
}

// MARK: OVSwitchCell

void OVSwitchCell::awakeFromNib() {
    OVReusableCell::awakeFromNib();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void OVSwitchCell::setSwitchControl(std::shared_ptr<ui::Switch> control) {
    // The control should be set before the row is configured: configureForSwitchOnValue() skips a
    // missing switch, and the value is not applied again here.
    switchControl_ = std::move(control);
    if (!switchControl_) {
        return;
    }
    std::weak_ptr<OVSwitchCell> weak = self<OVSwitchCell>();
    switchControl_->addAction(ui::ControlEvent::ValueChanged, [weak] {
        if (auto cell = weak.lock()) {
            cell->switchToggle();
        }
    });
}

void OVSwitchCell::configureForViewModel(std::shared_ptr<OVSwitchCellViewModelProtocol> viewModel) {
    setAccessoryType(ui::TableViewCellAccessoryType::None);
    viewModel_ = std::move(viewModel);
    if (!viewModel_) {
        return;
    }
    if (titleLabel_) {
        titleLabel_->setText(viewModel_->title());
    }
    auto observable = viewModel_->switchOn();
    if (!observable) {
        return;
    }
    // The current value is shown without animation, as the row is just being filled; changes that
    // arrive later through the handler are animated.
    configureForSwitchOnValue(observable->value(), false);
    std::weak_ptr<OVSwitchCell> weak = self<OVSwitchCell>();
    observable->setValueDidChangeHandler([weak](const bool& on) {
        if (auto cell = weak.lock()) {
            cell->configureForSwitchOnValue(on, true);
        }
    });
}

void OVSwitchCell::configureForSwitchOnValue(bool on, bool animated) {
    if (switchControl_) {
        switchControl_->setOn(on, animated);
    }
}

void OVSwitchCell::switchToggle() {
    // The handler gets the switch's state as it is after the toggle. The cell does not write to
    // the observable itself.
    if (viewModel_ && viewModel_->switchToggleHandler() && switchControl_) {
        viewModel_->switchToggleHandler()(switchControl_->isOn());
    }
}

void OVSwitchCell::prepareForReuse() {
    OVReusableCell::prepareForReuse();
    if (viewModel_) {
        if (auto observable = viewModel_->switchOn()) {
            // The observable belongs to the view model, which may live on after the row is reused.
            // With its handler left in place, a change in the old model would move the switch of
            // whatever the row shows next.
            observable->setValueDidChangeHandler({});
        }
    }
}

}  // namespace orv
