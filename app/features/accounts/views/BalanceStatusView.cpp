/*
 * Shows a popup with an account's last statement update and any balance difference, together with
 * the actions the user can take. awakeFromNib builds the rows once; setBalance then asks the
 * account for its status, and each status value rebuilds sections_ and reloads the table. The
 * popup appears either as a sheet sliding up inside a view (showInView) or in a popover
 * (showFromRect), and close() undoes whichever was used. Choosing a row runs its action, reports a
 * code to returnHandler_ and closes. isPlainPopover() decides between the two looks throughout.
 */
#include "app/features/accounts/views/BalanceStatusView.h"

#include <algorithm>
#include <string>

#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Formatters.h"
#include "app/core/model/RoundingMethods.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TraitCollection.h"

namespace orv {

namespace {

constexpr const char* kCellIdentifier = "Cell";

// A custom main screen takes precedence over the environment's bounds; the sheet's start and end
// positions are computed from this result.
fnd::Rect screenBounds() {
    if (auto screen = UIScreenExtension::customMainScreen()) {
        return screen->bounds();
    }
    return ui::Environment::current().screenBounds();
}

bool isPad() {
    return ui::Environment::current().isPad();
}

}  // namespace

BalanceStatusView::~BalanceStatusView() = default;

// MARK: Loading

void BalanceStatusView::setTableView(const std::shared_ptr<ui::TableView>& table) {
    tableView_ = table;
}

// Rows do not highlight when tapped. The last update and balance rows start with empty text, which
// is filled in once an account is known.
ui::TableViewCellPtr BalanceStatusView::makeRow(const std::string& text, const fnd::Font& font) {
    auto cell = ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(font);
    cell->textLabel()->setTextAlignment(fnd::TextAlignment::Center);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void BalanceStatusView::awakeFromNib() {
    ui::View::awakeFromNib();
    UIViewThemeTarget::addThemeTarget(*this);
    setBackgroundColor(cg::Color::clear());
    setAutoresizingMask(ui::Autoresizing::None);
    auto table = tableView();
    if (table) {
        table->registerCellClass<ui::TableViewCell>(kCellIdentifier);
        table->setBackgroundColor(cg::Color::clear());
        // One popup object serves as both data source and delegate, so it must already be owned by
        // a shared_ptr when the nib is loaded.
        auto self = std::dynamic_pointer_cast<BalanceStatusView>(shared_from_this());
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    }

    // These cells are kept for the popup's lifetime instead of being dequeued. Other methods
    // recognise a row by comparing its pointer with these members, so a cell must not be recreated
    // while the table shows it.
    lastUpdateCell_ = makeRow("", textFont());
    showCell_ =
        makeRow(InterfaceLanguage::localizedString("ShowTransactionsButtonTitle"), buttonFont());
    balanceCell_ = makeRow("", textFont());
    // The loaded and the current balance share this row, one line each.
    balanceCell_->textLabel()->setNumberOfLines(2);
    dublicateCell_ =
        makeRow(InterfaceLanguage::localizedString("ShowDuplicatesButtonTitle"), buttonFont());
    adjusmentCell_ =
        makeRow(InterfaceLanguage::localizedString("CreateAdjustmentTitle"), buttonFont());
    ignoreCell_ = makeRow(InterfaceLanguage::localizedString("IgnoreButtonTitle"), buttonFont());
    cancelCell_ = makeRow(InterfaceLanguage::localizedString("CancelButtonTitle"),
                          UIFontOrvane::alertCancelButtonFont());
    showCell_->setAccessibilityIdentifier("status.show");
    dublicateCell_->setAccessibilityIdentifier("status.duplicates");
    adjusmentCell_->setAccessibilityIdentifier("status.adjust");
    ignoreCell_->setAccessibilityIdentifier("status.ignore");
    cancelCell_->setAccessibilityIdentifier("status.cancel");
    // Must follow the assignments above, because placeSeparator compares addresses with the
    // members. The show, ignore and cancel rows are left out: they end their sections.
    for (const auto& cell : {lastUpdateCell_, balanceCell_, dublicateCell_, adjusmentCell_}) {
        placeSeparator(*cell);
    }

    transparentView_ = ui::create<ui::View>(screenBounds());
    transparentView_->setBackgroundColor(cg::Color::black());
    transparentView_->setAlpha(0);
    auto tap = ui::create<ui::TapGestureRecognizer>();
    // A strong reference would form a cycle: the popup owns the dimming view, which holds the
    // recognizer, whose action would own the popup.
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    tap->addAction([weakSelf](ui::GestureRecognizer& recognizer) {
        if (recognizer.state() != ui::GestureRecognizerState::Ended) {
            return;
        }
        if (auto self = std::dynamic_pointer_cast<BalanceStatusView>(weakSelf.lock())) {
            self->close();
        }
    });
    transparentView_->addGestureRecognizer(tap);
    applyTheme();
}

// The reload asks for each cell again, and tableViewCellForRowAtIndexPath then sets its text
// colour from the new theme.
void BalanceStatusView::applyTheme() {
    if (auto table = tableView()) {
        UIViewThemeTarget::applyTheme(*table);
        table->reloadData();
    }
}

// MARK: Account and status

void BalanceStatusView::fillLastUpdate() {
    std::string text;
    if (balance_ && balance_->ofxLastUpdateDate()) {
        auto formatters = Formatters::forOpenProfile();
        // Without formatters for an open profile the date part is empty and the title text still
        // appears.
        std::string date =
            formatters ? formatters->shortDateTimeString(*balance_->ofxLastUpdateDate()) : "";
        text = OVStringFormat::stringWithFormat(
            InterfaceLanguage::localizedString("AccountLastUpdateTitle"), {date});
    }
    lastUpdateCell_->textLabel()->setText(text);
}

void BalanceStatusView::setBalance(const std::shared_ptr<Balance>& balance) {
    balance_ = balance;
    // Before awakeFromNib there are no rows to fill, so the account is just stored.
    if (!lastUpdateCell_) {
        return;
    }
    fillLastUpdate();
    if (!balance) {
        // Status 0 with no account empties the first two sections; at most the cancel row remains.
        setStatusValue(0);
        return;
    }
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    std::weak_ptr<Balance> weakAccount = balance;
    // status() returns a value for immediate display and takes a callback for one that comes
    // later. The callback holds both objects weakly, so waiting for it extends neither lifetime.
    status_ = balance->status([weakSelf, weakAccount](uint32_t status) {
        auto self = std::dynamic_pointer_cast<BalanceStatusView>(weakSelf.lock());
        // Drops an answer for an account that the popup no longer shows, for example when
        // setBalance was called again in the meantime.
        if (!self || self->balance_ != weakAccount.lock()) {
            return;
        }
        self->setStatusValue(status);
    });
    setStatusValue(status_);
}

void BalanceStatusView::setStatusValue(uint32_t status) {
    status_ = status;
    // Has to come before the reload, since the table reads its row counts and cells from
    // sections_.
    rebuildSections();
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// Decides which rows are visible. There are always three sections, possibly empty: update info,
// balance difference, cancel. If both status bits are set, the middle one holds balance,
// duplicates, adjustment and ignore, in that order; with the duplicates bit alone it stays empty.
void BalanceStatusView::rebuildSections() {
    sections_.assign(3, {});
    if (!lastUpdateCell_) {
        return;
    }
    // An account without an update date shows neither the date nor the button for its
    // transactions.
    if (balance_ && balance_->ofxLastUpdateDate()) {
        sections_[0] = {lastUpdateCell_, showCell_};
    }
    if (balance_ && (status_ & kStatusBalanceDiffers) != 0) {
        bool decimals = AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance();
        auto currency = balance_->currency();
        // The loaded figure comes from the screen hooks and the current one from the account's own
        // sum; both are formatted with the account's currency and the same decimals setting, so
        // they can be compared line by line.
        double loaded = AccountsScreenHooks::shared()->statementBalance(*balance_);
        auto loadedText = OVStringFormat::stringWithFormat(
            InterfaceLanguage::localizedString("LoadedBalanceTitle"),
            {RoundingMethods::bankingRoundingString(loaded, currency.get(), decimals)});
        auto currentText = OVStringFormat::stringWithFormat(
            InterfaceLanguage::localizedString("CurrentBalanceTitle"),
            {RoundingMethods::bankingRoundingString(balance_->sum(), currency.get(), decimals)});
        balanceCell_->textLabel()->setText(loadedText + "\n" + currentText);
        sections_[1].push_back(balanceCell_);
        if ((status_ & kStatusDuplicates) != 0) {
            sections_[1].push_back(dublicateCell_);
        }
        sections_[1].push_back(adjusmentCell_);
        sections_[1].push_back(ignoreCell_);
    }
    // A plain popover gets no cancel row, as a tap outside dismisses it.
    if (!isPlainPopover()) {
        sections_[2].push_back(cancelCell_);
    }
}

// True on a pad unless showInPopover_ is set. It controls the cancel row, the colours, the cell
// backgrounds and the origin set in layoutSubviews, so these change together.
bool BalanceStatusView::isPlainPopover() const {
    return isPad() && !showInPopover_;
}

// MARK: Looks

fnd::Font BalanceStatusView::textFont() const {
    return UIFontOrvane::statusAlertTextFont();
}

fnd::Font BalanceStatusView::buttonFont() const {
    return UIFontOrvane::statusAlertButtonFont();
}

cg::Color BalanceStatusView::textColor() const {
    if (isPlainPopover()) {
        return UIColorOrvane::budgetLightTextColor();
    }
    // The platform's secondary label colour.
    return cg::Color(0.235, 0.235, 0.263, 0.6);
}

cg::Color BalanceStatusView::actionColor() const {
    if (isPlainPopover()) {
        return UIColorOrvane::tintColor().value_or(cg::Color::black());
    }
    return UIColorOrvane::standartButtonTintColor();
}

// The action colour at half opacity, so it follows both the theme and the popover choice.
cg::Color BalanceStatusView::actionHightColor() const {
    return actionColor().colorWithAlphaComponent(0.5);
}

bool BalanceStatusView::isTextRow(const ui::TableViewCell& cell) const {
    return &cell == lastUpdateCell_.get() || &cell == balanceCell_.get();
}

// MARK: Table

int64_t BalanceStatusView::numberOfSectionsInTableView(ui::TableView&) {
    return 3;
}

int64_t BalanceStatusView::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    // Also covers the time before the first rebuildSections, when sections_ may still be empty
    // although the table is told there are three sections.
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) {
        return 0;
    }
    return static_cast<int64_t>(sections_[static_cast<size_t>(section)].size());
}

ui::TableViewCellPtr BalanceStatusView::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                       const ui::IndexPath& path) {
    // at() throws on a path outside sections_, so any change to the sections must be followed by a
    // reload before the table asks for cells.
    const auto& cell =
        sections_.at(static_cast<size_t>(path.section)).at(static_cast<size_t>(path.row));
    cell->textLabel()->setTextColor(isTextRow(*cell) ? textColor() : actionColor());
    return cell;
}

