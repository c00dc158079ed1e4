/*
 * Runs a button whose tap opens a list of its data source's items, with one table serving both an
 * inline list and a popover. A tap goes through selfClicked to setDropDownListHidden, which
 * branches to the inline slide or to the popover. Choosing a row closes the list the same way,
 * then stores the index, redraws the affected rows, renews the title and tells the delegate. The
 * table and the overlay are made once in didInit and kept by the button, so titles and row counts
 * work while the list is closed. The screen, content view, data source and delegate are held
 * weakly and looked up at each use.
 */
#include "app/kit/uikit/pickers/DropDownButton.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

// The check mark of a chosen row as a template, drawn in the tint of the view showing it.
cg::ImagePtr checkMarkInTint() {
    auto mark = cg::Image::imageNamed("checkMark-left");
    return mark ? mark->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

}  // namespace

DropDownButton::DropDownButton(const fnd::Rect& frame) : ui::Button(frame) {}

namespace {
// The screen background the list lies on; opaque white when the theme has
// no background picture, so the list never shows what it covers.
cg::Color dropDownListBackground() {
    return UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white());
}
}  // namespace

// Read from the theme at each call, so cells filled later and applyTheme get the current tint; a
// theme without one gives black.
cg::Color DropDownButton::themeTint() const {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

void DropDownButton::didInit() {
    ui::Button::didInit();
    // The handlers below are stored in the button and in the overlay it owns. A strong capture
    // would form a cycle and the button would never be freed.
    std::weak_ptr<DropDownButton> weak = self<DropDownButton>();

    overlayView_ = ui::create<ui::Button>(bounds());
    overlayView_->setBackgroundColor(cg::Color::clear());
    overlayView_->setClipsToBounds(true);
    overlayView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    overlayView_->addAction(ui::ControlEvent::TouchUpInside, [weak] {
        if (auto button = weak.lock()) {
            button->setDropDownListHidden(true, true);
        }
    });

    // Only the width of this frame lasts: showInline works out the position and the height from
    // the rows at each opening.
    tableView_ = ui::create<CustomTableView>(fnd::Rect(0, 0, kListWidth, bounds().height()),
                                             ui::TableViewStyle::Plain);
    tableView_->registerCellLayout(BaseTableCell::kClassName, kCellIdentifier);
    tableView_->setBounces(false);
    // The local name hides the member function of the same name even in its own initializer, hence
    // the explicit this->.
    auto self = this->self<DropDownButton>();
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    tableView_->setRowHeight(UITableViewOVReusableCell::defaultRowHeight());
    tableView_->setBackgroundColor(dropDownListBackground());
    tableView_->setSeparatorInset({});
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // With a fixed width, a fixed top edge and flexible side margins, the open list stays centred
    // at the top when the content view is resized.
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                    ui::Autoresizing::FlexibleRightMargin |
                                    ui::Autoresizing::FlexibleBottomMargin);

    // The arrow takes the last 22 points: in a button 120 wide it starts at 98. Its flexible left
    // margin keeps it at the right edge when sizeToFit changes the width.
    auto arrow = ui::create<ui::ImageView>(
        fnd::Rect(bounds().width() - kArrowWidth, 0, kArrowWidth, bounds().height()));
    if (auto image = cg::Image::imageNamed("arrow-down")) {
        arrow->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    arrow->setContentMode(ui::ContentMode::Center);
    arrow->setTintColor(themeTint());
    arrow->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                               ui::Autoresizing::FlexibleHeight);
    addSubview(arrow);
    arrowView_ = arrow;
    // Only the right inset is replaced, the others stay as they were. It reserves the arrow's
    // width, so the title never runs under the arrow and sizeToFit counts the arrow in.
    cg::EdgeInsets insets = contentEdgeInsets();
    insets.right = kArrowWidth;
    setContentEdgeInsets(insets);

    setTitleColor(themeTint(), ui::ControlStates::Normal);
    addAction(ui::ControlEvent::TouchUpInside, [weak] {
        if (auto button = weak.lock()) {
            button->selfClicked();
        }
    });
    UIViewThemeTarget::addThemeTarget(*this);
}

// Renews the arrow and title colours that didInit set once. Row titles and check marks take the
// tint when their cell is filled.
void DropDownButton::applyTheme() {
    if (auto arrow = arrowView()) {
        arrow->setTintColor(themeTint());
    }
    setTitleColor(themeTint(), ui::ControlStates::Normal);
}

// The reload goes first because updateTitle checks the selected index against the table's row
// count.
void DropDownButton::reloadData() {
    tableView_->reloadData();
    updateTitle();
}

