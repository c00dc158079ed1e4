/*
 * Draws a bar with a start part, an end part and optional dots for preset periods, and opens a
 * date picker or a period list below it, or a popover on a pad. Touches are tested against the
 * paths built by updatePaths, which needs a background image view and redraws after changes of
 * focus, dates or size. Picker changes go through setStartDate and setEndDate, and lastUserAction_
 * remembers which end moved last so that a start later than the end can be settled. The
 * rangeChanged_ handler hears changes as they happen, while the inline pickers hold ValueChanged
 * back until they have closed.
 */
#include "app/kit/uikit/pickers/DateRangeView.h"

#include <cmath>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVStringFitting.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/DatePeriodSource.h"
#include "app/kit/uikit/pickers/DatePeriodViewController.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

constexpr double kRangeCornerRadius = 2;
constexpr double kRangeCaptionInset = 12;
// The segments stop this far before the trailing edge when the dots show.
constexpr double kRangeMoreGap = 41.5;
// The gap between two unfocused segments.
constexpr double kRangeUnfocusedGap = 1.5;

std::string rangeViewText(const std::string& key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

std::string rangeViewDateText(const std::optional<fnd::Date>& date) {
    return date ? OVDateFormatters::dateFormatterMediumDate()->stringFromDate(*date)
                : std::string();
}

// Drops fractions so that dates within the same second compare equal: 100.2 and 100.9 both give
// 100. Floor also holds before 1970, where -0.5 gives -1 and not 0.
int64_t rangeViewWholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

cg::Color rangeViewTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// Keeps the closing tap to touches outside the control.
class DateRangeTapGate : public ui::GestureRecognizerDelegate {
public:
    explicit DateRangeTapGate(std::weak_ptr<ui::View> control) : control_(std::move(control)) {}
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& /*recognizer*/,
                                             const ui::Touch& touch) override {
        auto control = control_.lock();
        // The bounds grow while a picker is open below the bar, so touches on that picker count as
        // inside and do not close it. Once the control is gone, no touch is accepted.
        return control && !cg::contains(control->bounds(), touch.locationInView(control.get()));
    }

private:
    // Weak because the control holds this gate in tapGate_; a strong pointer back would keep both
    // alive.
    std::weak_ptr<ui::View> control_;
};

}  // namespace

DateRangeView::DateRangeView(const fnd::Rect& frame) : ui::Control(frame) {}

DateRangeView::~DateRangeView() {
    // The recognizer sits on a view outside this control, which would otherwise keep it after the
    // control is gone.
    if (auto host = tapHost_.lock(); host && tapGestureRecognizer_) {
        host->removeGestureRecognizer(tapGestureRecognizer_.get());
    }
}

void DateRangeView::didInit() {
    ui::Control::didInit();
    auto self = this->self<DateRangeView>();
    std::weak_ptr<DateRangeView> weak = self;

    tapGestureRecognizer_ = ui::create<ui::TapGestureRecognizer>();
    tapGestureRecognizer_->addAction([weak](ui::GestureRecognizer&) {
        if (auto view = weak.lock()) {
            view->tapGestureHandler();
        }
    });
    tapGate_ = std::make_shared<DateRangeTapGate>(weak);
    tapGestureRecognizer_->setDelegate(tapGate_);
    // Off while nothing is open: fadeInBelowBar turns it on when its fade ends, and
    // fadeOutBelowBar turns it off again.
    tapGestureRecognizer_->setEnabled(false);
    // Lets an outside tap close the picker and still reach the view that was tapped.
    tapGestureRecognizer_->setCancelsTouchesInView(false);

    const double width = bounds().width();
    // Placed just under the bar and not yet added as a subview; showDatePickerWithDate does that
    // on first use. Later, updatePaths sets x and width, and the first layout sets y again.
    datePicker_ =
        ui::create<CustomDatePicker>(fnd::Rect((width - kPickerWidth) / 2, bounds().height(),
                                               std::min(width, kPickerWidth), kPickerHeight));
    datePicker_->setHidden(true);
    datePicker_->addAction(ui::ControlEvent::ValueChanged, [weak] {
        if (auto view = weak.lock()) {
            view->datePickerValueChanged();
        }
    });

    const double scale = ui::Screen::mainScreen()->scale();
    // One device pixel in points, for example 1/3 at scale 3. A scale of zero falls back to a
    // whole point.
    const double hairline = scale > 0 ? 1 / scale : 1;
    bottomLine_ = ui::create<ui::View>(fnd::Rect(0, bounds().height() - hairline, width, hairline));
    bottomLine_->setHidden(true);
    bottomLine_->setBackgroundColor(rangeViewTint());
    bottomLine_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                     ui::Autoresizing::FlexibleTopMargin);
    addSubview(bottomLine_);

    fnd::NotificationCenter::defaultCenter().addObserver(
        std::weak_ptr<const void>(self), "changeLanguage", [weak](const fnd::Notification&) {
            auto view = weak.lock();
            if (!view) {
                return;
            }
            // The dates stay the same; setting them again rebuilds their titles with the formatter
            // and redraws the bar.
            view->setStartDate(view->startDate_);
            view->setEndDate(view->endDate_);
            view->datePicker_->setLocale(OVLocale::localeForFormatter());
            view->datePicker_->updateComponents();
        });
    // No fill of its own: the bar's band is drawn once, in its segments (see updatePaths).
    setBackgroundColor(std::nullopt);
    // Comes last because applyTheme uses bottomLine_ and datePicker_, which must exist by then.
    UIViewThemeTarget::addThemeTarget(*this);
}

