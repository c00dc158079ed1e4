/*
 * Runs a drop-down list from a title button. The views are built once in didInit, and the later
 * calls rely on them being there. Opening and closing both pass through
 * setTransactionTypeTableViewHidden, which alone changes listHidden_ and moves the list, the
 * backdrop, the arrow and the bar's buttons together. It works out the height from the model's
 * rows on each call, so a list that grew or shrank gets its new frame there. A picked row goes to
 * the model, which answers through the viewModelUIDelegate methods with a new title, a reload or a
 * request to hide or show.
 */
#include "app/kit/ledger/editing/TypeSelectorTitleView.h"

#include <cmath>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// The class is registered and cells are dequeued under this one name; the two uses have to match.
constexpr const char* kCellIdentifier = "Cell";
constexpr double kHalfTurn = 3.14159265358979323846;
constexpr double kSpringDuration = 0.25;
constexpr double kAccessorySide = 22;
constexpr double kSeparatorInset = 15;

}  // namespace

TypeSelectorTitleView::TypeSelectorTitleView(const fnd::Rect& frame) : ui::Button(frame) {}

TypeSelectorTitleView::~TypeSelectorTitleView() {
    // The backdrop and the list live in the screen's view: they go with the title.
    if (overlapView_) {
        overlapView_->removeFromSuperview();
    }
}

void TypeSelectorTitleView::didInit() {
    // The set-up needs a shared_ptr to the view itself, which does not exist yet while the
    // constructor runs, so it is done here, after the base class has finished its own.
    ui::Button::didInit();
    initializeTypeSelectorTitleView();
}

cg::Color TypeSelectorTitleView::tint() const {
    // Black stands in when the theme gives no tint colour, so callers get a usable colour either
    // way.
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

void TypeSelectorTitleView::initializeTypeSelectorTitleView() {
    titleLabel()->setLineBreakMode(fnd::LineBreakMode::TruncatingTail);
    setTintColor(tint());
    // The view owns the button items and the backdrop that hold the closures below. A strong
    // pointer in them would form a cycle and the view would never be destroyed.
    std::weak_ptr<TypeSelectorTitleView> weakSelf = self<TypeSelectorTitleView>();

    cancelButtonItem_ = ui::BarButtonItem::itemWithTitle(
        LocalizationServiceFacade::localizedStringForKey("DoneButtonTitle"),
        ui::BarButtonItemStyle::Done);
    cancelButtonItem_->setAction([weakSelf](ui::BarButtonItem&) {
        if (auto view = weakSelf.lock()) {
            view->setTransactionTypeTableViewHidden(true, true);
        }
    });
    cancelButtonItem_->setAccessibilityIdentifier("typeSelector.done");
    // A blank that keeps the title centred while the list shows: nothing to tap.
    fakeButtonItem_ =
        ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    fakeButtonItem_->setEnabled(false);

    // The arrow takes the last 22 points of the button: at a width of 100 it starts at 78. The
    // flexible left margin keeps it at the right edge when sizeToFit changes the width.
    arrowView_ = ui::create<ui::ImageView>(
        fnd::Rect(bounds().width() - kArrowWidth, 0, kArrowWidth, bounds().height()));
    arrowView_->setContentMode(ui::ContentMode::Center);
    arrowView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                    ui::Autoresizing::FlexibleHeight);
    if (auto arrow = cg::Image::imageNamed("arrow-down")) {
        // As a template the picture is drawn in the view's tint colour, so applyTheme only has to
        // set a new tint.
        arrowView_->setImage(arrow->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    arrowView_->setTintColor(tint());
    addSubview(arrowView_);
    setTitleEdgeInsets(cg::EdgeInsets{0, 0, 0, kArrowWidth});

    overlapView_ = ui::create<ui::View>(bounds());
    // A closed list stands just above the top edge of this view. Clipping keeps the rows out of
    // sight there and during the slide, instead of drawing them over the bar.
    overlapView_->setClipsToBounds(true);
    overlapView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    overlapContentView_ = ui::create<ui::ImageView>(bounds());
    overlapContentView_->setUserInteractionEnabled(true);
    overlapContentView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                             ui::Autoresizing::FlexibleHeight);
    overlapContentView_->setAccessibilityIdentifier("typeSelector.backdrop");
    auto tap = ui::create<ui::TapGestureRecognizer>();
    tap->addAction([weakSelf](ui::GestureRecognizer& recognizer) {
        auto view = weakSelf.lock();
        if (view && recognizer.state() == ui::GestureRecognizerState::Ended) {
            view->overlapViewClicked();
        }
    });
    overlapContentView_->addGestureRecognizer(tap);
    overlapView_->addSubview(overlapContentView_);

    // The height stays zero until there are rows to count, and the list joins the backdrop's view
    // only in setContentView.
    tableView_ =
        ui::create<ui::TableView>(fnd::Rect(0, 0, bounds().width(), 0), ui::TableViewStyle::Plain);
    tableView_->setRowHeight(kRowHeight);
    tableView_->registerCellClass<BaseTableCell>(kCellIdentifier);
    tableView_->setBounces(false);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setAccessibilityIdentifier("typeSelector.list");
    auto owner = self<TypeSelectorTitleView>();
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(owner));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(owner));
    // Puts everything in the closed state at once. It touches the arrow, the list and both
    // backdrop views, so it has to come after all of them are created.
    setTransactionTypeTableViewHidden(true, false);

    addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto view = weakSelf.lock()) {
            view->titleButtonClicked();
        }
    });
}