void DropDownButton::updateTitle() {
    std::string title;
    auto source = dataSource();
    // setSelectedIndex accepts any number, so the range is checked here before the data source is
    // asked. With three items, index 1 gives the second title, while -1 or 7 gives an empty one,
    // as does a data source that is gone.
    if (source && selectedIndex_ >= 0 && selectedIndex_ < tableView_->numberOfRowsInSection(0)) {
        title = source->dropDownButtonTitleForItemAtIndex(*this, selectedIndex_);
    }
    setTitle(title, ui::ControlStates::Normal);
    sizeToFit();
}

bool DropDownButton::isDropDownListShown() const {
    if (showInPopover_) {
        return presentedPopoverScreen() != nullptr;
    }
    return tableView_->window() != nullptr;
}

void DropDownButton::selfClicked() {
    // The list is open while its table is on screen (a dismissed popover's
    // views may still hold it).
    setDropDownListHidden(tableView_->window() != nullptr, true);
}

// With a popover on screen the call closes it whatever `hidden` says; with none, only a request to
// show does anything. `animated` matters to the inline list alone.
void DropDownButton::setDropDownListHidden(bool hidden, bool animated) {
    if (showInPopover_) {
        if (presentedPopoverScreen()) {
            closeBarButtonItemClick();
        } else if (!hidden) {
            showPopover();
        }
        return;
    }
    if (hidden) {
        hideInline(animated);
    } else {
        showInline(animated);
    }
}

// MARK: inline

void DropDownButton::showInline(bool animated) {
    auto content = contentView();
    if (!content) {
        return;
    }
    // showPopover leaves the shared table with a clear background. Inline it must be opaque again,
    // or the content would show through the rows.
    if (!tableView_->backgroundColor() || tableView_->backgroundColor() == cg::Color::clear()) {
        tableView_->setBackgroundColor(dropDownListBackground());
    }
    // The full height of the list: three rows of 50 give 150.
    const double t = tableView_->rowHeight() * double(tableView_->numberOfRowsInSection(0));
    // Moves the table by the distance between the two centres. With the content's centre at 200
    // and a table 320 wide at 0, whose centre is 160, x becomes 40; on the next opening the
    // distance is 0 and x stays 40.
    const double x = tableView_->frame().origin.x + (content->center().x - tableView_->center().x);
    overlayView_->setAlpha(0);
    tableView_->setAlpha(0);
    overlayView_->setFrame(content->bounds());
    // The overlay goes in before the table, so the table lies above it: rows get their own taps
    // and the overlay catches those beside and below the list.
    content->addSubview(overlayView_);
    // Starts with its bottom edge on the content's top edge; the final state brings y to 0, which
    // makes the slide.
    tableView_->setFrame(fnd::Rect(x, -t, tableView_->frame().width(), t));
    content->addSubview(tableView_);

    std::weak_ptr<DropDownButton> weak = self<DropDownButton>();
    // The end state of opening, run inside the animation or directly when there is none. It looks
    // the button and its content up again, as either may be gone by then.
    const auto finalState = [weak] {
        auto button = weak.lock();
        auto content = button ? button->contentView() : nullptr;
        if (!content) {
            return;
        }
        button->overlayView_->setAlpha(1);
        button->tableView_->setAlpha(1);
        fnd::Rect frame = button->tableView_->frame();
        frame.origin.y = 0;
        button->tableView_->setFrame(frame);
        for (const auto& view : content->subviews()) {
            if (view != button->overlayView_ && view != button->tableView_) {
                view->setAlpha(kDimmedAlpha);
            }
        }
    };
    if (!animated) {
        finalState();
        return;
    }
    // The button takes no taps while the list slides in, so a second tap cannot start closing it
    // halfway. The completion handler must turn them on again.
    setUserInteractionEnabled(false);
    ui::View::animateWithDuration(kAnimationDuration, 0, ui::AnimationOption::CurveEaseOut,
                                  finalState, [weak](bool) {
                                      if (auto button = weak.lock()) {
                                          button->setUserInteractionEnabled(true);
                                      }
                                  });
}