// MARK: range

void DateRangeView::setStartDate(std::optional<fnd::Date> date) {
    // Stores, retitles and redraws without telling listeners; callers follow up with
    // callRangeChanged or an event. The order of the two dates is not checked here either, so the
    // start may be later than the end until hideDatePicker or handleTouch settles it.
    startDate_ = date;
    startDateTitle_ = rangeViewDateText(date);
    updatePaths();
}

void DateRangeView::setEndDate(std::optional<fnd::Date> date) {
    endDate_ = date;
    endDateTitle_ = rangeViewDateText(date);
    updatePaths();
}

void DateRangeView::setMinimumDate(std::optional<fnd::Date> date) {
    minimumDate_ = date;
    if (date) {
        datePicker_->setMinimumDate(date);
    }
}

void DateRangeView::reloadData() {
    setStartDate(startDate_);
    setEndDate(endDate_);
    updatePaths();
}

void DateRangeView::callRangeChanged() {
    if (rangeChanged_) {
        rangeChanged_(startDate_, endDate_, periodType_);
    }
}

bool DateRangeView::usesInlineList() const {
    // Decides where the periods open: below the bar on anything but a pad, and on a pad in a
    // popover unless needShowCustomPicker_ asks for the list.
    return !ui::Environment::current().isPad() || needShowCustomPicker_;
}

void DateRangeView::selectPeriodWithType(int64_t type) {
    periodType_ = type;
    // Type 0 is the range picked by hand, which datePickerValueChanged also sets, so it is worked
    // out from the current dates. Other types bring their own range.
    const auto range = type == 0 ? DatePeriodSource::sharedRangeWithStartDate(startDate_, endDate_)
                                 : DatePeriodSource::sharedRangeWithPeriodType(type);
    if (range.startDate && range.endDate) {
        // A missing date on the bar counts as a difference, so the first choice is applied.
        const bool same =
            startDate_ && endDate_ &&
            rangeViewWholeSeconds(*range.startDate) == rangeViewWholeSeconds(*startDate_) &&
            rangeViewWholeSeconds(*range.endDate) == rangeViewWholeSeconds(*endDate_);
        if (!same) {
            // With the inline list, hideMorePicker reads this flag when its fade ends. Trying
            // several periods in the open list thus sends one ValueChanged on closing, not one for
            // each turn.
            needUpdatePeriod_ = true;
            setStartDate(range.startDate);
            setEndDate(range.endDate);
            updatePaths();
            if (usesInlineList()) {
                // Type 0 closes the list at once; with other types it stays open so that the user
                // can go on turning.
                if (type == 0) {
                    hideMorePicker();
                }
            } else {
                sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
            }
        }
    }
    // A choice closes the popover even when the range did not change.
    if (!usesInlineList()) {
        if (auto parent = parentViewController(); parent && parent->presentedViewController()) {
            parent->dismissViewControllerAnimated(true, nullptr);
        }
        moreFocused_ = false;
        updatePaths();
    }
    // Runs even for an unchanged range, because the period type may be new.
    callRangeChanged();
}

// MARK: parts