void TypeSelectorTitleView::setViewModel(std::shared_ptr<TypeSelectorViewModelProtocol> viewModel) {
    // The model is stored before it is told, because it may answer at once with a title, and
    // setSelectedItemTitle then asks viewModel_ whether other items can be picked.
    viewModel_ = std::move(viewModel);
    if (viewModel_) {
        viewModel_->viewInitialized();
    }
}

double TypeSelectorTitleView::listHeight() const {
    // The list has one section. Four rows give 4 * 50 = 200 points; without a model the height is
    // 0.
    const int64_t rows = viewModel_ ? viewModel_->numberOfRowsInSection(0) : 0;
    return kRowHeight * static_cast<double>(rows);
}

void TypeSelectorTitleView::setContentView(const std::shared_ptr<ui::View>& view) {
    // Kept weakly, and set first because setTransactionTypeTableViewHidden below takes the list's
    // width from it.
    contentView_ = view;
    if (!view) {
        return;
    }
    tableView_->setFrame(fnd::Rect(0, 0, view->bounds().width(), listHeight()));
    overlapView_->setFrame(view->bounds());
    overlapContentView_->setFrame(overlapView_->bounds());
    // Applies the present state again without animation: a closed list moves from the y of 0 set
    // above to minus its height, an open one stays at 0.
    setTransactionTypeTableViewHidden(listHidden_, false);
    view->addSubview(overlapView_);
    // Added after the backdrop picture, so the rows lie over it.
    overlapView_->addSubview(tableView_);
}

void TypeSelectorTitleView::setEnabled(bool enabled) {
    ui::Button::setEnabled(enabled);
    const double alpha = enabled ? 1.0 : kDisabledAlpha;
    arrowView_->setAlpha(alpha);
    titleLabel()->setAlpha(alpha);
}

void TypeSelectorTitleView::sizeToFit() {
    // Only the size changes, the origin stays. A fitting width of 80 gives a frame of 104.
    const fnd::Size fitting = sizeThatFits(bounds().size);
    const fnd::Rect frame = this->frame();
    setFrame(
        fnd::Rect(frame.origin.x, frame.origin.y, fitting.width + kExtraWidth, fitting.height));
}

void TypeSelectorTitleView::applyTheme() {
    const cg::Color colour = tint();
    setTintColor(colour);
    setTitleColor(colour, ui::ControlStates::Normal);
    arrowView_->setTintColor(colour);
    // Cells take their colours when they are built, so the rows have to be built again to show the
    // new tint.
    tableView_->reloadData();
}

void TypeSelectorTitleView::setSelectedItemTitle(const std::string& title) {
    // Without a model, or with one that offers no other item, the title turns into a plain label:
    // no touches, no arrow and no room kept for it.
    const bool can = viewModel_ && viewModel_->canSelectOtherItem();
    setUserInteractionEnabled(can);
    arrowView_->setHidden(!can);
    setTitleEdgeInsets(cg::EdgeInsets{0, 0, 0, can ? kArrowWidth : 0});
    setTitle(title, ui::ControlStates::Normal);
    setTitleColor(tint(), ui::ControlStates::Normal);
    // Comes last because it measures the button with the new title and inset.
    sizeToFit();
}

