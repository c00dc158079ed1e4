/*
 * Sets up, fills and lays out a themed table row. Cells made in code and cells loaded from a
 * layout both pass through commonInit, which sets fonts, colours and text direction; a view model
 * then chooses the accessory, separators and title. Arrow, buttons and badge are made when first
 * needed and kept, and their callbacks hold the cell weakly. Each layout pass lets the base class
 * place its views first and then corrects the frames around the clear button, picture, badge and
 * detail picture. Label colour is shared by all cells of one class through CellClassAppearance.
 */
#include "app/kit/uikit/cells/BaseTableCell.h"

#include <algorithm>
#include <cmath>

#include "app/kit/uikit/cells/CellClassAppearance.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ScrollView.h"

namespace orv {

// Null parts are skipped, so outlets that may be absent can be passed as they are. Nothing is put
// between identifier and suffix, so the suffix has to bring its own separator.
void namePartsAfter(const ui::View& owner,
                    std::initializer_list<std::pair<ui::View*, const char*>> parts) {
    const std::string& identifier = owner.accessibilityIdentifier();
    if (identifier.empty()) {
        return;
    }
    for (const auto& [part, suffix] : parts) {
        if (!part) {
            continue;
        }
        // A part named after a row before (a reused cell) takes its new row's name.
        const std::string& current = part->accessibilityIdentifier();
        // The suffix is how a name given earlier is recognised: with ".field", a part called
        // "row1.field" becomes "row2.field" in its new row, while one called "search" is kept. An
        // id of the part's own that ends in the suffix is replaced too.
        if (current.empty() || current.ends_with(suffix)) {
            part->setAccessibilityIdentifier(identifier + suffix);
        }
    }
}

namespace {

// Template rendering drops the picture's own colours, so the tint of the view showing it decides
// the colour. A name with no image gives null.
std::shared_ptr<const cg::Image> cellTemplateImage(std::string_view name) {
    auto image = cg::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

cg::Color cellTintAtHalf() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black()).colorWithAlphaComponent(0.5);
}

}  // namespace

BaseTableCell::BaseTableCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : OVReusableCell(style, std::move(reuseIdentifier)) {}

BaseTableCell::~BaseTableCell() = default;

void BaseTableCell::didInit() {
    OVReusableCell::didInit();
    // commonInit is virtual, and a call from the constructor would not reach a subclass's
    // override, so it runs here, once the object is complete.
    commonInit();
    UIViewThemeTarget::addThemeTarget(*this);
}

void BaseTableCell::awakeFromNib() {
    OVReusableCell::awakeFromNib();
    commonInit();
}

void BaseTableCell::commonInit() {
    // The shrinking highlight stays off until configureRowForCellViewModel turns it on, so a cell
    // that was never configured doesn't shrink.
    useCustomSelection_ = false;
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);

    // The first cell of a class gives labels inside that class the tint.
    auto cellClass = CellClassAppearance::classOf(*this);
    // The colour is stored per class, not per cell: the first cell fills it in and later ones read
    // it. Without a tint it stays unset, and the labels then keep the colour they have.
    if (!CellClassAppearance::labelTextColor(cellClass)) {
        if (auto tint = UIColorOrvane::tintColor()) {
            CellClassAppearance::setLabelTextColor(cellClass, *tint);
        }
    }
    auto labelColor = CellClassAppearance::labelTextColor(cellClass);
    fnd::Font font = UIFontOrvane::titleCellFont();
    for (const auto& label : {textLabel(), titleLabel_}) {
        if (!label) {
            continue;
        }
        label->setFont(font);
        if (labelColor) {
            label->setTextColor(*labelColor);
        }
    }
    setBackgroundColor(cg::Color::clear());
    if (backgroundView()) {
        backgroundView()->setBackgroundColor(cg::Color::clear());
    }
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        if (titleLabel_) {
            titleLabel_->setTextAlignment(fnd::TextAlignment::Right);
        }
        textLabel()->setTextAlignment(fnd::TextAlignment::Right);
    }
    if (detailImageView_) {
        detailImageView_->setTintColor(UIColorOrvane::tintColor());
    }
    UIViewConstraints::updateRTLConstraintsIsNeed(*contentView());
}