void DateRangeView::setShowMore(bool show) {
    showMore_ = show;
    if (show) {
        buildMorePicker();
    }
    updatePaths();
}

void DateRangeView::setShowMorePeriodTypes(std::vector<int64_t> types) {
    showMorePeriodTypes_ = std::move(types);
    // The list gets its items when it is created, so new types need a new list. Without the dots
    // this can wait, since setShowMore builds it later.
    if (showMore_) {
        buildMorePicker();
    }
}

void DateRangeView::setNeedShowCustomPicker(bool need) {
    // Builds nothing itself. On a pad, set it before setShowMore or setShowMorePeriodTypes,
    // because buildMorePicker checks it and otherwise makes no list.
    needShowCustomPicker_ = need;
}

void DateRangeView::buildMorePicker() {
    // The popover's list receives the types when it is presented, so there is nothing to prepare.
    if (!usesInlineList()) {
        return;
    }
    std::vector<PickerItem> items;
    for (int64_t type : showMorePeriodTypes_) {
        items.push_back({DatePeriodSource::sharedPeriodTypeName(type),
                         fnd::Value(static_cast<long long>(type))});
    }
    // Takes the old list out of the view first; replacing the pointer alone would leave it there
    // as a subview.
    if (morePickerView_) {
        morePickerView_->removeFromSuperview();
    }
    // Shares the date picker's frame, since the two open in the same place. It becomes a subview
    // only in showMorePicker.
    morePickerView_ = ui::create<CustomPickerView>(datePicker_->frame(), std::move(items));
    morePickerView_->setHidden(true);
    std::weak_ptr<DateRangeView> weak = self<DateRangeView>();
    morePickerView_->setReturnHandler([weak](const fnd::Value& object) {
        if (auto view = weak.lock()) {
            view->selectPeriodWithType(object.integerValue());
        }
    });
}

double DateRangeView::barHeight() const {
    // The image's height stands for the closed bar. The control's own bounds will not do, as they
    // include an open picker.
    auto image = backgroundImageView();
    return image ? image->frame().height() : kBarHeight;
}

ui::LayoutConstraintPtr DateRangeView::heightConstraint() {
    // Prefers a height constraint the view already has, since a second one beside it would
    // conflict as soon as the constant changes. The search runs only while heightConstraint_ is
    // empty.
    if (!heightConstraint_) {
        for (const auto& constraint : constraints()) {
            if (constraint->firstItem().get() == this &&
                constraint->firstAttribute() == ui::LayoutAttribute::Height) {
                heightConstraint_ = constraint;
                break;
            }
        }
        if (!heightConstraint_) {
            heightConstraint_ = heightAnchor().constraintEqualToConstant(bounds().height());
        }
    }
    return heightConstraint_;
}

bool DateRangeView::datePickerVisible() const {
    return datePicker_->superview() && !datePicker_->isHidden();
}

void DateRangeView::showDatePickerWithDate(std::optional<fnd::Date> date) {
    if (!datePicker_) {
        heightConstraint()->setConstant(barHeight());
        return;
    }
    if (datePicker_->superview().get() != this) {
        addSubview(datePicker_);
    }
    updatePaths();
    // A closed picker starts transparent and fades in. An open one, as when focus moves from one
    // end to the other, stays in view and just takes the other end's date. Without a date, the
    // picker keeps what it last showed.
    if (datePicker_->isHidden()) {
        datePicker_->setAlpha(0);
        datePicker_->setHidden(false);
        if (date) {
            datePicker_->setDate(*date, false);
        }
    } else if (date) {
        datePicker_->setDate(*date, true);
    }
    fadeInBelowBar(datePicker_);
}

void DateRangeView::fadeInBelowBar(const std::shared_ptr<ui::View>& part) {
    // Only a hidden line starts from transparent, so moving between the ends with the picker open
    // does not make it blink.
    if (bottomLine_->isHidden()) {
        bottomLine_->setAlpha(0);
        bottomLine_->setHidden(false);
    }
    // The date picker's height serves for the period list too, as both share one frame. A bar of
    // 40 and a picker of 200 give 241.
    heightConstraint()->setConstant(barHeight() + datePicker_->frame().height() + 1);
    fadeBelowBar(part, true,
                 [](DateRangeView& view) { view.tapGestureRecognizer_->setEnabled(true); });
}