std::optional<double> BalanceStatusView::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    // Row 0 of section 1 is the balance row, which needs 60 points for its two lines.
    return path.section == 1 && path.row == 0 ? 60 : 57;
}

std::optional<double> BalanceStatusView::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                           int64_t section) {
    if (section == 0) {
        return 0.5;
    }
    // An empty section gets a thin 0.5 point header instead of the 7 point gap, so hidden sections
    // leave almost no space. The table argument of the count method is ignored there, so passing
    // tableView() only satisfies the signature.
    return tableViewNumberOfRowsInSection(*tableView(), section) > 0 ? 7 : 0.5;
}

std::optional<double> BalanceStatusView::tableViewHeightForFooterInSection(ui::TableView&,
                                                                           int64_t section) {
    return section == 2 ? 7 : 0.5;
}

// Compares addresses because the row's role is not stored in the cell. Rows outside the four
// listed are returned untouched.
void BalanceStatusView::placeSeparator(ui::TableViewCell& cell) const {
    bool separated = &cell == lastUpdateCell_.get() || &cell == balanceCell_.get() ||
                     &cell == dublicateCell_.get() || &cell == adjusmentCell_.get();
    if (!separated) {
        return;
    }
    if (isPad()) {
        UITableViewCellExtensions::addCenterBottomSeparator(cell);
    } else {
        UITableViewCellExtensions::addBottomSeparatorWithInsets(cell, {0, 10, 0, 10});
    }
}