// MARK: flags and accessories

void BaseTableCell::setShowHelpAccessory(bool show) {
    // Only the flag changes here. The button appears at the next setAccessoryType call with a type
    // other than DisclosureIndicator.
    showHelpAccessory_ = show;
}

void BaseTableCell::setShowInfoAccessory(bool show) {
    // The flag has to be stored before the call below, which reads it to choose the accessory
    // view. If the help flag is also set, the help button is the one shown.
    showInfoAccessory_ = show;
    setAccessoryType(show ? ui::TableViewCellAccessoryType::DetailDisclosureButton
                          : ui::TableViewCellAccessoryType::None);
}

void BaseTableCell::setAccessoryType(ui::TableViewCellAccessoryType type) {
    ui::TableViewCell::setAccessoryType(type);
    // The arrow wins over both flags, and help wins over info. With both flags set, even type None
    // shows the help button. Clearing the custom view in the last case leaves the accessory to the
    // platform's own type.
    if (type == ui::TableViewCellAccessoryType::DisclosureIndicator) {
        setAccessoryView(accessoryDisclosureIndicatorView());
    } else if (showHelpAccessory_) {
        setAccessoryView(accessoryHelpButton());
    } else if (showInfoAccessory_) {
        setAccessoryView(accessoryInfoButton());
    } else {
        setAccessoryView(nullptr);
    }
}

std::shared_ptr<ui::ImageView> BaseTableCell::accessoryDisclosureIndicatorView() {
    if (!accessoryDisclosureIndicatorView_) {
        accessoryDisclosureIndicatorView_ =
            UITableViewCellExtensions::makeDisclosureArrowView(*this);
        accessoryDisclosureIndicatorView_->setTintColor(accessoryViewColor());
    }
    return accessoryDisclosureIndicatorView_;
}

std::shared_ptr<ui::Button> BaseTableCell::accessoryHelpButton() {
    if (!accessoryHelpButton_) {
        accessoryHelpButton_ = ui::create<ui::Button>(fnd::Rect{0, 0, 20, 40});
        accessoryHelpButton_->setImage(cellTemplateImage("ofxHelp"), ui::ControlStates::Normal);
        accessoryHelpButton_->setTintColor(UIColorOrvane::tintColor());
        // The cell owns the button and the button owns this action, so a strong pointer here would
        // form a cycle and neither would be freed.
        std::weak_ptr<BaseTableCell> weakCell = self<BaseTableCell>();
        accessoryHelpButton_->addAction(ui::ControlEvent::TouchUpInside, [weakCell] {
            if (auto cell = weakCell.lock()) {
                cell->helpButtonClick();
            }
        });
    }
    return accessoryHelpButton_;
}

std::shared_ptr<ui::Button> BaseTableCell::accessoryInfoButton() {
    if (!accessoryInfoButton_) {
        accessoryInfoButton_ = ui::create<ui::Button>(fnd::Rect{0, 0, 40, 40});
        // The insets leave a 22 by 22 area for the picture in the 40 by 40 button, set off centre,
        // while the whole button still takes touches.
        accessoryInfoButton_->setImageEdgeInsets(cg::EdgeInsets{9, 15, 9, 3});
        accessoryInfoButton_->setImage(cellTemplateImage("ofxInfoTemplate"),
                                       ui::ControlStates::Normal);
        accessoryInfoButton_->setTintColor(UIColorOrvane::tintColor());
        std::weak_ptr<BaseTableCell> weakCell = self<BaseTableCell>();
        accessoryInfoButton_->addAction(ui::ControlEvent::TouchUpInside, [weakCell] {
            if (auto cell = weakCell.lock()) {
                cell->infoButtonClick();
            }
        });
    }
    return accessoryInfoButton_;
}