void DateRangeView::fadeOutBelowBar(const std::shared_ptr<ui::View>& part,
                                    std::function<void(DateRangeView&)> finished) {
    heightConstraint()->setConstant(barHeight());
    // The caller's step runs last, with the recognizer off and the line hidden, so it may open
    // another part straight away.
    fadeBelowBar(part, false, [finished = std::move(finished)](DateRangeView& view) {
        view.tapGestureRecognizer_->setEnabled(false);
        view.bottomLine_->setHidden(true);
        finished(view);
    });
}

void DateRangeView::fadeBelowBar(const std::shared_ptr<ui::View>& part, bool in,
                                 std::function<void(DateRangeView&)> finished) {
    // The view and the part are held weakly because both blocks can outlive them; a null part is
    // simply skipped.
    std::weak_ptr<DateRangeView> weak = self<DateRangeView>();
    std::weak_ptr<ui::View> weakPart = part;
    const double alpha = in ? 1 : 0;
    ui::View::animateWithDuration(
        kAnimationDuration, 0, ui::AnimationOption::CurveEaseOut,
        [weak, weakPart, alpha, in] {
            auto view = weak.lock();
            if (!view) {
                return;
            }
            if (auto faded = weakPart.lock()) {
                faded->setAlpha(alpha);
            }
            view->bottomLine_->setAlpha(alpha);
            // Laying out the parent inside the animation makes the new height constant slide in
            // step with the fade. Otherwise the bar would jump to its new height at the next
            // layout pass.
            if (auto parent = view->superview()) {
                parent->layoutIfNeeded();
            }
            // Called inside the animation block, so view changes made by the handler animate along
            // with the closing bar.
            if (!in && view->closeHandler_) {
                view->closeHandler_();
            }
        },
        [weak, finished = std::move(finished)](bool) {
            // The completion flag is ignored, so the closing state is settled even when an
            // animation is cut short.
            if (auto view = weak.lock()) {
                finished(*view);
            }
        });
}

void DateRangeView::hideDatePicker() {
    // The end turned last wins. With a start of 10 May and an end of 5 May, a turned end pulls the
    // start to 5 May, while a turned start pushes the end to 10 May. With no action recorded, the
    // dates stay as they are.
    if (startDate_ && endDate_ &&
        rangeViewWholeSeconds(*startDate_) > rangeViewWholeSeconds(*endDate_)) {
        if (lastUserAction_ == EndTurned) {
            startDate_ = endDate_;
            setStartDate(startDate_);
            callRangeChanged();
        } else if (lastUserAction_ == BeginTurned) {
            setEndDate(startDate_);
            callRangeChanged();
        }
    }
    // Copied because the field is reset now but the completion runs after the fade. It tells
    // whether the user turned anything and so whether ValueChanged is due.
    const int32_t action = lastUserAction_;
    lastUserAction_ = NoAction;
    startDateFocused_ = false;
    endDateFocused_ = false;
    updatePaths();
    // The picker disappears at once and only the line fades while the bar shrinks. The fade still
    // takes the hidden picker's alpha to 0, which the completion sets back to 1.
    datePicker_->setHidden(true);
    bottomLine_->setAlpha(1);
    fadeOutBelowBar(datePicker_, [action](DateRangeView& view) {
        view.datePicker_->setAlpha(1);
        if (action != NoAction) {
            view.sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        }
        // Set when the dots were tapped with the date picker open. The popover waits until the bar
        // is back to its own height, because its source rect uses the bounds.
        if (view.needShowPopover_) {
            view.showMorePopover();
        }
    });
}

void DateRangeView::showMorePicker() {
    // With the date picker open, a tap on the dots only closes it; another tap opens the list.
    if (datePickerVisible()) {
        hideDatePicker();
        return;
    }
    if (!morePickerView_) {
        return;
    }
    morePickerIsShown_ = true;
    moreFocused_ = true;
    if (morePickerView_->superview().get() != this) {
        addSubview(morePickerView_);
    }
    updatePaths();
    // Wrapped in the same value type as the items in buildMorePicker, so that the current period
    // can be matched and preselected.
    morePickerView_->selectObject(fnd::Value(static_cast<long long>(periodType_)));
    morePickerView_->setAlpha(0);
    morePickerView_->setHidden(false);
    fadeInBelowBar(morePickerView_);
}

