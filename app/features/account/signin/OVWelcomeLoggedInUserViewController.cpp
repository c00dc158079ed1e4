/*
 * Drives the welcome screen from its view model. A registered layout builds the views, fills the
 * controller's weak outlets and stores three constraints whose constants later serve as sizes. The
 * model and the loaded view can come in either order; whichever comes second ends the model's
 * loading and fills the views. After that, changes return through the delegate or the loading
 * handler, which update the table's height and ask for layout. The layout pass settles Continue's
 * size and font first, since the frames are then set from those constants. Taps on rows and on
 * Continue go to the model, which decides what follows.
 */
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"

#include <algorithm>
#include <string>

#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"

namespace orv {

namespace {

constexpr const char* kWelcomeContinueFontName = "HelveticaNeue-Medium";
constexpr double kWelcomeRowHeight = 50;

// An empty width or height tells updateConstraints to keep the constant its constraint already
// has; the font size is given in each case.
struct WelcomeContinueSize {
    std::optional<double> width;
    std::optional<double> height;
    double fontSize;
};

// The Continue button's size by device: `width` the screen view's width, `shorter` and
// `longer` the main screen's sides.
WelcomeContinueSize welcomeContinueSize(bool pad, bool phone, double width, double shorter, double longer) {
    // Comparing with the screen's shorter side picks out a view narrower than the full screen in
    // either orientation. On a 768 by 1024 screen a view 507 wide gives 342 by 60 at 22 points,
    // while a full view of 768 fails `width < shorter` and takes 376 by 58 at 25. The 320 and 375
    // widths are tested first, without that comparison.
    if (pad) {
        if (width == 320) return {264, 40, 18};
        if (width == 375) return {264, 54, 18};
        if (width >= 500 && width <= 600 && width < shorter) return {342, 60, 22};
        if (width > 600 && width < 700 && width < shorter) return {342, 70, 22};
        if (width > 700 && width < 1000 && width < shorter) return {342, 70, 22};
        return {376, 58, 25};
    }
    // The longer side stays the same when the phone turns, so the choice does not depend on
    // orientation: 844 gives 342 by 60 at 24 points. The middle checks want exact lengths, so one
    // such as 700 matches none and drops to the last return.
    if (phone) {
        if (longer >= 812) return {342, 60, 24};
        if (longer == 736) return {342, 60, 19};
        if (longer == 667) return {342, 44, 19};
        if (longer == 568) return {265, 44, 19};
        if (longer < 568) return {264, 40, 16};
    }
    // Reached by other idioms and by unmatched phone lengths. Only the font is decided, and the
    // button stays at its present size, 264 by 44 when nothing has changed it since the layout was
    // built.
    return {std::nullopt, std::nullopt, 22};
}

}  // namespace

void OVWelcomeLoggedInUserViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVWelcomeLoggedInUserViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("welcome.") + id);
            root->addSubview(view);
            return view;
        };
        auto avatar = add(context.make<ui::ImageView>(fnd::Rect(0, 0, 80, 80)), "avatar");
        auto name = add(context.make<ui::Label>(), "name");
        auto email = add(context.make<ui::Label>(), "email");
        auto table = add(context.make<ui::TableView>(fnd::Rect(0, 0, 375, 100), ui::TableViewStyle::Plain), "rows");
        auto hint = add(context.make<ui::Label>(), "hint");
        auto button = add(context.make<OVBorderedButton>(), "continue");
        auto indicator = add(context.make<ui::ActivityIndicatorView>(), "loading");
        // Without an owner of this class the view tree is still built and returned, but no outlets
        // or constraints are set; the controller's methods check for them before use.
        if (owner) {
            owner->userAvatarImageView = avatar;
            owner->userNameLabel = name;
            owner->userEmailLabel = email;
            owner->setTableView(table);
            owner->hintLabel = hint;
            owner->continueButton = button;
            owner->activityIndicatorView = indicator;
            // These constraints act as holders of a size: updateConstraints and updateTableHeight
            // write their constants, and viewDidLayoutSubviews reads them to set frames. The
            // starting values 264 and 44 match the fallbacks used there.
            const auto size = [&](ui::LayoutAttribute attribute, double constant) {
                return ui::LayoutConstraint::constraintWithItem(button, attribute, ui::LayoutRelation::Equal, nullptr,
                                                                ui::LayoutAttribute::NotAnAttribute, 1, constant);
            };
            owner->continueButtonWidthConstraint = size(ui::LayoutAttribute::Width, 264);
            owner->continueButtonHeightConstraint = size(ui::LayoutAttribute::Height, 44);
            owner->tableHeightConstraint = ui::LayoutConstraint::constraintWithItem(
                table, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
                ui::LayoutAttribute::NotAnAttribute, 1, 0);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVWelcomeLoggedInUserViewController>(); });
    ControllerRegistry::add(kNavigationControllerIdentifier, [] {
        auto navigation = ui::create<ui::NavigationController>();
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        return navigation;
    });
}