void DropDownButton::hideInline(bool animated) {
    std::weak_ptr<DropDownButton> weak = self<DropDownButton>();
    // Uses the height the table has at that moment: a list 150 high goes to y -150, the place
    // showInline starts from.
    const auto moveUp = [weak] {
        if (auto button = weak.lock()) {
            fnd::Rect frame = button->tableView_->frame();
            frame.origin.y = -frame.height();
            button->tableView_->setFrame(frame);
        }
    };
    // Taking the table out of the tree is what marks the inline list as closed, since selfClicked
    // and isDropDownListShown look at its window.
    const auto remove = [weak] {
        if (auto button = weak.lock()) {
            button->overlayView_->removeFromSuperview();
            button->tableView_->removeFromSuperview();
        }
    };
    if (!animated) {
        moveUp();
        remove();
        return;
    }
    setUserInteractionEnabled(false);
    ui::View::animateWithDuration(
        kAnimationDuration, 0, ui::AnimationOption::CurveEaseOut,
        [weak, moveUp] {
            auto button = weak.lock();
            if (!button) {
                return;
            }
            button->overlayView_->setAlpha(0);
            button->tableView_->setAlpha(0);
            moveUp();
            if (auto content = button->contentView()) {
                // The counterpart of the dimming in showInline: the content's other subviews go to
                // full opacity, not to a remembered value.
                for (const auto& view : content->subviews()) {
                    if (view != button->overlayView_ && view != button->tableView_) {
                        view->setAlpha(1);
                    }
                }
            }
        },
        [weak, remove](bool) {
            // The views are removed only when the animation has ended; removed earlier, they would
            // vanish before the slide could be seen. Until then the list still counts as open.
            remove();
            if (auto button = weak.lock()) {
                button->setUserInteractionEnabled(true);
            }
        });
}

// MARK: popover

std::shared_ptr<ui::ViewController> DropDownButton::presentedPopoverScreen() const {
    auto controller = viewController();
    if (!controller) {
        return nullptr;
    }
    auto presented = controller->presentedViewController();
    // A screen presented in another style gives null, so closing the list leaves it alone.
    if (presented && presented->modalPresentationStyle() == ui::ModalPresentationStyle::Popover) {
        return presented;
    }
    return nullptr;
}

void DropDownButton::showPopover() {
    auto controller = viewController();
    if (!controller) {
        return;
    }
    // Lets the popover's own background show through; showInline puts an opaque colour back.
    tableView_->setBackgroundColor(cg::Color::clear());
    // The table may still sit in the content view, and it must leave there before it becomes the
    // view of the list's screen.
    tableView_->removeFromSuperview();
    auto list = ui::create<ViewController>();
    list->setView(tableView_);
    list->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
    // The list's screen gets the presenting screen as its delegate only if that screen implements
    // the interface.
    if (auto delegate = std::dynamic_pointer_cast<ViewControllerDelegate>(controller)) {
        list->setDelegate(delegate);
    }
    auto close = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                  ui::BarButtonItemStyle::Plain);
    std::weak_ptr<DropDownButton> weak = self<DropDownButton>();
    close->setAction([weak](ui::BarButtonItem&) {
        if (auto button = weak.lock()) {
            button->closeBarButtonItemClick();
        }
    });
    list->navigationItem()->setLeftBarButtonItem(close);
    list->navigationItem()->setTitle(localizedText("ReportsPageTitle"));

    auto navigation = ui::create<ui::NavigationController>(list);
    // The bar starts hidden, as a popover needs none; adaptPresentedList shows it if the list ends
    // up full screen.
    navigation->setNavigationBarHidden(true, false);
    // As wide as the popover constant and as high as all rows together: 330 by 150 for three rows
    // of 50.
    navigation->setPreferredContentSize(
        {kPopoverWidth, tableView_->rowHeight() * double(tableView_->numberOfRowsInSection(0))});
    UIViewControllerOrvane::presentPopover(
        *controller, navigation, self<DropDownButton>(), bounds(), ui::PopoverArrowDirections::Any,
        std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(self<DropDownButton>()),
        true, {});
    // Comes after presenting, because the look depends on whether the presentation was adapted.
    adaptPresentedList(navigation);
}

void DropDownButton::adaptPresentedList(const std::shared_ptr<ui::ViewController>& navigation) {
    auto controller = viewController();
    auto bar = std::dynamic_pointer_cast<ui::NavigationController>(navigation);
    auto presentation = navigation->presentationController();
    if (!controller || !bar || !presentation) {
        return;
    }
    auto presentedView = navigation->view();
    // A list that stayed a popover has no bar and a clear background, and the screen behind it is
    // faded.
    if (!presentation->isAdapted()) {
        bar->setNavigationBarHidden(true, false);
        ui::View::animateWithDuration(kAnimationDuration, [presentedView] {
            presentedView->setBackgroundColor(cg::Color::clear());
        });
        UIViewControllerOrvane::setFadeView(*controller, true);
        return;
    }
    // Full screen leaves no area outside the list to tap, so the bar with its Close button is
    // needed to leave without choosing.
    bar->setNavigationBarHidden(false, false);
    auto navigationBar = bar->navigationBar();
    const auto values =
        AppearanceView::navigationBarValues(AppearanceView::receiver<AppearanceView>());
    // Without appearance values the bar keeps the images and title style it has; the tint below is
    // set in either case.
    if (values.appearance) {
        navigationBar->setBackgroundImage(values.appearance->backgroundImage,
                                          ui::BarMetrics::Default);
        navigationBar->setShadowImage(values.appearance->shadowImage);
        navigationBar->setTitleTextAttributes(values.appearance->titleTextAttributes);
    }
    navigationBar->setTintColor(themeTint());
    const auto background = UIColorOrvane::viewControllerBackgroundColor();
    // Both values are captured by copy, so the block does not depend on this function's locals.
    ui::View::animateWithDuration(kAnimationDuration, [presentedView, background] {
        presentedView->setBackgroundColor(background);
    });
    UIViewControllerOrvane::setFadeView(*controller, false);
}