void DateRangeView::hideMorePicker() {
    morePickerIsShown_ = false;
    moreFocused_ = false;
    updatePaths();
    if (morePickerView_) {
        morePickerView_->setHidden(true);
    }
    fadeOutBelowBar(morePickerView_, [](DateRangeView& view) {
        // Sends the event that selectPeriodWithType held back, once the list has closed, and
        // clears the flag so that the next closing without a choice stays silent.
        if (view.needUpdatePeriod_) {
            view.needUpdatePeriod_ = false;
            view.sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        }
    });
}

void DateRangeView::showMorePopover() {
    if (usesInlineList()) {
        showMorePicker();
        return;
    }
    // Cleared on each attempt, so it stays set only while the date picker is closing. The
    // completion in hideDatePicker then calls this method again.
    needShowPopover_ = false;
    if (datePickerVisible()) {
        needShowPopover_ = true;
        hideDatePicker();
        return;
    }
    presentPeriodPopover();
}

fnd::Rect DateRangeView::morePopoverSourceRect() const {
    // Covers the dots at the right edge, moved two points left unless the layout is right to left.
    // For example, a width of 320 and a kMoreWidth of 40 give x = 278, or 280 in right to left.
    fnd::Rect rect(bounds().width() - kMoreWidth, 0, kMoreWidth, bounds().height());
    if (!ui::Environment::current().isRightToLeft()) {
        rect.origin.x -= 2;
    }
    return rect;
}

void DateRangeView::clearMoreFocus() {
    moreFocused_ = false;
    updatePaths();
}

void DateRangeView::presentPeriodPopover() {
    moreFocused_ = true;
    updatePaths();
    auto parent = parentViewController();
    if (!parent) {
        return;
    }
    std::weak_ptr<DateRangeView> weak = self<DateRangeView>();
    auto list = ui::create<DatePeriodViewController>();
    list->setShowMorePeriodTypes(showMorePeriodTypes_);
    list->setSeletedPeriodType(periodType_);
    list->setSelectPeriod([weak](int64_t type) {
        auto view = weak.lock();
        if (!view) {
            return;
        }
        view->selectPeriodWithType(type);
        view->clearMoreFocus();
        // This route has no closing fade, where fadeBelowBar would call the handler, so it is
        // called here.
        if (view->closeHandler_) {
            view->closeHandler_();
        }
    });
    auto close = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                  ui::BarButtonItemStyle::Plain);
    close->setAction([weak](ui::BarButtonItem&) {
        auto view = weak.lock();
        if (!view) {
            return;
        }
        if (auto shown = view->parentViewController(); shown && shown->presentedViewController()) {
            shown->dismissViewControllerAnimated(true, nullptr);
        }
        view->clearMoreFocus();
    });
    list->navigationItem()->setLeftBarButtonItem(close);
    auto navigation = ui::create<ui::NavigationController>(list);
    UIViewControllerOrvane::presentPopover(
        *parent, navigation, self<DateRangeView>(), morePopoverSourceRect(),
        ui::PopoverArrowDirections::Up,
        std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(self<DateRangeView>()),
        true, {});
    auto presentation = navigation->presentationController();
    // The bar with the close button shows only when the popover was adapted to another style,
    // where there may be no outside area to tap. This has to follow presentPopover, which sets up
    // the presentation.
    navigation->setNavigationBarHidden(!presentation || !presentation->isAdapted(), false);
    viewController_ = list;
}

void DateRangeView::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController& /*controller*/) {
    // A tap outside the popover runs neither of the list's closures, so the dots lose their focus
    // here.
    clearMoreFocus();
}

// MARK: the picker

void DateRangeView::datePickerValueChanged() {
    const auto picked = datePicker_->date();
    // Picks before the minimum are dropped; one equal to it passes.
    if (!picked || (minimumDate_ && *minimumDate_ > *picked)) {
        return;
    }
    // An unchanged date is not recorded as a user action, so closing the picker afterwards sends
    // no ValueChanged.
    if (startDateFocused_ &&
        (!startDate_ || startDate_->timeIntervalSince1970() != picked->timeIntervalSince1970())) {
        setStartDate(*picked);
        lastUserAction_ = BeginTurned;
    } else if (endDateFocused_ && (!endDate_ || endDate_->timeIntervalSince1970() !=
                                                    picked->timeIntervalSince1970())) {
        // The end runs to the close of the picked day, so that the whole day belongs to the range.
        // The start keeps the picked time as it is.
        setEndDate(OVDateBounds::endOfDay(*picked));
        lastUserAction_ = EndTurned;
    }
    // Turning the picker makes the range a custom one, whatever preset was chosen before.
    periodType_ = 0;
    callRangeChanged();
    updatePaths();
}