std::shared_ptr<OVWelcomeLoggedInUserViewController>
OVWelcomeLoggedInUserViewController::initViewControllerFromLoginStoryboard() {
    // The key is put together exactly as in registerLayout, which must have run first, so the two
    // have to change together. The cast gives null when the registry's object is not of this
    // class.
    return std::dynamic_pointer_cast<OVWelcomeLoggedInUserViewController>(
        ControllerRegistry::instantiate(std::string(kLayoutResource) + "/" + kClassName));
}

// Cuts both ways the model can call back, the delegate and the loading handler. Otherwise a
// replaced model that someone else still holds could go on changing this screen with its own
// state.
void OVWelcomeLoggedInUserViewController::detachViewModel() {
    if (!viewModel_) return;
    viewModel_->setViewDelegate({});
    viewModel_->isLoading()->setValueDidChangeHandler({});
}

// The old model is let go before the new one is stored, since detachViewModel works on viewModel_.
// After a null model the views keep what they last showed, as nothing is reconfigured.
void OVWelcomeLoggedInUserViewController::setViewModel(std::shared_ptr<OVWelcomeLoggedInUserViewModel> viewModel) {
    detachViewModel();
    viewModel_ = std::move(viewModel);
    if (!viewModel_) return;
    viewModel_->setViewDelegate(
        std::static_pointer_cast<OVWelcomeLoggedInUserViewController>(self<fnd::Object>()));
    // Before the view is loaded this is left to viewDidLoad, which makes the same two calls. The
    // explicit configure is needed for a model whose loading ended earlier: finishLoadingIfNeeded
    // then returns at once and tells the delegate nothing.
    if (isViewLoaded()) {
        viewModel_->finishLoadingIfNeeded();
        configureForViewModel(*viewModel_);
    }
}

void OVWelcomeLoggedInUserViewController::setTableView(const std::shared_ptr<ui::TableView>& table) {
    if (auto old = tableView.lock()) {
        old->setDelegate({});
        old->setDataSource({});
    }
    tableView = table;
    if (!table) return;
    const auto me = std::static_pointer_cast<OVWelcomeLoggedInUserViewController>(self<fnd::Object>());
    table->setDelegate(me);
    table->setDataSource(me);
    table->setRowHeight(kWelcomeRowHeight);
    // Scrolling is not needed, as updateTableHeight makes the table as tall as its rows together.
    table->setScrollEnabled(false);
    OVReusableCell::registerCellWithTableView<OVSwitchCell>(*table, OVSwitchCell::kClassName);
    OVReusableCell::registerCellWithTableView<TitleTextCell>(*table, TitleTextCell::kClassName);
    table->registerCellClass<ui::TableViewCell>("plain");
}

void OVWelcomeLoggedInUserViewController::viewDidLoad() {
    // Set ahead of the base call so that the flag already holds while the base class sets up the
    // view; the colours below are fixed ones.
    setIgnoreAppearance(true);
    BaseScreen::viewDidLoad();
    view()->setBackgroundColor(cg::Color::white());
    if (auto button = continueButton.lock()) {
        OVBorderedButton::applySubmitButtonStyle(button);
        // Keeps a second viewDidLoad from adding a second action to the button, which would make
        // one tap run selectContinue twice.
        if (!continueActionInstalled_) {
            continueActionInstalled_ = true;
            connections().onAction(*button, ui::ControlEvent::TouchUpInside, [this] { selectContinue(); });
        }
    }
    if (auto label = userNameLabel.lock()) {
        label->setFont(fnd::Font(fnd::Font::kSystemFamilyName, 20, fnd::Font::kWeightSemibold));
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setTextColor(cg::Color::black());
    }
    if (auto label = userEmailLabel.lock()) {
        label->setFont(fnd::Font::systemFontOfSize(15));
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setTextColor(cg::Color(0, 0, 0, 0.5));
    }
    if (auto label = hintLabel.lock()) {
        label->setFont(fnd::Font::systemFontOfSize(14));
        label->setNumberOfLines(0);
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setTextColor(cg::Color(0, 0, 0, 0.5));
    }
    if (auto avatar = userAvatarImageView.lock()) {
        avatar->setContentMode(ui::ContentMode::ScaleAspectFill);
        avatar->setClipsToBounds(true);
        // Half of the 80 point side that viewDidLayoutSubviews gives the avatar, which makes it a
        // circle; change the two together. Clipping is what cuts the picture to that shape.
        avatar->layer()->setCornerRadius(40);
    }
    if (auto indicator = activityIndicatorView.lock()) indicator->setColor(cg::Color::black());
    if (viewModel_) {
        viewModel_->finishLoadingIfNeeded();
        configureForViewModel(*viewModel_);
    }
}