void TypeSelectorTitleView::titleButtonClicked() {
    auto content = contentView();
    if (content) {
        // Ends editing in the content first, so that a keyboard does not stay up over the list.
        content->endEditing(true);
    }
    // The bar's own buttons are saved only on opening and before the call at the end swaps them.
    // Saving while the list is open would store the blank and the done button as if they were the
    // screen's. Without a navigation item savedButtons_ stays false and the bar is left alone.
    if (listHidden_) {
        if (auto item = navigationItem()) {
            leftButtonItem_ = item->leftBarButtonItem();
            rightButtonItem_ = item->rightBarButtonItem();
            savedButtons_ = true;
        }
        tableView_->reloadData();
        overlapContentView_->setImage(imageForOverlap());
        if (content) {
            overlapView_->setFrame(content->bounds());
        }
        overlapContentView_->setFrame(overlapView_->bounds());
    } else if (viewModel_) {
        // Told before the list slides away, since the model may change its rows in answer. If
        // seven rows collapse to four here, the closing frame is worked out for 200 points, not
        // 350.
        viewModel_->itemsListHidden();
    }
    setTransactionTypeTableViewHidden(!listHidden_, true);
}

void TypeSelectorTitleView::overlapViewClicked() {
    // Closes directly, without calling itemsListHidden on the model; the done button does the
    // same.
    setTransactionTypeTableViewHidden(true, true);
}

void TypeSelectorTitleView::setTransactionTypeTableViewHidden(bool hidden, bool animated) {
    listHidden_ = hidden;
    auto content = contentView();
    // Without a content view the list keeps the width it has.
    const double width = content ? content->bounds().width() : tableView_->frame().width();
    const double height = listHeight();
    // Closed, the list sits exactly its own height above the top edge: with four rows y is -200,
    // and opening brings it to 0.
    const fnd::Rect frame(0, hidden ? -height : 0, width, height);

    // Both are made visible in either direction, or the slide could not be seen; finish hides them
    // again after closing.
    overlapView_->setHidden(false);
    tableView_->setHidden(false);
    if (auto parent = overlapView_->superview()) {
        parent->bringSubviewToFront(overlapView_.get());
    }
    overlapView_->bringSubviewToFront(tableView_.get());

    // The flag tells "saved, but the bar had no button" from "nothing saved", which empty pointers
    // alone could not. It drops once the buttons are back, so a second hide does not overwrite
    // them with empty items. A repeated show just sets the same two buttons again.
    if (savedButtons_) {
        if (auto item = navigationItem()) {
            if (hidden) {
                item->setLeftBarButtonItem(leftButtonItem_, false);
                item->setRightBarButtonItem(rightButtonItem_, animated);
                savedButtons_ = false;
                leftButtonItem_.reset();
                rightButtonItem_.reset();
            } else {
                item->setLeftBarButtonItem(fakeButtonItem_, animated);
                item->setRightBarButtonItem(cancelButtonItem_, false);
            }
        }
    }

    // The closures hold the views themselves rather than this, because the animation may end after
    // the title view is gone.
    auto overlapContent = overlapContentView_;
    auto table = tableView_;
    auto arrow = arrowView_;
    auto changes = [overlapContent, table, arrow, frame, hidden] {
        overlapContent->setAlpha(hidden ? 0 : 1);
        table->setFrame(frame);
        // Half a turn makes the down arrow point up while the list is open.
        arrow->setTransform(hidden ? cg::AffineTransform::identity()
                                   : cg::AffineTransform::makeRotation(kHalfTurn));
    };
    auto overlap = overlapView_;
    auto finish = [overlap, table, hidden](bool) {
        if (hidden) {
            overlap->setHidden(true);
            table->setHidden(true);
        }
    };
    // Runs the same two closures at once, so both ways end in the same state.
    if (!animated) {
        changes();
        finish(true);
        return;
    }
    // A damping ratio of 1.0 brings the list to rest without swinging past its end position.
    ui::View::animateWithDuration(kSpringDuration, 0, 1.0, 0, 0, changes, finish);
}

cg::ImagePtr TypeSelectorTitleView::imageForOverlap() const {
    const fnd::Size size = overlapView_->bounds().size;
    // There is nothing to draw for an empty backdrop; the image view then gets no picture.
    if (size.width <= 0 || size.height <= 0) {
        return nullptr;
    }
    if (ui::Environment::current().isPad()) {
        return UIImageExtensions::imageWithColor(UIColorOrvane::popoverColor(), size);
    }
    auto background = UIImageOrvane::viewControllerBackgroundImage();
    if (!background) {
        return nullptr;
    }
    // Drawn at the screen's scale, so the backdrop is as sharp as the background it continues.
    auto context = cg::Context::createBitmap(size, ui::Environment::current().screenScale, false);
    if (!context) {
        return nullptr;
    }
    // The picture covers the screen; the backdrop shows the region of it where it stands.
    const fnd::Point origin =
        overlapView_->convertRectToView(overlapView_->bounds(), nullptr).origin;
    const fnd::Size screen = ui::Environment::current().screenSize;
    // Shifting by the negative origin lines the two pictures up. For a backdrop at (0, 100) on a
    // 375 by 800 screen the picture is drawn at (0, -100, 375, 800), so its part from y = 100 down
    // fills the bitmap.
    context->drawImageInRect(*background,
                             fnd::Rect(-origin.x, -origin.y, screen.width, screen.height));
    return context->makeImage();
}

