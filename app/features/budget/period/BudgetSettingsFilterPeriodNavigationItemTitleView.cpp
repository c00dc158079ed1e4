/*
 * Drives a navigation bar title button that drops down a list for choosing a budget period. A tap
 * saves the bar's buttons, refreshes the list and background snapshot, and slides the table into
 * the content view; closing reverses this. Edits go to period_ and set changed_, and doneClicked
 * uses that flag to decide whether to save the period and report it through pickerAction_. Whether
 * the list is open is read from the visibility of overlapView_, not from a separate flag. The
 * content view and navigation item must be attached for the list and the button swap to appear.
 */
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"

#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Periodicity.h"
#include "app/features/budget/period/BudgetPeriodRows.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

cg::Color themeTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

void BudgetSettingsFilterPeriodNavigationItemTitleView::didInit() {
    ui::Button::didInit();
    initializeBudgetSettingsFilterPeriodNavigationItemTitleView();
}

BudgetSettingsFilterPeriodNavigationItemTitleView::
    ~BudgetSettingsFilterPeriodNavigationItemTitleView() {
    if (changeLanguageObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(changeLanguageObserver_);
    }
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::
    initializeBudgetSettingsFilterPeriodNavigationItemTitleView() {
    if (auto label = titleLabel()) {
        label->setLineBreakMode(fnd::LineBreakMode::TruncatingTail);
    }
    setTitleColor(themeTint(), ui::ControlStates::Normal);
    // The closures below are held by objects this view owns or by the notification centre. A
    // strong capture would keep the view alive and its destructor, which removes the observer,
    // would not run.
    std::weak_ptr<BudgetSettingsFilterPeriodNavigationItemTitleView> weak =
        self<BudgetSettingsFilterPeriodNavigationItemTitleView>();
    cancelButtonItem_ = ui::BarButtonItem::itemWithTitle(localizedText("DoneButtonTitle"),
                                                         ui::BarButtonItemStyle::Done);
    cancelButtonItem_->setAccessibilityIdentifier("budgetPeriodTitle.done");
    cancelButtonItem_->setAction([weak](ui::BarButtonItem&) {
        if (auto view = weak.lock()) {
            view->doneClicked();
        }
    });
    // A blank that keeps the title centred while the list shows: nothing to tap.
    fakeButtonItem_ =
        ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    fakeButtonItem_->setEnabled(false);

    const fnd::Rect b = bounds();
    arrowView_ = ui::create<ui::ImageView>(
        fnd::Rect(b.size.width - kArrowWidth, 0, kArrowWidth, b.size.height));
    // The flexible left margin pins the arrow to the right edge when sizeToFit changes the
    // button's width with the title.
    arrowView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                    ui::Autoresizing::FlexibleHeight);
    arrowView_->setContentMode(ui::ContentMode::Center);
    if (auto arrow = cg::Image::imageNamed("arrow-down")) {
        // Template rendering makes the image take the tint colour, so applyTheme can recolour it
        // without loading it again.
        arrowView_->setImage(arrow->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    arrowView_->setTintColor(themeTint());
    addSubview(arrowView_);
    cg::EdgeInsets insets = titleEdgeInsets();
    // Reserves the arrow's strip so that a long title is truncated before it instead of running
    // underneath.
    insets.right = kArrowWidth;
    setTitleEdgeInsets(insets);

    // Has to be filled before the setTableViewHidden call below, which derives the table's height
    // from the number of titles.
    periodicityTypes_ = BudgetPeriodRows::periodicityTitles();

    overlapView_ = ui::create<ui::View>(b);
    overlapView_->setClipsToBounds(true);
    overlapView_->setHidden(true);
    overlapView_->setAccessibilityIdentifier("budgetPeriodTitle.overlap");
    overlapContentView_ = ui::create<ui::ImageView>(b);
    overlapContentView_->setUserInteractionEnabled(true);
    overlapContentView_->setAccessibilityIdentifier("budgetPeriodTitle.snapshot");
    auto tap = ui::create<ui::TapGestureRecognizer>();
    tap->addAction([weak](ui::GestureRecognizer& recognizer) {
        auto view = weak.lock();
        if (view && recognizer.state() == ui::GestureRecognizerState::Ended) {
            view->overlapViewClicked();
        }
    });
    overlapContentView_->addGestureRecognizer(tap);
    overlapView_->addSubview(overlapContentView_);

    tableView_ = ui::create<CustomTableView>(b, ui::TableViewStyle::Plain);
    BudgetPeriodRows::registerCells(*tableView_);
    tableView_->setBounces(false);
    tableView_->setDataSource(weak);
    tableView_->setDelegate(weak);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setBackgroundView(nullptr);
    tableView_->setRowHeight(kClosedRowHeight);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto header = ui::create<ui::View>(fnd::Rect(0, 0, 320, 10));
    header->setBackgroundColor(cg::Color::clear());
    tableView_->setTableHeaderView(header);
    tableView_->setAccessibilityIdentifier("budgetPeriodTitle.table");

    // Puts the view in its closed state: table above the top edge, arrow unturned, title from the
    // period. It comes after the arrow, overlap and table are created because it uses all three.
    setTableViewHidden(true, false);
    addAction(ui::ControlEvent::TouchUpInside, [weak] {
        if (auto view = weak.lock()) {
            view->titleButtonClicked();
        }
    });
    changeLanguageObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        InterfaceLanguage::kChangeLanguageNotification, nullptr, &fnd::OperationQueue::mainQueue(),
        [weak](const fnd::Notification&) {
            if (auto view = weak.lock()) {
                // The titles are fetched again before the reload, since the row count, the texts
                // and the types of the rows all come from this list.
                view->periodicityTypes_ = BudgetPeriodRows::periodicityTitles();
                view->tableView_->reloadData();
            }
        });
}

// MARK: - attaching and titles

void BudgetSettingsFilterPeriodNavigationItemTitleView::setContentView(
    const std::shared_ptr<ui::View>& contentView) {
    tableView_->removeFromSuperview();
    contentView_ = contentView;
    if (!contentView) {
        return;
    }
    tableView_->setFrame(contentView->bounds());
    overlapView_->setFrame(contentView->bounds());
    overlapContentView_->setFrame(overlapView_->bounds());
    contentView->addSubview(overlapView_);
    // Added after the snapshot view, so the table lies on top of it and taps that miss the table
    // reach the snapshot's recognizer.
    overlapView_->addSubview(tableView_);
    tableView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight |
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
        ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    // Reapplies the current state, open or closed, so that the table's frame and the title fit the
    // new content view.
    setTableViewHidden(overlapView_->isHidden(), false);
}

std::string BudgetSettingsFilterPeriodNavigationItemTitleView::periodicityName() const {
    const int64_t type = period_.periodicityType();
    // Type 7 is shown under the name of type 4; other types use their own name.
    return Periodicity::convertPeriodicityTypeToString(type == 7 ? 4 : type);
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::setPeriod(const BudgetPeriod& period) {
    // Both copies are taken before period_ is assigned, because setPeriodicityType passes period_
    // itself as the argument.
    BudgetPeriod source = period;
    BudgetPeriod copy = period;
    copy.setPeriodicityType(period.periodicityType());
    copy.setStartDate(period.startDate());
    copy.setEndDate(source.endDate());
    period_ = copy;
    // While the list is open the button names the periodicity; once it is closed it shows the
    // title of the period.
    setTitle(isOpened() ? periodicityName() : period_.title().value_or(""));
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::setTitle(const std::string& title) {
    ui::Button::setTitle(title, ui::ControlStates::Normal);
    // Sizes the button through sizeThatFits, so the extra width is included before the bar lays
    // out the title view.
    sizeToFit();
    // The bar lays the title out again only for a new title view.
    if (auto item = navigationItem_.lock()) {
        item->setTitleView(nullptr);
        item->setTitleView(self<ui::View>());
    }
}

fnd::Size BudgetSettingsFilterPeriodNavigationItemTitleView::sizeThatFits(
    const fnd::Size& size) const {
    fnd::Size fitting = ui::Button::sizeThatFits(size);
    // Widens the button beyond its text: a fitting width of 100 becomes 124.
    fitting.width += 24;
    return fitting;
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::setEnabled(bool enabled) {
    ui::Button::setEnabled(enabled);
    const double alpha = enabled ? 1.0 : 0.2;
    // The arrow is a subview of its own, so it is faded together with the label to keep the two
    // alike.
    arrowView_->setAlpha(alpha);
    if (auto label = titleLabel()) {
        label->setAlpha(alpha);
    }
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::layoutSubviews() {
    ui::Button::layoutSubviews();
    // The cells add their own separators in BudgetPeriodRows, so the table's lines are kept off.
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
}

bool BudgetSettingsFilterPeriodNavigationItemTitleView::isOpened() const {
    // Stays true during the closing animation, because the overlap is hidden in the completion
    // step. The null test covers calls made before the overlap exists.
    return overlapView_ && !overlapView_->isHidden();
}

// MARK: - opening and closing

void BudgetSettingsFilterPeriodNavigationItemTitleView::titleButtonClicked() {
    // A second tap on the title acts like the Done button, so pending edits are saved.
    if (isOpened()) {
        doneClicked();
        return;
    }
    auto content = contentView();
    if (content) {
        content->endEditing(true);
    }
    if (auto item = navigationItem_.lock()) {
        // The bar's own buttons must be remembered before setTableViewHidden puts the list's
        // buttons in their place; closing restores them from here.
        leftButtonItem_ = item->leftBarButtonItem();
        rightButtonItem_ = item->rightBarButtonItem();
    }
    // The list opens with the picker collapsed. The flag is reset before the reload so that the
    // row count matches: 6 titles give 7 rows.
    isPickerOpened_ = false;
    tableView_->reloadData();
    if (content) {
        overlapView_->setFrame(content->bounds());
    }
    // The frames are set before the snapshot is drawn, since imageForOverlap takes its size and
    // position from them.
    overlapContentView_->setFrame(overlapView_->bounds());
    overlapContentView_->setImage(imageForOverlap());
    // Starts a new editing session: closing with Done saves nothing unless a type or date is
    // changed from here on.
    changed_ = false;
    setTableViewHidden(false, true);
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::setTableViewHidden(bool hidden,
                                                                           bool animated) {
    auto item = navigationItem_.lock();
    // False until an opening has stored at least one button. The closing calls made during set-up
    // therefore leave the bar's buttons alone.
    const bool saved = leftButtonItem_ || rightButtonItem_;
    const fnd::Rect content = contentView() ? contentView()->bounds() : bounds();
    const double rows =
        static_cast<double>(BudgetPeriodRows::rowCount(periodicityTypes_.size(), isPickerOpened_));
    std::weak_ptr<BudgetSettingsFilterPeriodNavigationItemTitleView> weak =
        self<BudgetSettingsFilterPeriodNavigationItemTitleView>();
    if (!hidden) {
        if (item && saved) {
            item->setLeftBarButtonItem(fakeButtonItem_, animated);
            item->setRightBarButtonItem(cancelButtonItem_, false);
        }
        overlapView_->setHidden(false);
        // The overlap is already visible, so this title agrees with what setPeriod would choose
        // while the list is open.
        setTitle(periodicityName());
        const auto open = [weak, content, rows] {
            auto view = weak.lock();
            if (!view) {
                return;
            }
            view->overlapContentView_->setAlpha(1);
            // The table slides down to the height of its rows; after an animated opening its frame
            // becomes that of the whole overlap.
            view->tableView_->setFrame(
                fnd::Rect(content.origin.x, 0, content.size.width, kOpenRowHeight * rows));
            view->arrowView_->setTransform(cg::AffineTransform::makeRotation(M_PI));
        };
        const auto opened = [weak](bool) {
            auto view = weak.lock();
            if (!view) {
                return;
            }
            if (auto navigation = view->navigationItem_.lock()) {
                navigation->setRightBarButtonItem(nullptr);
            }
            view->tableView_->setFrame(view->overlapView_->bounds());
        };
        if (animated) {
            ui::View::animateWithDuration(kTransitionDuration, 0, ui::AnimationOption::CurveEaseOut,
                                          open, opened);
        } else {
            open();
        }
        return;
    }
    if (item && saved) {
        item->setLeftBarButtonItem(leftButtonItem_, false);
        item->setRightBarButtonItem(rightButtonItem_, animated);
    }
    setTitle(period_.title().value_or(""));
    const auto close = [weak, content, rows] {
        auto view = weak.lock();
        if (!view) {
            return;
        }
        view->overlapContentView_->setAlpha(0);
        // Parks the table just above the overlap: its top is at minus its own height, so its
        // bottom edge is at 0 and the overlap's clipping hides it.
        view->tableView_->setFrame(fnd::Rect(content.origin.x, -kClosedRowHeight * rows,
                                             content.size.width, kClosedRowHeight * rows));
        view->arrowView_->setTransform(cg::AffineTransform::identity());
    };
    const auto closed = [weak](bool) {
        auto view = weak.lock();
        if (!view) {
            return;
        }
        // Hidden after the animation, not before it, or the slide would not be seen.
        view->overlapView_->setHidden(true);
        if (view->closeAction_) {
            // Runs a copy, so an action that replaces closeAction_ does not destroy the function
            // while it is executing. This step also runs for closings without animation, such as
            // attaching a content view while the list is closed.
            auto action = view->closeAction_;
            action();
        }
    };
    if (animated) {
        ui::View::animateWithDuration(kTransitionDuration, 0, ui::AnimationOption::CurveEaseOut,
                                      close, closed);
    } else {
        close();
        closed(true);
    }
}

cg::ImagePtr BudgetSettingsFilterPeriodNavigationItemTitleView::imageForOverlap() const {
    const fnd::Size size = overlapContentView_->bounds().size;
    auto screen = ui::Screen::mainScreen();
    // A scale of 0 leaves the choice to the platform, which uses the device's own scale. When no
    // context can be made the result is null and the overlap has no image.
    cg::ImageContextScope scope(size, false, screen ? screen->scale() : 0);
    if (!scope) {
        return nullptr;
    }
    fnd::Point origin = overlapView_->frame().origin;
    auto application = ui::Application::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    if (window && overlapView_->superview()) {
        // The origin is needed in window coordinates, because the background image is drawn at the
        // size of the whole screen.
        origin = overlapView_->superview()->convertPointToView(overlapView_->frame().origin,
                                                               window.get());
    }
    if (auto background = UIImageOrvane::viewControllerBackgroundImage()) {
        const fnd::Size screenSize = screen ? screen->bounds().size : size;
        // Shifts the picture so that the part behind the overlap lands in the context. With the
        // overlap at (0, 64) the image is drawn from (0, -64), and the snapshot lines up with a
        // background that starts at the window's top left.
        background->drawInRect(
            fnd::Rect(-origin.x, -origin.y, screenSize.width, screenSize.height));
    }
    return scope.image();
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::doneClicked() {
    // The period is saved before pickerAction_ runs, so the action can already rely on the stored
    // settings. Without changes the list just closes.
    if (changed_) {
        period_.saveToSettings();
        pickValue(period_);
    }
    setTableViewHidden(true, true);
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::overlapViewClicked() {
    // Unlike doneClicked, a tap beside the list neither saves the settings nor runs pickerAction_.
    setTableViewHidden(true, true);
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::pickValue(const BudgetPeriod& value) {
    pickedValue_ = value;
    if (pickerAction_) {
        // The copy keeps the function alive if the action sets a new pickerAction_ while it runs.
        auto action = pickerAction_;
        action(value);
    }
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::setPeriodicityType(int64_t type) {
    changed_ = true;
    // The period is reconfigured first and then passed through setPeriod, which refreshes the
    // button's title. Saving waits for doneClicked.
    period_.configurePeriodForType(static_cast<int32_t>(type));
    setPeriod(period_);
}

std::optional<ui::IndexPath>
BudgetSettingsFilterPeriodNavigationItemTitleView::indexPathForPeriodicityType(int64_t type) const {
    return BudgetPeriodRows::indexPathForPeriodicityType(periodicityTypes_, type, isPickerOpened_);
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::applyTheme() {
    const cg::Color tint = themeTint();
    setTintColor(tint);
    setTitleColor(tint, ui::ControlStates::Normal);
    arrowView_->setTintColor(tint);
    // The snapshot and the cells hold the look they were made with, so both are renewed when the
    // theme changes.
    overlapContentView_->setImage(imageForOverlap());
    tableView_->reloadData();
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::toggleDatePicker() {
    // Type 1 has no date picker; the range button in row 0 is disabled for the same type.
    if (period_.periodicityType() == 1) {
        return;
    }
    const ui::IndexPath pickerRow = ui::IndexPath::forRow(1, 0);
    tableView_->performBatchUpdates([&] {
        if (isPickerOpened_) {
            tableView_->deleteRowsAtIndexPaths({pickerRow}, ui::TableViewRowAnimation::Fade);
        } else {
            tableView_->insertRowsAtIndexPaths({pickerRow}, ui::TableViewRowAnimation::Fade);
        }
        // Flipped inside the batch, so the row count the table asks for afterwards agrees with the
        // insertion or deletion. With 6 titles, opening goes from 7 rows to 8.
        isPickerOpened_ = !isPickerOpened_;
    });
    tableView_->setScrollEnabled(!isPickerOpened_);
}

// MARK: - table

int64_t BudgetSettingsFilterPeriodNavigationItemTitleView::tableViewNumberOfRowsInSection(
    ui::TableView& table, int64_t) {
    // Answers just for the view's own table; another table gets no rows.
    if (&table != tableView_.get()) {
        return 0;
    }
    return BudgetPeriodRows::rowCount(periodicityTypes_.size(), isPickerOpened_);
}

std::optional<double>
BudgetSettingsFilterPeriodNavigationItemTitleView::tableViewHeightForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    if (&table != tableView_.get()) {
        return 40;
    }
    return BudgetPeriodRows::heightForRow(path.row, isPickerOpened_);
}

ui::TableViewCellPtr
BudgetSettingsFilterPeriodNavigationItemTitleView::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    std::weak_ptr<BudgetSettingsFilterPeriodNavigationItemTitleView> weak =
        self<BudgetSettingsFilterPeriodNavigationItemTitleView>();
    BudgetPeriodRows::Actions actions;
    actions.toggleDatePicker = [weak] {
        if (auto view = weak.lock()) {
            view->toggleDatePicker();
        }
    };
    actions.pickStartDate = [weak](fnd::Date start) {
        auto view = weak.lock();
        if (!view) {
            return;
        }
        view->changed_ = true;
        view->period_.setStartDate(start);
        view->tableView_->performBatchUpdates([&] {
            // Reloads just the range button, whose title depends on the start date. The picker row
            // is left alone, so the wheel is not rebuilt while it is in use.
            view->tableView_->reloadRowsAtIndexPaths({ui::IndexPath::forRow(0, 0)},
                                                     ui::TableViewRowAnimation::Fade);
        });
    };
    // The final argument keeps the separator under the last row.
    return BudgetPeriodRows::cellForRow(table, path.row, isPickerOpened_, period_,
                                        periodicityTypes_, actions, true);
}

void BudgetSettingsFilterPeriodNavigationItemTitleView::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    const auto type = BudgetPeriodRows::typeForRow(periodicityTypes_, path.row, isPickerOpened_);
    // The button and picker rows have no type, so a tap on them leaves the list open.
    if (!type) {
        return;
    }
    // Looked up before the type changes; afterwards the row that has to lose its check mark could
    // no longer be found.
    const auto current = indexPathForPeriodicityType(period_.periodicityType());
    // Choosing the current type again does not set changed_, so the list closes without saving
    // unless a date was picked earlier.
    if (*type != period_.periodicityType()) {
        setPeriodicityType(*type);
    }
    std::vector<ui::IndexPath> reload = {ui::IndexPath::forRow(0, 0), path};
    // Avoids listing the same row twice. With the picker closed, moving from row 2 to row 4
    // reloads rows 0, 4 and 2; tapping row 2 again reloads 0 and 2.
    if (current && *current != path) {
        reload.push_back(*current);
    }
    table.reloadRowsAtIndexPaths(reload, ui::TableViewRowAnimation::None);
    // Runs after the reload, so the check mark has already moved when the list slides away.
    doneClicked();
}

}  // namespace orv