// Can be repeated, since it sets the views outright and replaces the loading handler.
// loadViewIfNeeded comes first because the outlets are empty until the layout is built; if that
// runs viewDidLoad, a stored model is already configured once there.
void OVWelcomeLoggedInUserViewController::configureForViewModel(OVWelcomeLoggedInUserViewModel& model) {
    loadViewIfNeeded();
    const auto strings = model.stringsDataSource() ? model.stringsDataSource()
                                                   : std::make_shared<OVWelcomeLoggedInStringsDataSource>();
    if (auto button = continueButton.lock()) {
        button->setTitle(fnd::UnicodeString::uppercase(strings->continueButtonTitle()), ui::ControlStates::Normal);
    }
    if (auto avatar = userAvatarImageView.lock()) avatar->setImage(model.userAvatar());
    if (auto label = userNameLabel.lock()) label->setText(model.userName());
    if (auto label = userEmailLabel.lock()) label->setText(model.userEmail());
    if (auto label = hintLabel.lock()) label->setText(strings->hintText());

    const bool loading = model.isLoading()->value();
    if (auto label = hintLabel.lock()) label->setHidden(loading);
    if (auto table = tableView.lock()) table->setHidden(loading);
    if (auto button = continueButton.lock()) button->setHidden(loading);
    configureActivityIndicatorView(loading);

    // The hint keeps what it was given above; the handler moves the rest with the loading.
    model.isLoading()->setValueDidChangeHandler(connections().guarded([this](const bool& isLoading) {
        if (auto table = tableView.lock()) table->setHidden(isLoading);
        if (auto button = continueButton.lock()) button->setHidden(isLoading);
        configureActivityIndicatorView(isLoading);
        updateTableHeight();
    }));
    updateTableHeight();
    if (auto table = tableView.lock()) table->reloadData();
    view()->setNeedsLayout();
}

// Adds up row height times rows over the sections: two rows at 50 give 100, one gives 50. While
// loading, or without content, the model has no sections and the height is 0, as it is without a
// model.
void OVWelcomeLoggedInUserViewController::updateTableHeight() {
    auto table = tableView.lock();
    if (!table || !tableHeightConstraint) return;
    double height = 0;
    if (viewModel_) {
        for (int64_t section = 0; section < viewModel_->numberOfSections(); ++section) {
            height += table->rowHeight() * static_cast<double>(viewModel_->numberOfRowsInSection(section));
        }
    }
    tableHeightConstraint->setConstant(height);
    if (isViewLoaded()) view()->setNeedsLayout();
}