void BalanceStatusView::tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                                 const ui::IndexPath& path) {
    // The rows were made before the table sized them: their separators follow their size now.
    placeSeparator(cell);
    // The popover supplies the background itself, so its cells stay clear and are not rounded.
    if (isPlainPopover()) {
        cell.setBackgroundColor(cg::Color::clear());
        return;
    }
    cell.setSeparatorInset({});
    // The cancel section is rounded as a block of its own, the sections above it in the action
    // sheet style.
    if (path.section == numberOfSectionsInTableView(table) - 1) {
        UITableViewOVReusableCell::roundCell(table, cell, path);
    } else {
        UITableViewOVReusableCell::roundActionSheetCell(table, cell, path);
    }
}

// Order matters here: the hook changes the account first, then the handler learns the code, and
// the popup closes last. The two text rows have no code, so the handler is not called for them,
// but the popup still closes.
void BalanceStatusView::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // A copy of the pointer, not a reference into sections_, so the cell stays valid if a hook or
    // the handler causes the sections to be rebuilt.
    auto cell = sections_.at(static_cast<size_t>(path.section)).at(static_cast<size_t>(path.row));
    // Keeps the popup alive through the handler, which may let go of it.
    auto self = std::dynamic_pointer_cast<BalanceStatusView>(shared_from_this());
    std::optional<int> code;
    if (cell == showCell_) {
        code = kActionShowTransactions;
    } else if (cell == dublicateCell_) {
        code = kActionShowDuplicates;
    } else if (cell == adjusmentCell_) {
        AccountsScreenHooks::shared()->createAdjustmentForBalance(balance_);
        code = kActionAdjusted;
    } else if (cell == ignoreCell_) {
        AccountsScreenHooks::shared()->ignoreAdjustmentForBalance(balance_);
        code = kActionIgnored;
    } else if (cell == cancelCell_) {
        code = kActionCancelled;
    }
    if (code && returnHandler_) {
        returnHandler_(*this, *code, cell);
    }
    close();
}