// MARK: the list

int64_t TypeSelectorTitleView::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                              int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

ui::TableViewCellPtr TypeSelectorTitleView::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<BaseTableCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier, path));
    // Without a model the cell is returned as it was dequeued.
    if (!cell || !viewModel_) {
        return cell;
    }
    // Cells are reused, so each property that depends on the row is set in both directions below.
    // A value set only when it applies would stay behind on a cell that later serves another row.
    const cg::Color colour = tint();
    cell->setBackgroundColor(cg::Color::clear());
    cell->setAccessibilityIdentifier("typeSelector." +
                                     std::to_string(viewModel_->itemTypeAtIndexPath(path)));
    cell->textLabel()->setText(viewModel_->itemAtIndexPath(path));
    if (viewModel_->hasAccessoryMarkForRowAtIndexPath(path)) {
        const std::optional<std::string> custom =
            viewModel_->customAccessoryImageNameForRowAtIndexPath(path);
        auto mark = cg::Image::imageNamed(custom ? *custom : std::string("checkMark-left"));
        // A custom picture is fitted into a square of 22 points, while the check mark keeps its
        // own size. If the check mark cannot be loaded, the accessory is an empty view of zero
        // size.
        auto accessory =
            ui::create<ui::ImageView>(custom ? fnd::Rect(0, 0, kAccessorySide, kAccessorySide)
                                             : fnd::Rect(0, 0, mark ? mark->size().width : 0,
                                                         mark ? mark->size().height : 0));
        accessory->setContentMode(ui::ContentMode::ScaleAspectFit);
        if (mark) {
            accessory->setImage(
                mark->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        }
        accessory->setTintColor(colour);
        cell->setAccessoryView(accessory);
    } else {
        cell->setAccessoryView(nullptr);
    }
    cell->imageView()->setImage(viewModel_->hasArrowDownForRowAtIndexPath(path)
                                    ? cg::Image::imageNamed("arrow-down")
                                    : nullptr);
    cell->showBadge(viewModel_->hasNewMarkForRowAtIndexPath(path),
                    LocalizationServiceFacade::localizedStringForKey("NewTitle"));
    // This sets the look only. A tap on a disabled row is still passed on by
    // tableViewDidSelectRowAtIndexPath, so the model has to turn it down.
    if (viewModel_->isItemEnabledRowAtIndexPath(path)) {
        cell->textLabel()->setTextColor(colour);
        cell->setUseCustomSelection(true);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    } else {
        cell->textLabel()->setTextColor(colour.colorWithAlphaComponent(0.5));
        cell->setUseCustomSelection(false);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    cell->setTintColor(colour);
    cell->setSeparatorInset(cg::EdgeInsets{0, kSeparatorInset, 0, kSeparatorInset});
    return cell;
}

std::optional<double> TypeSelectorTitleView::tableViewHeightForRowAtIndexPath(
    ui::TableView& /*table*/, const ui::IndexPath& /*path*/) {
    // The same constant as in listHeight, so the list's frame ends exactly at its last row.
    return kRowHeight;
}

void TypeSelectorTitleView::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // A second tap right after a pick would land on the list as it changes.
    table.setUserInteractionEnabled(false);
    // Weak, so the pending block does not keep the list alive for a closed screen.
    std::weak_ptr<ui::TableView> weakTable = tableView_;
    fnd::DispatchQueue::main().asyncAfter(kSelectionPause, [weakTable] {
        if (auto list = weakTable.lock()) {
            list->setUserInteractionEnabled(true);
        }
    });
    if (viewModel_) {
        // Comes last because the model may call back from inside this call, to set the title,
        // reload or hide the list.
        viewModel_->didSelectRowAtIndexPath(path);
    }
}

// MARK: what the model tells

void TypeSelectorTitleView::viewModelUIDelegateNeedsReloadTableView() {
    // Reloading leaves the list's frame alone. When the number of rows changes, the height follows
    // with the next hide or show.
    tableView_->reloadData();
}

void TypeSelectorTitleView::viewModelUIDelegateNeedsHideTableView(bool hide) {
    // Showing a list that is already open is useful too: it stretches the frame to the new rows,
    // as from 200 to 350 points when four rows become seven.
    setTransactionTypeTableViewHidden(hide, true);
}

void TypeSelectorTitleView::viewModelUIDelegateDidSelectItemWithTitle(const std::string& title) {
    setSelectedItemTitle(title);
}

}  // namespace orv