void BaseTableCell::helpButtonClick() {
    if (helpClick_) {
        helpClick_();
    }
}

void BaseTableCell::infoButtonClick() {
    if (infoClick_) {
        infoClick_();
    }
}

cg::Color BaseTableCell::accessoryViewColor() const {
    return accessoryViewColor_.value_or(UIColorOrvane::tableViewCellDisclosureIndicatorColor());
}

// MARK: clear button

std::shared_ptr<ui::Button> BaseTableCell::clearButton() {
    if (!clearButton_) {
        clearButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
        clearButton_->setImage(cellTemplateImage("close-outline"), ui::ControlStates::Normal);
        // The button starts hidden and without a frame: setShowClearButton reveals it and
        // layoutClearButton places it.
        clearButton_->setHidden(true);
        clearButton_->setTintColor(cellTintAtHalf());
        contentView()->addSubview(clearButton_);
    }
    return clearButton_;
}

void BaseTableCell::setShowClearButton(bool show) {
    showClearButton_ = show;
    // Turning the button off doesn't create one just to hide it.
    if (show) {
        clearButton()->setHidden(false);
    } else if (clearButton_) {
        clearButton_->setHidden(true);
    }
    // The layout pass also has to run because a visible button takes room from the text label.
    setNeedsLayout();
}

void BaseTableCell::setClearButtonHandler(Handler handler) {
    clearButtonHandler_ = std::move(handler);
    // The action is installed once and calls whichever handler is stored at the time of the tap.
    // Later handlers therefore replace the earlier one instead of firing beside it, and an empty
    // handler makes taps do nothing. Setting a handler creates the button but doesn't show it.
    if (!clearButtonHandler_ || clearActionInstalled_) {
        return;
    }
    clearActionInstalled_ = true;
    std::weak_ptr<BaseTableCell> weakCell = self<BaseTableCell>();
    clearButton()->addAction(ui::ControlEvent::TouchUpInside, [weakCell] {
        if (auto cell = weakCell.lock()) {
            cell->clearButtonTap();
        }
    });
}

void BaseTableCell::clearButtonTap() {
    if (clearButtonHandler_) {
        clearButtonHandler_();
    }
}

// MARK: badge and detail picture

void BaseTableCell::showBadge(bool show, const std::string& value) {
    // Hiding discards the badge, so badgeView() is null until it is shown again. A badge already
    // showing only gets new text.
    if (!show) {
        if (badgeView_) {
            badgeView_->removeFromSuperview();
            badgeView_.reset();
        }
        return;
    }
    if (badgeView_) {
        badgeView_->setText(value);
    } else {
        badgeView_ = UIKitEnvironment::shared()->makeBadgeView(value);
        contentView()->addSubview(badgeView_);
    }
    setNeedsLayout();
}

void BaseTableCell::addCustomImage(std::shared_ptr<const cg::Image> image) {
    if (!detailImageView_) {
        return;
    }
    detailImageView_->setHidden(false);
    detailImageView_->setImage(std::move(image));
    detailImageView_->setAlpha(0.5);
    // The picture was unhidden first because layoutDetailImage skips a hidden one. Forcing the
    // layout now moves the picture beside the title before this call returns.
    setNeedsLayout();
    layoutIfNeeded();
}

void BaseTableCell::removeCustomImage() {
    if (detailImageView_) {
        detailImageView_->setHidden(true);
    }
}

// MARK: highlight and touch delay