// MARK: touches

void DateRangeView::touchesBegan(const ui::TouchSet& /*touches*/) {
    // The bar answers when the touch ends.
}

void DateRangeView::touchesEnded(const ui::TouchSet& touches) {
    if (touches.size() != 1) {
        return;
    }
    const auto& touch = *touches.begin();
    handleTouch(touch->locationInView(this), touch->timestamp());
}

void DateRangeView::handleTouch(const fnd::Point& point, double timestamp) {
    // The same touch can arrive twice with one timestamp. Handling it again would toggle the focus
    // straight back.
    if (lastTouchTimestamp_ && *lastTouchTimestamp_ == timestamp) {
        return;
    }
    lastTouchTimestamp_ = timestamp;
    // While the period list is open, a touch on the bar only closes it, whichever part it hits.
    if (morePickerIsShown_) {
        hideMorePicker();
        return;
    }
    const auto laterStart = [this] {
        return startDate_ && endDate_ &&
               rangeViewWholeSeconds(*startDate_) > rangeViewWholeSeconds(*endDate_);
    };
    if (startDateBackgroundPath_.contains(point)) {
        startDateFocused_ = !startDateFocused_;
        endDateFocused_ = false;
        if (startDateFocused_) {
            // The end was turned to before the start and focus now moves to the start. The start
            // follows the end first, so the picker opens on a date that fits: with a start of 10
            // May and an end of 5 May it opens on 5 May.
            if (lastUserAction_ == EndTurned && laterStart()) {
                lastUserAction_ = NoAction;
                setStartDate(endDate_);
                callRangeChanged();
            }
            showDatePickerWithDate(startDate_);
        } else {
            hideDatePicker();
        }
    } else if (endDateBackgroundPath_.contains(point)) {
        endDateFocused_ = !endDateFocused_;
        startDateFocused_ = false;
        if (endDateFocused_) {
            // The mirror case: a start turned past the end pulls the end along before the picker
            // opens on it.
            if (lastUserAction_ == BeginTurned && laterStart()) {
                lastUserAction_ = NoAction;
                setEndDate(startDate_);
                callRangeChanged();
            }
            showDatePickerWithDate(endDate_);
        } else {
            hideDatePicker();
        }
    } else if (showMore_ && moreBackgroundPath_.contains(point)) {
        showMorePopover();
    }
}

void DateRangeView::tapGestureHandler() {
    if (datePickerVisible()) {
        hideDatePicker();
    }
    if (morePickerIsShown_) {
        hideMorePicker();
    }
}

void DateRangeView::didMoveToWindow() {
    ui::Control::didMoveToWindow();
    // The one recognizer must leave the old host before it joins a new one. When the control
    // leaves its window, the method stops after this, with no host.
    if (auto old = tapHost_.lock()) {
        old->removeGestureRecognizer(tapGestureRecognizer_.get());
        tapHost_.reset();
    }
    auto win = window();
    if (!win) {
        return;
    }
    // Listens on the root controller's view, or on the window itself when there is no root
    // controller.
    std::shared_ptr<ui::View> host = win;
    if (auto root = win->rootViewController()) {
        host = root->view();
    }
    host->addGestureRecognizer(tapGestureRecognizer_);
    tapHost_ = host;
}

// MARK: drawing

void DateRangeView::setBackgroundImageView(const std::shared_ptr<ui::ImageView>& view) {
    backgroundImageView_ = view;
    updatePaths();
}

void DateRangeView::setBackgroundColor(std::optional<cg::Color> color) {
    ui::Control::setBackgroundColor(std::move(color));
    if (backgroundImageView()) {
        updatePaths();
    }
}