// MARK: Showing and closing

void BalanceStatusView::recalculateFrame() {
    auto table = tableView();
    if (!table) {
        return;
    }
    table->layoutIfNeeded();
    auto size = table->contentSize();
    table->setFrame(
        {table->frame().origin.x, table->frame().origin.y, table->frame().size.width, size.height});
    auto frame = this->frame();
    frame.size.height = size.height;
    setFrame(frame);
}

void BalanceStatusView::showInView(const std::shared_ptr<ui::View>& view) {
    if (!view) {
        return;
    }
    auto frame = this->frame();
    frame.size.width = view->bounds().size.width;
    setFrame(frame);
    if (auto table = tableView()) {
        // Leaves 3 points on each side: in a view 390 wide the table is 384 wide.
        table->setFrame({3, 0, frame.size.width - 6, table->frame().size.height});
    }
    recalculateFrame();
    view->addSubview(std::dynamic_pointer_cast<ui::View>(shared_from_this()));
    auto screen = screenBounds();
    transparentView_->setFrame(screen);
    // The popup must already be a subview at this point, as the dimming view is placed relative to
    // it.
    view->insertSubviewBelow(transparentView_, this);

    double width = view->bounds().size.width;
    double height = this->frame().size.height;
    // Starts just below the screen. With a screen height of 800 and a popup of 300 the centre is
    // at 950, so the top edge is at 800. The animation ends at 616 for a bottom inset of 34, which
    // puts the lower edge at 766, above the inset.
    setCenter({width / 2, screen.size.height + height / 2});
    transparentView_->setCenter({width / 2, screen.size.height / 2});
    double bottomInset = view->safeAreaInsets().bottom;
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    ui::View::animateWithDuration(
        kSheetDuration, 0, ui::AnimationOption::CurveEaseOut,
        [weakSelf, width, height, screen, bottomInset] {
            auto self = std::dynamic_pointer_cast<BalanceStatusView>(weakSelf.lock());
            if (!self) {
                return;
            }
            self->transparentView_->setAlpha(kDimAlpha);
            self->setCenter({width / 2, screen.size.height - bottomInset - height / 2});
        },
        nullptr);
}

// Without a parent view controller there is nothing to dim and the call has no effect.
void BalanceStatusView::setFade(bool fade) {
    if (auto parent = parentViewController()) {
        UIViewControllerOrvane::setFadeView(*parent, fade);
    }
}