void BaseTableCell::setHighlighted(bool highlighted, bool animated) {
    OVReusableCell::setHighlighted(highlighted, animated);
    if (!useCustomSelection_) {
        return;
    }
    // Highlighting is animated even when the caller asks for no animation. Only a release without
    // animation goes straight to setHighlightedState(false) below.
    if (highlighted || animated) {
        std::weak_ptr<BaseTableCell> weakCell = self<BaseTableCell>();
        ui::View::animateWithDuration(
            0.2, 0, 1.0, 0, 0,
            [weakCell, highlighted] {
                if (auto cell = weakCell.lock()) {
                    cell->setHighlightedState(highlighted);
                }
            },
            nullptr);
        return;
    }
    setHighlightedState(false);
}

void BaseTableCell::setHighlightedState(bool highlighted) {
    // This must be read before the transform changes. Shrinking from rest finds the identity and
    // returns below, as does restoring a cell already at rest. Restoring a shrunken cell finds
    // 0.97 and goes on to queue a layout pass 0.01 seconds later.
    bool wasIdentity = contentView()->transform().isIdentity();
    contentView()->setTransform(highlighted ? cg::AffineTransform::makeScale(0.97, 0.97)
                                            : cg::AffineTransform::identity());
    if (wasIdentity) {
        return;
    }
    std::weak_ptr<BaseTableCell> weakCell = self<BaseTableCell>();
    fnd::DispatchQueue::main().asyncAfter(0.01, [weakCell] {
        if (auto cell = weakCell.lock()) {
            cell->setNeedsLayout();
        }
    });
}

void BaseTableCell::setHideDelayTouchInContent(bool hide) {
    hideDelayTouchInContent_ = hide;
    // The sense is inverted: hiding the delay passes false to the scroll views. Only views already
    // in the cell are reached; the surrounding table is handled in layoutSubviews.
    setDelayOnSubviews(*this, !hide);
}

void BaseTableCell::setDelayOnSubviews(ui::View& view, bool delay) {
    for (const auto& subview : view.subviews()) {
        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(subview)) {
            scroll->setDelaysContentTouches(delay);
        }
        // The walk goes on inside scroll views too, so nested ones are reached. The view passed in
        // at the top is not changed itself.
        setDelayOnSubviews(*subview, delay);
    }
}

std::shared_ptr<ui::TableView> BaseTableCell::currentTableView() const {
    // The whole chain is searched because the table need not be the direct superview. The result
    // is null while the cell is outside a table.
    for (auto view = superview(); view; view = view->superview()) {
        if (auto table = std::dynamic_pointer_cast<ui::TableView>(view)) {
            return table;
        }
    }
    return nullptr;
}

// MARK: view model

void BaseTableCell::configureRowForCellViewModel(const OVCellViewModel& viewModel) {
    if (viewModel.accessoryType() == 2) {
        // The platform's setter is called directly, because this class's own would replace the
        // accessory view according to the help and info flags.
        ui::TableViewCell::setAccessoryType(ui::TableViewCellAccessoryType::None);
        setAccessoryView(ui::create<ui::ImageView>(cg::Image::imageNamed("checkMark-left")));
    } else if (viewModel.accessoryType() == 1) {
        setAccessoryView(nullptr);
        // Here the class's own setter is wanted, since it is the one that installs the themed
        // arrow.
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        // Bypassing the class's setter again means that configuring a row removes a help or info
        // button even while its flag is set.
        ui::TableViewCell::setAccessoryType(ui::TableViewCellAccessoryType::None);
        setAccessoryView(nullptr);
    }
    useCustomSelection_ = true;
    // Both outcomes are handled because a reused cell may carry the separator of its previous row.
    if (viewModel.needShowTopSeparator()) {
        UITableViewCellExtensions::addCenterTopSeparator(*this);
    } else {
        UITableViewCellExtensions::removeCenterTopSeparator(*this);
    }
}