// Rebuilds the paths used for hit-testing, redraws the bar's image and fits both pickers to the
// width. Changes to focus, dates or size have to end here, or the picture and the touch areas no
// longer agree.
void DateRangeView::updatePaths() {
    auto imageView = backgroundImageView();
    if (!imageView) {
        return;
    }
    const double width = bounds().width();
    const double height = bounds().height();
    const double h = imageView->frame().height();
    const fnd::Rect area =
        showMore_ ? fnd::Rect(0, 0, width - kRangeMoreGap, height) : fnd::Rect(0, 0, width, height);
    const fnd::Size imageSize(showMore_ ? width : area.width(), h);
    const bool rtl = ui::Environment::current().isRightToLeft();
    // Remembered so that layoutSubviews can tell a new size from a pass that this drawing itself
    // caused.
    drawnSize_ = bounds().size;

    // The depth of the arrow between the two parts, rounded up: a height of 44 gives 12.32 and so
    // 13. For a width of 320 without dots, the split is then floor(160 + 2.6) = 162.
    const auto m = static_cast<double>(std::ceil(static_cast<float>(h) * 0.28f));
    const double split = std::floor(0.5 * area.width() + 0.2 * m);
    const bool noneFocused = !startDateFocused_ && !endDateFocused_;
    // The start part reaches past the split by the arrow's depth, into the notch of the end part.
    // With the numbers above it is 175 wide, or 173.5 when neither part has focus and a gap is
    // left between them.
    const fnd::Rect begin(area.origin.x, 0, split + m - (noneFocused ? kRangeUnfocusedGap : 0), h);
    const fnd::Rect end(area.origin.x + split, 0, area.width() - split, h);

    cg::Path beginPath;
    // Runs from the top edge around the arrow tip on the right, then rounds the two left corners.
    beginPath.moveTo({cg::maxX(begin) - m, cg::minY(begin)});
    beginPath.lineTo({cg::maxX(begin), cg::midY(begin)});
    beginPath.lineTo({cg::maxX(begin) - m, cg::maxY(begin)});
    beginPath.addArcToPoint({cg::minX(begin), cg::maxY(begin)}, {cg::minX(begin), cg::minY(begin)},
                            kRangeCornerRadius);
    beginPath.addArcToPoint({cg::minX(begin), cg::minY(begin)},
                            {cg::maxX(begin) - m, cg::minY(begin)}, kRangeCornerRadius);
    beginPath.close();
    cg::Path endPath;
    // Begins with the notch on the left that takes the start part's tip, then rounds the two right
    // corners.
    endPath.moveTo({cg::minX(end), cg::minY(end)});
    endPath.lineTo({cg::minX(end) + m, cg::midY(end)});
    endPath.lineTo({cg::minX(end), cg::maxY(end)});
    endPath.addArcToPoint({cg::maxX(end), cg::maxY(end)}, {cg::maxX(end), cg::minY(end)},
                          kRangeCornerRadius);
    endPath.addArcToPoint({cg::maxX(end), cg::minY(end)}, {cg::minX(end), cg::minY(end)},
                          kRangeCornerRadius);
    endPath.close();
    startDateBackgroundPath_ = beginPath;
    endDateBackgroundPath_ = endPath;
    const fnd::Rect moreRect(width - kMoreWidth, 0, kMoreWidth, h);
    moreBackgroundPath_ =
        showMore_ ? cg::Path::roundedRect(moreRect, kRangeCornerRadius) : cg::Path();

    // A focused part is the tint with the theme's focused-text colour on it; the others are the
    // opaque band with the text colour that reads on it.
    const cg::Color tint = rangeViewTint();
    const cg::Color focusedText = UIColorOrvane::dateRangeFocusedTextColor();
    const cg::Color fill = UIColorOrvane::dateRangeBandColor();
    const cg::Color bandText = UIColorOrvane::dateRangeTextColor();
    cg::ImageContextScope scope(imageSize, false, 0);
    // Without a drawing context the old image stays, but the new paths and picker frames still
    // take effect.
    if (scope) {
        auto& context = scope.context();
        context.setFillColor(startDateFocused_ ? tint : fill);
        context.fill(beginPath);
        context.setFillColor(endDateFocused_ ? tint : fill);
        context.fill(endPath);

        fnd::ParagraphStyle aligned;
        aligned.alignment = rtl ? fnd::TextAlignment::Right : fnd::TextAlignment::Left;
        // The width leaves out the arrow, and right-to-left text gets one more inset because it is
        // aligned against the arrow's side. A part 173.5 wide with a depth of 13 leaves 148.5, or
        // 136.5 in right to left.
        const fnd::Rect beginCaption(
            cg::minX(begin) + kRangeCaptionInset, 5,
            begin.width() - kRangeCaptionInset - m - (rtl ? kRangeCaptionInset : 0), 14);
        // Starts beyond the notch as well as the inset: 162 + 12 + 13 = 187 with the numbers
        // above.
        const fnd::Rect endCaption(cg::minX(end) + kRangeCaptionInset + m, 5,
                                   end.width() - 2 * kRangeCaptionInset - m, 14);
        const auto draw = [&](const std::string& text, const fnd::Rect& rect, const fnd::Font& font,
                              bool focused) {
            fnd::TextAttributes attributes;
            attributes.font = font;
            attributes.foregroundColor = (focused ? focusedText : bandText).rgba();
            attributes.paragraphStyle = aligned;
            context.drawText(text, rect, attributes, 1);
        };
        const fnd::Font captionFont = fnd::Font::boldSystemFontOfSize(11);
        draw(rangeViewText("BeginPeriodTitle"), beginCaption, captionFont, startDateFocused_);
        draw(rangeViewText("EndPeriodTitle"), endCaption, captionFont, endDateFocused_);
        const fnd::Rect beginDate(beginCaption.origin.x, 19, beginCaption.width(), 18);
        const fnd::Rect endDate(endCaption.origin.x, 19, endCaption.width(), 18);
        fnd::Font font = OVStringFitting::getFontToFitInRect(
            startDateTitle_, beginDate, fnd::Font::boldSystemFontOfSize(15), 9, true);
        // The font fitted to the start title is the starting point for the end title, and both
        // dates are then drawn with the result, so they match in size.
        font = OVStringFitting::getFontToFitInRect(endDateTitle_, endDate, font, 9, true);
        dateFont_ = font;
        draw(startDateTitle_, beginDate, font, startDateFocused_);
        draw(endDateTitle_, endDate, font, endDateFocused_);

        if (showMore_) {
            context.setFillColor(moreFocused_ ? tint : fill);
            context.fill(moreBackgroundPath_);
            fnd::ParagraphStyle centred;
            centred.alignment = fnd::TextAlignment::Center;
            fnd::TextAttributes dots;
            dots.font = fnd::Font::boldSystemFontOfSize(20);
            dots.foregroundColor = (moreFocused_ ? focusedText : bandText).rgba();
            dots.paragraphStyle = centred;
            context.drawText("...", fnd::Rect(width - kMoreWidth, 3, kMoreWidth, h), dots, 1);
        }
        imageView->setImage(scope.image());
    }
    fnd::Rect pickerFrame = datePicker_->frame();
    // The image is as wide as the control with or without the dots, so the pickers span the full
    // width at x = 0. Their y and height carry over from the date picker's frame.
    pickerFrame.size.width = imageSize.width;
    pickerFrame.origin.x = (width - imageSize.width) / 2;
    datePicker_->setFrame(pickerFrame);
    if (morePickerView_) {
        morePickerView_->setFrame(pickerFrame);
    }
    setNeedsDisplay();
}