// showPopover presents a navigation controller, which takes the lower path; a presented screen of
// the app's own ViewController type is closed through its own dismiss. With nothing presented as a
// popover the call does nothing.
void DropDownButton::closeBarButtonItemClick() {
    auto controller = viewController();
    auto presented = presentedPopoverScreen();
    if (!controller || !presented) {
        return;
    }
    if (auto screen = std::dynamic_pointer_cast<ViewController>(presented)) {
        screen->dismiss();
        return;
    }
    // Held weakly so that a running dismissal does not keep the screen alive. The fade goes once
    // the dismissal has finished.
    std::weak_ptr<ui::ViewController> weakController = controller;
    presented->dismissViewControllerAnimated(true, [weakController] {
        if (auto shown = weakController.lock()) {
            UIViewControllerOrvane::setFadeView(*shown, false);
        }
    });
}

std::optional<ui::ModalPresentationStyle>
DropDownButton::adaptivePresentationStyleForPresentationController(
    ui::PresentationController& /*controller*/) {
    // Where a popover does not fit, as in a compact width, the list fills the screen;
    // adaptPresentedList then takes its adapted branch.
    return ui::ModalPresentationStyle::FullScreen;
}

void DropDownButton::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController& /*controller*/) {
    // Removes the fade when the user dismisses the popover by tapping outside it, a way that does
    // not pass through closeBarButtonItemClick.
    if (auto controller = viewController()) {
        UIViewControllerOrvane::setFadeView(*controller, false);
    }
}

// MARK: list

int64_t DropDownButton::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                       int64_t /*section*/) {
    auto source = dataSource();
    // A data source that is gone counts as an empty list.
    return source ? source->numberOfItemsInDropDownButton(*this) : 0;
}

ui::TableViewCellPtr DropDownButton::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto base = std::dynamic_pointer_cast<BaseTableCell>(cell);
    auto source = dataSource();
    if (!base || !source) {
        return cell;
    }
    if (auto title = base->titleLabel()) {
        title->setText(source->dropDownButtonTitleForItemAtIndex(*this, path.row));
        title->setTextColor(themeTint());
    }
    std::shared_ptr<ui::ImageView> mark;
    if (path.row == selectedIndex_) {
        // The mark in the theme's tint, as the titles are.
        mark = ui::create<ui::ImageView>(checkMarkInTint());
        mark->setTintColor(themeTint());
    }
    // Set for unchosen rows too: null clears a check mark that a reused cell still carries. The
    // picture below is removed for the same reason.
    base->setAccessoryView(mark);
    if (auto image = source->dropDownButtonImageForItemAtIndex(*this, path.row)) {
        base->addCustomImage(image);
    } else {
        base->removeCustomImage();
    }
    UITableViewCellExtensions::addBottomSeparatorWithInsets(*base, table.separatorInset());
    if (auto separator = UITableViewCellExtensions::bottomSeparator(*base)) {
        // The last row has no line below it: of three rows, row 2 hides it since 2 + 1 is 3.
        // Setting the flag on each row also shows the line again in a cell that was last before.
        separator->setHidden(path.row + 1 == table.numberOfRowsInSection(path.section));
    }
    return cell;
}

void DropDownButton::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                      const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
    // Closing comes before the comparison, so tapping the selected row still closes the list.
    setDropDownListHidden(true, true);
    if (path.row == selectedIndex_) {
        return;
    }
    // The old index must be taken before it is overwritten; its row has to lose the check mark.
    const auto old = ui::IndexPath::forRow(selectedIndex_, path.section);
    selectedIndex_ = path.row;
    std::vector<ui::IndexPath> rows = {path};
    // The old index may lie outside the list, and reloading a row the table lacks would be an
    // error. Going from 1 to 2 reloads both rows; going from 7 to 2 in a list of three reloads row
    // 2 alone.
    if (old.row >= 0 && old.row < table.numberOfRowsInSection(path.section)) {
        rows.insert(rows.begin(), old);
    }
    // Follows the change of selectedIndex_, which the reloaded cells compare with their row to
    // place the check mark.
    table.reloadRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Automatic);
    updateTitle();
    // Told last, so the delegate finds the new index and title in place. setSelectedIndex does not
    // come through here and stays silent.
    if (auto listener = delegate()) {
        listener->dropDownButtonSelectedIndexChanged(*this);
    }
}

}  // namespace orv