void BaseTableCell::configureForCellViewModel(const OVCellViewModel& viewModel) {
    // The shared row part comes from a separate method, so a subclass can take it without the
    // bottom separator and title added here.
    configureRowForCellViewModel(viewModel);
    if (viewModel.needShowBottomSeparator()) {
        UITableViewCellExtensions::addBottomSeparator(*this);
    } else {
        UITableViewCellExtensions::removeBottomSeparator(*this);
    }
    if (titleLabel_) {
        titleLabel_->setText(viewModel.title());
    }
}

// MARK: layout

double BaseTableCell::measuredTextWidth(const std::string& text, const fnd::Font& font) {
    return fnd::TextMeasurer::shared()->sizeOfString(text, font).width;
}

std::string BaseTableCell::shownTitleText() const {
    return titleLabel_ ? titleLabel_->text() : textLabel()->text();
}

void BaseTableCell::layoutSubviews() {
    // The base pass comes first, since the steps below read and adjust the frames of the text
    // label and picture. The badge follows the clear button and picture because both can change
    // the label width it reads.
    OVReusableCell::layoutSubviews();
    UITableViewCellExtensions::placeAccessoryAtTheLeadingEdge(*this);
    if (hideDelayTouchInContent_) {
        // The table can be found only once the cell sits inside it, so its touch delay is switched
        // off here and not in setHideDelayTouchInContent.
        if (auto table = currentTableView()) {
            table->setDelaysContentTouches(false);
        }
    }
    if (ui::Environment::current().isPad()) {
        setBackgroundColor(cg::Color::clear());
    }
    layoutClearButton();
    layoutPlatformImage();
    // setAccessoryViewColor only stores its colour, so a new one reaches the arrow in this pass.
    accessoryDisclosureIndicatorView()->setTintColor(accessoryViewColor());
    UITableViewCellExtensions::applyTheme(*this);
    layoutBadge();
    layoutDetailImage();
}

void BaseTableCell::layoutClearButton() {
    if (!clearButton_) {
        return;
    }
    fnd::Size content = contentView()->bounds().size;
    double x = UIViewLayer::isRightToLeftLayoutDirection(*this) ? 4 : content.width - 44 - 4;
    double y = std::round((content.height - 44) * 0.5);
    clearButton_->setFrame({x, y, 44, 44});
    // A hidden button still gets its frame, but takes no room from the label.
    if (clearButton_->isHidden()) {
        return;
    }
    fnd::Rect label = textLabel()->frame();
    // Left to right with content 320 wide, the button starts at 272. A label spanning 16 to 304
    // overlaps it by 32 and is cut from 288 to 256 wide, ending where the button begins.
    double overlap = label.origin.x + label.size.width - x;
    if (overlap > 0) {
        label.size.width -= overlap;
        textLabel()->setFrame(label);
    }
}

void BaseTableCell::layoutPlatformImage() {
    auto platformImage = this->imageView();
    if (!platformImage->image()) {
        return;
    }
    fnd::Size content = contentView()->bounds().size;
    fnd::Rect frame = platformImage->frame();
    // Only a size with both sides zero means fitting the picture to the row.
    if (imageSize_.width == 0 && imageSize_.height == 0) {
        double side = content.height - 10;
        // A picture that already fits the square in both directions keeps its frame.
        if (side >= frame.size.height && side >= frame.size.width) {
            return;
        }
        double oldRight = frame.origin.x + frame.size.width;
        fnd::Rect square{frame.origin.x, std::round((content.height - side) * 0.5), side, side};
        platformImage->setFrame(square);
        // The label moves with the picture's right edge and keeps its width. In a row 44 high the
        // square is 34, so a 40 by 40 picture at x 16 ends at 50 instead of 56 and the label moves
        // 6 left. A narrow, tall picture widens instead, which makes this negative and moves the
        // label right.
        double moved = oldRight - (square.origin.x + side);
        fnd::Rect label = textLabel()->frame();
        label.origin.x -= moved;
        textLabel()->setFrame(label);
        return;
    }
    double bottom = frame.origin.y + frame.size.height;
    fnd::Rect sized{frame.origin.x, (bottom - imageSize_.height) * 0.5, imageSize_.width,
                    imageSize_.height};
    platformImage->setFrame(sized);
    // The label starts 5 after the picture and runs to the content's right edge. With content 320
    // wide and a picture 24 wide at x 16, it starts at 45 and is 275 wide.
    double labelX = sized.origin.x + sized.size.width + 5;
    fnd::Rect label = textLabel()->frame();
    textLabel()->setFrame(
        {labelX, label.origin.y, content.width - (labelX - 5) - 5, label.size.height});
}