void OVWelcomeLoggedInUserViewController::updateConstraints() {
    auto button = continueButton.lock();
    if (!button || !continueButtonWidthConstraint || !continueButtonHeightConstraint) return;
    const double width = view()->bounds().width();
    const fnd::Rect screen = UIScreenExtension::customMainScreen()->bounds();
    const double shorter = std::min(screen.width(), screen.height());
    const double longer = std::max(screen.width(), screen.height());
    const auto& environment = ui::Environment::current();
    const auto size = welcomeContinueSize(environment.idiom == ui::UserInterfaceIdiom::Pad,
                                          environment.idiom == ui::UserInterfaceIdiom::Phone, width, shorter, longer);
    // The width and height the table gives (unchanged where it gives none), then the title
    // fitted: the button widens when the view has room, else the font shrinks by up to three
    // points, else the title may wrap. Constants are set once, and only when they change: each
    // change asks for another layout pass.
    double buttonWidth = size.width.value_or(continueButtonWidthConstraint->constant());
    const double buttonHeight = size.height.value_or(continueButtonHeightConstraint->constant());
    const std::string title = button->titleForState(ui::ControlStates::Normal).value_or("");
    const auto measurer = fnd::TextMeasurer::shared();
    double fontSize = size.fontSize;
    // The measure includes 24 points beyond the text itself, so a title counts as fitting only
    // when that much room is left. It reads fontSize by reference and so follows each step of the
    // loop.
    auto measure = [&] {
        return measurer->widthOfString(title, fnd::Font(kWelcomeContinueFontName, fontSize, fnd::Font::kWeightMedium)) + 24;
    };
    double needed = measure();
    // On a 375 wide phone with a longer side of 667 the button starts at 342 and the limit is 345.
    // A need of 344 widens it to 344 and the loop is skipped; a need of 360 leaves it at 342, and
    // the font goes from 19 to 18, 17 and 16 until the title fits.
    if (needed < width - 30 && needed > buttonWidth) buttonWidth = needed;
    for (int step = 0; step < 3 && needed > buttonWidth; ++step) {
        fontSize -= 1;
        needed = measure();
    }
    if (continueButtonWidthConstraint->constant() != buttonWidth) continueButtonWidthConstraint->setConstant(buttonWidth);
    if (continueButtonHeightConstraint->constant() != buttonHeight) {
        continueButtonHeightConstraint->setConstant(buttonHeight);
    }
    const fnd::Font font(kWelcomeContinueFontName, fontSize, fnd::Font::kWeightMedium);
    const auto& label = button->titleLabel();
    if (!(label->font() == font)) label->setFont(font);
    // Two lines are allowed only when the title is still too wide after the loop; once it fits, a
    // label left at two lines goes back to one.
    const int64_t lines = needed > buttonWidth ? 2 : 1;
    if (label->numberOfLines() != lines) label->setNumberOfLines(lines);
}

void OVWelcomeLoggedInUserViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    updateConstraints();
    const fnd::Rect bounds = view()->bounds();
    const auto insets = view()->safeAreaInsets();
    const double side = 20;
    // Side margins of 20 until the content reaches 500, then centred: a view 375 wide gives 335 at
    // x 20, one 768 wide gives 500 at x 134.
    const double contentWidth = std::min(bounds.width() - 2 * side, 500.0);
    const double x = (bounds.width() - contentWidth) / 2;
    // `y` runs down the column, and a missing view adds nothing, so the ones below move up. With a
    // top inset of 20 and two rows the avatar sits at 52, the name at 148, the e-mail at 176, the
    // table at 216 and the hint at 332.
    double y = insets.top + 32;
    if (auto avatar = userAvatarImageView.lock()) {
        avatar->setFrame(fnd::Rect((bounds.width() - 80) / 2, y, 80, 80));
        y += 96;
    }
    if (auto label = userNameLabel.lock()) {
        label->setFrame(fnd::Rect(x, y, contentWidth, 26));
        y += 28;
    }
    if (auto label = userEmailLabel.lock()) {
        label->setFrame(fnd::Rect(x, y, contentWidth, 20));
        y += 40;
    }
    if (auto table = tableView.lock()) {
        const double height = tableHeightConstraint ? tableHeightConstraint->constant() : 0;
        table->setFrame(fnd::Rect(0, y, bounds.width(), height));
        y += height + 16;
    }
    if (auto label = hintLabel.lock()) {
        const double height = label->sizeThatFits(fnd::Size(contentWidth, 0)).height;
        label->setFrame(fnd::Rect(x, y, contentWidth, height));
    }
    if (auto button = continueButton.lock()) {
        const double width = continueButtonWidthConstraint ? continueButtonWidthConstraint->constant() : 264;
        const double height = continueButtonHeightConstraint ? continueButtonHeightConstraint->constant() : 44;
        // Placed from the bottom edge and not from `y`: in a view 667 high with no bottom inset, a
        // 44 high button starts at 599.
        button->setFrame(fnd::Rect((bounds.width() - width) / 2, bounds.height() - insets.bottom - 24 - height, width, height));
    }
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->setFrame(fnd::Rect(bounds.width() / 2 - 18, bounds.height() / 2 - 18, 36, 36));
    }
}