void BalanceStatusView::showFromRect(const fnd::Rect& rect, const std::shared_ptr<ui::View>& view) {
    auto parent = parentViewController();
    if (!parent) {
        return;
    }
    // A popup that already has its content controller is presented again through its navigation
    // controller, if there is one, so the view is not wrapped a second time.
    if (auto existing = contentViewController()) {
        auto presenter = existing->navigationController();
        parent->presentViewController(presenter ? presenter : existing, true, nullptr);
        return;
    }
    auto content = ui::create<ViewController>();
    content->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
    content->setPopoverMultitasking(true);
    recalculateFrame();
    // Taken after recalculateFrame, because this size also becomes the popover's preferred content
    // size.
    auto size = frame().size;
    setFrame({0, 20, size.width, size.height});
    content->view()->setFrame(bounds());
    setAutoresizingMask(ui::AutoresizingMask(63));
    content->view()->addSubview(std::dynamic_pointer_cast<ui::View>(shared_from_this()));

    auto navigation = ui::create<ui::NavigationController>(content);
    navigation->setPreferredContentSize(size);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    // At regular width the content appears as a popover: the bar is hidden, the parent is faded
    // and the popup keeps its 20 point offset. At compact width the bar stays and the offset is
    // removed.
    if (parent->traitCollection().horizontalSizeClass == ui::UserInterfaceSizeClass::Regular) {
        navigation->setNavigationBarHidden(true, false);
        setFade(true);
    } else {
        auto frame = this->frame();
        frame.origin.y = 0;
        setFrame(frame);
    }
    ViewController::replaceViewOnAppiarence(AppearanceView::receiver<AppearanceView>(),
                                            *navigation);
    if (auto superview = navigation->view()->superview()) {
        superview->setBackgroundColor(UIColorOrvane::popoverColor());
        superview->layer()->setCornerRadius(5);
        superview->setClipsToBounds(true);
    }
    if (isPad()) {
        navigation->view()->setBackgroundColor(UIColorOrvane::popoverColor());
    }
    // The anchor is set before presenting: a popover without one is refused.
    if (auto popover = navigation->popoverPresentationController()) {
        popover->setBackgroundColor(UIColorOrvane::popoverColor());
        // Being the delegate lets the popup remove the fade when the popover is dismissed and
        // adjust the bar when the presentation adapts.
        popover->setDelegate(std::dynamic_pointer_cast<BalanceStatusView>(shared_from_this()));
        popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Any);
        popover->setSourceView(view);
        popover->setSourceRect(rect);
    }
    parent->presentViewController(navigation, true, nullptr);
    contentViewController_ = content;
}

// Having a content controller tells the two ways of showing apart: a popover is dismissed and the
// fade removed, a sheet slides back down along the path showInView used.
void BalanceStatusView::close() {
    if (auto content = contentViewController()) {
        content->dismissViewControllerAnimated(true, nullptr);
        setFade(false);
        return;
    }
    auto screen = screenBounds();
    double width = frame().size.width;
    double height = frame().size.height;
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    // The sheet keeps itself until it has slid away.
    auto self = std::dynamic_pointer_cast<BalanceStatusView>(shared_from_this());
    ui::View::animateWithDuration(
        kSheetDuration, 0, ui::AnimationOption::CurveEaseOut,
        [weakSelf, width, height, screen] {
            auto popup = std::dynamic_pointer_cast<BalanceStatusView>(weakSelf.lock());
            if (!popup) {
                return;
            }
            popup->transparentView_->setAlpha(0);
            popup->setCenter({width / 2, screen.size.height + height / 2});
        },
        [self](bool) {
            self->transparentView_->removeFromSuperview();
            self->removeFromSuperview();
        });
}

void BalanceStatusView::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    // Needed when the popover goes away without close(), which would otherwise leave the parent
    // faded.
    setFade(false);
}

void BalanceStatusView::presentationControllerWillPresentWithAdaptiveStyle(
    ui::PresentationController& controller, ui::ModalPresentationStyle style,
    const std::shared_ptr<ui::TransitionCoordinator>&) {
    // Style None means the presentation is not adapted and remains a popover, so the parent is
    // faded and the bar hidden. Any other style shows the bar.
    const bool staysPopover = style == ui::ModalPresentationStyle::None;
    if (staysPopover) {
        setFade(true);
    }
    if (auto navigation =
            std::dynamic_pointer_cast<ui::NavigationController>(controller.presentedViewController())) {
        navigation->setNavigationBarHidden(staysPopover, false);
    }
    if (auto* popover = dynamic_cast<ui::PopoverPresentationController*>(&controller)) {
        popover->setBackgroundColor(UIColorOrvane::popoverColor());
    }
}

void BalanceStatusView::layoutSubviews() {
    ui::View::layoutSubviews();
    // The sheet is positioned by its animations, so resetting the origin here would move it to the
    // top.
    if (!isPlainPopover()) {
        return;
    }
    auto parent = parentViewController();
    bool regular = parent && parent->traitCollection().horizontalSizeClass ==
                                 ui::UserInterfaceSizeClass::Regular;
    auto frame = this->frame();
    // Repeats the offsets chosen in showFromRect, so they stay right when the width class changes
    // while the popover is open. Without a parent the offset is 0.
    frame.origin = {0, regular ? 20.0 : 0.0};
    setFrame(frame);
}

}  // namespace orv