void BaseTableCell::layoutBadge() {
    if (!badgeView_ || badgeView_->isHidden() || placesOwnBadge()) {
        return;
    }
    // The title's frame comes from the content view's constraints.
    contentView()->layoutIfNeeded();
    auto label = titleLabel_ ? titleLabel_ : textLabel();
    // A title too long for its label is cut off, so the label's width caps the measured one and
    // the badge stays beside the visible text.
    double measured =
        std::min(measuredTextWidth(shownTitleText(), label->font()), label->frame().size.width);
    double leading = titleLeftConstraint() ? titleLeftConstraint()->constant() : 0;
    fnd::Size content = contentView()->bounds().size;
    // The badge is centred as if 18 high, whatever its own height: in a row 44 high, y is 13.
    double y = (content.height - 18) * 0.5;
    // A title 80 wide with a leading of 16 puts the badge at 121. Right to left, the same
    // distances count from the right edge, less the badge's width: with content 320 wide and a
    // badge 24 wide, x is 175.
    double x = measured + leading + 25;
    if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        x = content.width - measured - leading - 25 - badgeView_->width();
    }
    badgeView_->setFrame({x, y, badgeView_->frame().size.width, badgeView_->frame().size.height});
}

void BaseTableCell::layoutDetailImage() {
    if (!detailImageView_ || detailImageView_->isHidden() || !titleLabel_ ||
        !detailImageViewRightConstraint_) {
        return;
    }
    double leading = titleLeftConstraint() ? titleLeftConstraint()->constant() : 0;
    // The title is measured in the font that commonInit gives it.
    double titleWidth = measuredTextWidth(titleLabel_->text(), UIFontOrvane::titleCellFont());
    // The constant is the width left over after the title and fixed gaps, so the picture follows
    // the title's end. With content 320, leading 16 and a title 100 wide it is 183; a title 10
    // wider makes it 173.
    detailImageViewRightConstraint_->setConstant(contentView()->bounds().size.width - leading - 16 -
                                                 titleWidth - 5);
}

// MARK: theme

void BaseTableCell::applyTheme() {
    UITableViewCellExtensions::applyTheme(*this);
    auto tint = UIColorOrvane::tintColor();
    auto cellClass = CellClassAppearance::classOf(*this);
    if (tint) {
        // Unlike commonInit, which only fills an empty entry, this overwrites the class colour, so
        // cells made after a theme change start with the new tint. Without a tint the stored
        // colour stays.
        CellClassAppearance::setLabelTextColor(cellClass, *tint);
    }
    accessoryDisclosureIndicatorView()->setTintColor(accessoryViewColor());
    if (titleLabel_) {
        if (auto color = CellClassAppearance::labelTextColor(cellClass)) {
            titleLabel_->setTextColor(*color);
        }
    }
    // The clear, help and info buttons are recoloured only if they exist. Ones made later take the
    // tint current at that time.
    if (clearButton_) {
        clearButton_->setTintColor(cellTintAtHalf());
    }
    setTintColor(tint);
    if (detailImageView_) {
        detailImageView_->setTintColor(tint);
    }
    if (accessoryHelpButton_) {
        accessoryHelpButton_->setTintColor(tint);
    }
    if (accessoryInfoButton_) {
        accessoryInfoButton_->setTintColor(tint);
    }
}

}  // namespace orv