// Both configureForViewModel and the loading handler call this, so a running indicator is left
// alone instead of being started again.
void OVWelcomeLoggedInUserViewController::configureActivityIndicatorView(bool animating) {
    auto indicator = activityIndicatorView.lock();
    if (!indicator) return;
    if (animating && !indicator->isAnimating()) indicator->startAnimating();
    if (!animating) indicator->stopAnimating();
}

void OVWelcomeLoggedInUserViewController::selectContinue() {
    if (viewModel_) viewModel_->didSelectContinue();
}

void OVWelcomeLoggedInUserViewController::updateUIAfterSetupMFA(const OVCUser& user) {
    if (!viewModel_) return;
    viewModel_->updateUserMFASettings(user);
    if (auto table = tableView.lock()) table->reloadData();
}

void OVWelcomeLoggedInUserViewController::viewModelPresentAlert(OVViewModelProtocol&,
                                                                 const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

void OVWelcomeLoggedInUserViewController::welcomeLoggedInUserViewModelDidChange(OVWelcomeLoggedInUserViewModel& model) {
    configureForViewModel(model);
}

int64_t OVWelcomeLoggedInUserViewController::numberOfSectionsInTableView(ui::TableView&) {
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

int64_t OVWelcomeLoggedInUserViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

// Picks the cell by the row's type, trying the switch type first. Cells are reused, so colours,
// fonts and identifiers are set on each call, and after the configure call so that they win over
// what it may have set.
ui::TableViewCellPtr OVWelcomeLoggedInUserViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                         const ui::IndexPath& indexPath) {
    const auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(indexPath) : nullptr;
    ui::TableViewCellPtr cell;
    if (auto switchRow = std::dynamic_pointer_cast<OVSwitchCellViewModelProtocol>(row)) {
        cell = table.dequeueReusableCellWithIdentifier(OVSwitchCell::kClassName);
        if (auto switchCell = std::dynamic_pointer_cast<OVSwitchCell>(cell)) {
            switchCell->configureForViewModel(switchRow);
            if (const auto& label = switchCell->titleLabel()) {
                label->setTextColor(cg::Color::black());
                label->setFont(UIFontOrvane::titleCellFont());
            }
            if (const auto& control = switchCell->switchControl()) {
                control->setOnTintColor(UIColorOrvane::buttonColorForAwsRegistration());
                control->setAccessibilityIdentifier("welcome.sync");
            }
            // This row draws a line above and below itself; the two-factor row under it adds only
            // a bottom line, as the one between them is already there.
            UITableViewCellExtensions::addCenterTopSeparator(*switchCell);
            UITableViewCellExtensions::addCenterBottomSeparator(*switchCell);
        }
    } else if (auto plainRow = std::dynamic_pointer_cast<OVCellViewModel>(row)) {
        cell = table.dequeueReusableCellWithIdentifier(TitleTextCell::kClassName);
        if (auto titleCell = std::dynamic_pointer_cast<TitleTextCell>(cell)) {
            titleCell->configureForCellViewModel(*plainRow);
            // The row's own colours, not the theme's the cell would take.
            UITableViewCellExtensions::setTextColor(*titleCell, cg::Color::black());
            if (const auto& label = titleCell->titleLabel()) {
                label->setTextColor(cg::Color::black());
                label->setFont(UIFontOrvane::titleCellFont());
            }
            titleCell->setDetailTextColor(cg::Color(0, 0, 0, 0.5));
            if (auto detail = titleCell->detailLabel()) detail->setTextColor(cg::Color(0, 0, 0, 0.5));
            titleCell->setAccessoryViewColor(cg::Color(0, 0, 0, 0.3));
            titleCell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            titleCell->setAccessibilityIdentifier("welcome.mfa");
            UITableViewCellExtensions::addCenterBottomSeparator(*titleCell);
        }
    } else {
        // Taken when the model has no view model for the row, as with a previousAction that is
        // neither Registration nor SignIn, for which it still reports one row.
        cell = table.dequeueReusableCellWithIdentifier("plain");
    }
    if (cell) UITableViewCellExtensions::setCustomSeparatorColor(*cell, cg::Color(0, 0, 0, 0.4));
    return cell;
}

void OVWelcomeLoggedInUserViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                            const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (viewModel_) viewModel_->didSelectRowAtIndexPath(indexPath);
}

}  // namespace orv