void DateRangeView::layoutSubviews() {
    ui::Control::layoutSubviews();
    // The parts below the bar are named after it ("<bar>.picker", "<bar>.periods"), once the
    // screen has named the bar.
    namePartsAfter(*this, {{datePicker_.get(), ".picker"}, {morePickerView_.get(), ".periods"}});
    // Done on the first pass only: later bounds may include an open picker, and using them would
    // push it further down.
    if (!laidOut_) {
        laidOut_ = true;
        fnd::Rect pickerFrame = datePicker_->frame();
        pickerFrame.origin.y = bounds().height();
        datePicker_->setFrame(pickerFrame);
    }
    // The drawing follows every change of state when it happens; a layout
    // pass redraws only for a new size, since a new picture in the image
    // view asks for another pass.
    if (!drawnSize_ || *drawnSize_ != bounds().size) {
        updatePaths();
        // Follows updatePaths, which has just given the list its new frame.
        if (morePickerView_) {
            morePickerView_->updatePickerWidth();
        }
    }
}

void DateRangeView::applyTheme() {
    setBackgroundColor(std::nullopt);
    bottomLine_->setBackgroundColor(rangeViewTint());
    // The colours are drawn into the image, so a new theme shows only after a redraw.
    reloadData();
    datePicker_->setTextColor(rangeViewTint());
    datePicker_->updateComponents();
}

}  // namespace orv
