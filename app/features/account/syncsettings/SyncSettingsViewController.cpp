/*
 * Builds the sync settings screen: a grouped table whose rows come from SyncSettingsViewModel as a
 * variant, and the cells that draw them. The screen takes or makes the model in viewDidLoad,
 * answers the table's questions from it and passes taps back to it; the model's change handler
 * then reloads the table. Service and profile cells also follow their own source between reloads,
 * through a changed handler and a progress observer that are undone when the cell gets another
 * row. A tapped profile goes through a password check before its sharing screen is pushed.
 * Handlers kept by models, buttons and observers hold cells and screen weakly, since strong
 * references would form cycles.
 */
#include "app/features/account/syncsettings/SyncSettingsViewController.h"

#include <mutex>

#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Progress.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace sync_settings_screen_detail {

// First half of the registry key; registerScreen and instantiate both join it with the class name,
// and the two strings have to match for the screen to be found.
constexpr const char* kStoryboard = "OVCSyncSharing";

std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

cg::Color tint() { return UIColorOrvane::tintColor().value_or(cg::Color(0, 0.48, 1, 1)); }
// The theme's light text colour; a grey where the theme has none.
cg::Color lightText() {
    // A fully transparent colour is read as one the theme does not define, because text drawn in
    // it would be invisible.
    const cg::Color themed = UIColorOrvane::budgetLightTextColor();
    return themed.alpha() > 0 ? themed : cg::Color(0.4, 0.42, 0.47, 1);
}
cg::Color badge() { return UIColorOrvane::badgeBackgroundColor(); }

std::shared_ptr<ui::Label> label(const fnd::Font& font, const cg::Color& color) {
    auto made = ui::create<ui::Label>();
    made->setFont(font);
    made->setTextColor(color);
    return made;
}

// A row of a hint text of any number of lines, which cannot be selected.
class SyncSettingsHintCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "SyncSettingsHintCell";
    using OVReusableCell::OVReusableCell;

    // The colour is read again for each row shown, so a reload after a change of theme is enough
    // to recolour the hint.
    void configure(const OVHintLinkCellViewModel& model) {
        hint_->setText(model.text);
        hint_->setTextColor(lightText());
        setNeedsLayout();
    }
    // Measures a throwaway label set up like hint_ and adds the margins of layoutSubviews: 16 at
    // each side, 10 above and below. In a table 375 wide the text wraps at 343; if it needs 40,
    // the row is 60 high and the label gets its 40 back. Font, line count and margins have to
    // change in both places together, or text is cut off.
    static double heightFor(const std::string& text, double width) {
        auto probe = label(UIFontOrvane::floatingLabelFont(), lightText());
        probe->setNumberOfLines(0);
        probe->setText(text);
        return probe->sizeThatFits(fnd::Size(width - 32, 2000)).height + 20;
    }
    void layoutSubviews() override {
        OVReusableCell::layoutSubviews();
        const fnd::Rect bounds = contentView()->bounds();
        hint_->setFrame(fnd::Rect(16, 10, bounds.width() - 32, bounds.height() - 20));
    }

protected:
    void buildParts() override {
        OVReusableCell::buildParts();
        hint_ = label(UIFontOrvane::floatingLabelFont(), lightText());
        // Zero lifts the limit on lines; with the default single line the text would be cut
        // although the row has the height for it.
        hint_->setNumberOfLines(0);
        contentView()->addSubview(hint_);
        setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        setBackgroundColor(cg::Color::clear());
    }

private:
    std::shared_ptr<ui::Label> hint_;
};

// An action row: its title in the tint colour with the disclosure indicator.
class SyncSettingsActionCell : public OVReusableCell {
public:
    // Registration and dequeuing both use this constant, so the two agree whatever the text says.
    static constexpr const char* kClassName = "ProfileCell";
    using OVReusableCell::OVReusableCell;

    void configure(const OVCellViewModel& model) {
        // textLabel() may give nothing, in which case the row keeps its indicator and separator
        // but has no title.
        if (auto title = textLabel()) {
            title->setText(model.title);
            title->setTextColor(tint());
            title->setFont(UIFontOrvane::titleCellFont());
        }
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        setBackgroundColor(cg::Color::clear());
        if (model.needShowTopSeparator) {
            UITableViewCellExtensions::addCenterTopSeparator(*this);
        } else {
            // A reused cell may still carry the separator of its previous row, so it is taken off
            // explicitly.
            UITableViewCellExtensions::removeCenterTopSeparator(*this);
        }
    }
};

}  // namespace sync_settings_screen_detail

namespace sssd = sync_settings_screen_detail;

// MARK: service row

void OVSyncServiceTypeCell::buildParts() {
    // The badge's text and colours are fixed here and it starts hidden; later code just shows or
    // hides it.
    OVReusableCell::buildParts();
    titleLabel_ = sssd::label(UIFontOrvane::titleCellFont(), sssd::tint());
    subtitleLabel_ = sssd::label(UIFontOrvane::detailCellFont(), sssd::lightText());
    badgeLabel_ = sssd::label(UIFontOrvane::detailCellFont(), cg::Color::white());
    badgeLabel_->setText("!");
    badgeLabel_->setTextAlignment(fnd::TextAlignment::Center);
    badgeLabel_->setBackgroundColor(sssd::badge());
    badgeLabel_->setHidden(true);
    for (const auto& part : {titleLabel_, subtitleLabel_, badgeLabel_}) contentView()->addSubview(part);
    setBackgroundColor(cg::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setTintColor(sssd::tint());
}

// Binds the row to a model and follows it until the next binding or reuse. The old model's handler
// is cleared first, or its changes would still be sent to a cell that shows another service. A
// null model unbinds the cell and leaves its texts as they are.
void OVSyncServiceTypeCell::configureForViewModel(const std::shared_ptr<OVServiceTypeCellViewModel>& viewModel) {
    if (viewModel_ && viewModel_ != viewModel) viewModel_->setChangedHandler({});
    viewModel_ = viewModel;
    if (!viewModel_) return;
    titleLabel_->setText(viewModel_->title());
    // The subtitle comes before the badge, because configureWarningBadge may override the colour
    // the first call picks.
    configureSubtitleLabelWithValue(viewModel_->statusString());
    configureWarningBadge(viewModel_->needShowWarningBadge());
    std::weak_ptr<OVSyncServiceTypeCell> weak =
        std::static_pointer_cast<OVSyncServiceTypeCell>(self<fnd::Object>());
    // The handler is stored inside the model, so a strong reference to the model in it would keep
    // the model alive for good. The cell is weak for a similar reason: it owns the model.
    std::weak_ptr<OVServiceTypeCellViewModel> model = viewModel_;
    viewModel_->setChangedHandler([weak, model] {
        // A change may be reported on any thread, and views belong to the main one. The block runs
        // later, when the cell may be gone or bound to another service, so it compares the models
        // before writing.
        fnd::DispatchQueue::main().async([weak, model] {
            auto cell = weak.lock();
            auto shown = model.lock();
            if (!cell || !shown || cell->viewModel() != shown) return;
            cell->configureSubtitleLabelWithValue(shown->statusString());
            cell->configureWarningBadge(shown->needShowWarningBadge());
        });
    });
    if (viewModel_->isCurrent()) {
        auto check = ui::create<ui::ImageView>(cg::Image::imageNamed("checkMark-left"));
        check->setTintColor(sssd::tint());
        check->setFrame(fnd::Rect(0, 0, 18, 18));
        setAccessoryView(check);
    } else {
        // Clears the check mark a reused cell may have kept from the service in use.
        setAccessoryView(nullptr);
    }
    setNeedsLayout();
}

// An empty status hides the label, and layoutSubviews then gives the title the full height.
void OVSyncServiceTypeCell::configureSubtitleLabelWithValue(const std::string& value) {
    subtitleLabel_->setText(value);
    subtitleLabel_->setHidden(value.empty());
    const bool warning = viewModel_ && viewModel_->isWarningMode();
    subtitleLabel_->setTextColor(warning ? sssd::badge() : sssd::lightText());
    setNeedsLayout();
}

void OVSyncServiceTypeCell::configureWarningBadge(bool show) {
    // A visible badge puts the subtitle in the badge colour whatever the mode. When the badge
    // goes, the light colour returns unless the model is in warning mode, where the subtitle stays
    // coloured without a badge.
    if (show) subtitleLabel_->setTextColor(sssd::badge());
    else if (!(viewModel_ && viewModel_->isWarningMode())) subtitleLabel_->setTextColor(sssd::lightText());
    badgeLabel_->setHidden(!show);
    setNeedsLayout();
}

// Stops updates while the cell waits in the reuse pool. viewModel_ itself is kept until the next
// configureForViewModel.
void OVSyncServiceTypeCell::prepareForReuse() {
    OVReusableCell::prepareForReuse();
    if (viewModel_) viewModel_->setChangedHandler({});
}

void OVSyncServiceTypeCell::layoutSubviews() {
    OVReusableCell::layoutSubviews();
    const fnd::Rect bounds = contentView()->bounds();
    // The texts give up 28 points when the badge shows: in a content view 300 wide they get 276
    // without it and 248 with it.
    const double trailing = badgeLabel_->isHidden() ? 0 : 28;
    const double width = bounds.width() - 16 - 8 - trailing;
    if (subtitleLabel_->isHidden()) {
        titleLabel_->setFrame(fnd::Rect(16, 0, width, bounds.height()));
    } else {
        titleLabel_->setFrame(fnd::Rect(16, 6, width, bounds.height() / 2 - 4));
        subtitleLabel_->setFrame(fnd::Rect(16, bounds.height() / 2, width, bounds.height() / 2 - 6));
    }
    // The badge is centred vertically, 28 points from the right edge when there is an accessory
    // view and 38 when there is none: x is 272 or 262 in a width of 300.
    badgeLabel_->setFrame(fnd::Rect(bounds.width() - 28 - (accessoryView() ? 0 : 18 - 8), (bounds.height() - 20) / 2, 20, 20));
    badgeLabel_->layer()->setCornerRadius(10);
}

// MARK: profile row

void OVSyncSettingsProfileTableViewCell::buildParts() {
    OVReusableCell::buildParts();
    titleLabel_ = sssd::label(UIFontOrvane::titleCellFont(), sssd::tint());
    subtitleLabel_ = sssd::label(UIFontOrvane::detailCellFont(), sssd::tint());
    detailLabel_ = sssd::label(UIFontOrvane::detailCellFont(), sssd::lightText());
    detailLabel_->setTextAlignment(fnd::TextAlignment::Right);
    badgeLabel_ = sssd::label(UIFontOrvane::detailCellFont(), cg::Color::white());
    badgeLabel_->setTextAlignment(fnd::TextAlignment::Center);
    badgeLabel_->setBackgroundColor(sssd::badge());
    stopedBadgeLabel_ = sssd::label(UIFontOrvane::detailCellFont(), cg::Color::white());
    stopedBadgeLabel_->setText("!");
    stopedBadgeLabel_->setTextAlignment(fnd::TextAlignment::Center);
    stopedBadgeLabel_->setBackgroundColor(sssd::badge());
    syncStateImageView_ = ui::create<ui::ImageView>(cg::Image::imageNamed("icon-cloudUnavailable"));
    syncStateImageView_->setTintColor(sssd::lightText());
    warningButton_ = ui::create<ui::Button>();
    // A missing image leaves the button without a picture instead of failing. Template rendering
    // makes the button's tint colour the picture.
    if (auto image = cg::Image::imageNamed("ofxWarningTemplate")) {
        warningButton_->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate), ui::ControlStates::Normal);
    }
    warningButton_->setTintColor(sssd::tint());
    warningButton_->setAccessibilityIdentifier("syncSettings.warning");
    activityIndicator_ = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    activityIndicator_->setColor(sssd::tint());
    // The vector's type is written out because the parts are of different classes and a braced
    // list needs one common type.
    for (const std::shared_ptr<ui::View>& part :
         std::vector<std::shared_ptr<ui::View>>{titleLabel_, subtitleLabel_, detailLabel_, badgeLabel_, stopedBadgeLabel_,
                                                syncStateImageView_, warningButton_, activityIndicator_}) {
        contentView()->addSubview(part);
    }
    std::weak_ptr<OVSyncSettingsProfileTableViewCell> weak =
        std::static_pointer_cast<OVSyncSettingsProfileTableViewCell>(self<fnd::Object>());
    // The button belongs to the cell, so a strong capture would tie the two into a cycle.
    warningButton_->addAction(ui::ControlEvent::TouchUpInside, [weak] {
        if (auto cell = weak.lock()) cell->handleTouchUpInsideWarningButton();
    });
    setBackgroundColor(cg::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

// Chooses what a profile row shows from three states: sync running, failed, or at rest. Every part
// is shown or hidden anew in each state, since a reused cell still has the visibility of its last
// profile. The spinner is decided last from the collected flag.
void OVSyncSettingsProfileTableViewCell::configureForViewModel(const OVSyncSettingsProfileCellViewModel& model) {
    detailLabel_->setText(sssd::text("AboutShare"));
    std::string upper = sssd::text("NewTitle");
    // The cast is needed because toupper is undefined for the negative values a plain char can
    // have in non-ASCII text.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    badgeLabel_->setText(upper);
    titleLabel_->setText(model.title);
    const std::string progressText = model.syncProgress ? model.syncProgress->infoString() : std::string();
    // Progress takes the subtitle before the sharing text: with both present the row shows the
    // progress, and the sharing text returns at the first configure after the progress text is
    // empty.
    const std::string subtitle = !progressText.empty() ? progressText : model.sharingInfo;
    subtitleLabel_->setText(subtitle);
    subtitleLabel_->setHidden(subtitle.empty());
    // The arrow is made once per cell and kept, as the accessory may be taken away below and put
    // back for the next profile. Its direction is fixed at that first use.
    if (!disclosureIndicatorAccessoryView_) {
        const bool rtl = ui::Environment::current().isRightToLeft();
        auto image = cg::Image::imageNamed(rtl ? "arrow_left_small" : "arrow_right_small");
        disclosureIndicatorAccessoryView_ = ui::create<ui::ImageView>(
            image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr);
        disclosureIndicatorAccessoryView_->setTintColor(UIColorOrvane::tableViewCellDisclosureIndicatorColor());
        disclosureIndicatorAccessoryView_->setFrame(fnd::Rect(0, 0, 8, 13));
    }
    setAccessoryView(disclosureIndicatorAccessoryView_);
    // Kept beyond this call because the warning button needs it when tapped; it is cleared when
    // the new profile has no error.
    error_ = model.syncProgress ? model.syncProgress->error() : std::nullopt;
    bool spinning = false;
    // A non-empty text is the sign that sync is running. It outranks an error: the warning button
    // stays hidden until the text is gone.
    if (!progressText.empty()) {
        subtitleLabel_->setAlpha(0.5);
        for (const std::shared_ptr<ui::View>& part : std::vector<std::shared_ptr<ui::View>>{
                 syncStateImageView_, detailLabel_, badgeLabel_, stopedBadgeLabel_, warningButton_}) {
            part->setHidden(true);
        }
        spinning = true;
    } else {
        subtitleLabel_->setAlpha(1);
        // True for a profile that may be shared but is not ready yet: available, shareable and not
        // ready gives true, and changing any one of the three gives false.
        const bool waitingForUpload = model.isSyncAvailable && model.isShareable && !model.isReadyForShare;
        if (error_) {
            syncStateImageView_->setHidden(true);
            detailLabel_->setHidden(true);
            badgeLabel_->setHidden(true);
            stopedBadgeLabel_->setHidden(true);
            warningButton_->setHidden(false);
        } else {
            // The unavailable icon and the detail text exclude each other, since waitingForUpload
            // requires isSyncAvailable.
            syncStateImageView_->setHidden(model.isSyncAvailable);
            detailLabel_->setHidden(!waitingForUpload);
            badgeLabel_->setHidden(!model.isNewBadgeVisible);
            stopedBadgeLabel_->setHidden(!model.isStopedSyncIndicatorVisible);
            warningButton_->setHidden(true);
        }
        // Applies beside an error too: the warning button then shows together with the spinner,
        // and the arrow is gone.
        if (waitingForUpload) {
            setAccessoryView(nullptr);
            spinning = true;
        }
    }
    if (spinning) activityIndicator_->startAnimating();
    else activityIndicator_->stopAnimating();
    // The progress text follows the work while it runs.
    const auto progress = model.syncProgress ? model.syncProgress->progress() : nullptr;
    // Releasing the old token removes the previous profile's observer before a new one is added;
    // otherwise its later reports would reach this row.
    progressObserver_.reset();
    if (progress) {
        std::weak_ptr<OVSyncSettingsProfileTableViewCell> weak =
            std::static_pointer_cast<OVSyncSettingsProfileTableViewCell>(self<fnd::Object>());
        const auto report = model.syncProgress;
        const auto token = progress->addObserver([weak, report](const fnd::Progress&) {
            fnd::DispatchQueue::main().async([weak, report] {
                auto cell = weak.lock();
                const std::string shown = report->infoString();
                // An empty text is skipped, so the last progress stays visible until the row is
                // configured again.
                if (cell && !shown.empty()) cell->subtitleLabel()->setText(shown);
            });
        });
        std::weak_ptr<fnd::Progress> observed = progress;
        // A shared_ptr built with a deleter runs it even for a null pointer, which turns it into a
        // plain clean-up hook. Resetting progressObserver_ or destroying the cell therefore
        // removes the observer. The progress is held weakly so that the hook does not prolong its
        // life.
        progressObserver_ = std::shared_ptr<void>(nullptr, [observed, token](void*) {
            if (auto still = observed.lock()) still->removeObserver(token);
        });
    }
    setNeedsLayout();
}

// The error goes to the delegate because a cell cannot present an alert itself; without an error
// or a living delegate the tap does nothing.
void OVSyncSettingsProfileTableViewCell::handleTouchUpInsideWarningButton() {
    auto delegate = delegate_.lock();
    if (error_ && delegate) delegate->syncSettingsProfileTableViewCellPresentError(*error_);
}

// Packs the visible parts from the right edge inwards and leaves the rest to the texts. In a width
// of 343, the spinner starts at 315 and the next part ends at 309. A detail text 60 wide then
// starts at 249, and the title gets 243 - 16 = 227.
void OVSyncSettingsProfileTableViewCell::layoutSubviews() {
    OVReusableCell::layoutSubviews();
    const fnd::Rect bounds = contentView()->bounds();
    const double right = bounds.width() - 8;
    double trailing = right;
    auto place = [&](const std::shared_ptr<ui::View>& view, double width, double height) {
        // A hidden part takes neither width nor gap, so the others close up; visibility has to be
        // settled before layout.
        if (view->isHidden()) return;
        trailing -= width;
        view->setFrame(fnd::Rect(trailing, (bounds.height() - height) / 2, width, height));
        trailing -= 6;
    };
    // The order of these calls is the order on screen from right to left.
    place(activityIndicator_, 20, 20);
    place(warningButton_, 24, 24);
    place(stopedBadgeLabel_, 20, 20);
    stopedBadgeLabel_->layer()->setCornerRadius(10);
    // The twelve extra points leave six at each side of the centred text, clear of the rounded
    // ends.
    const double badgeWidth = badgeLabel_->sizeThatFits(fnd::Size(200, 20)).width + 12;
    place(badgeLabel_, badgeWidth, 20);
    badgeLabel_->layer()->setCornerRadius(10);
    place(syncStateImageView_, 24, 18);
    if (!detailLabel_->isHidden()) {
        // Capped at a third of the row so that a long translation cannot push out the profile's
        // name.
        const double width = std::min(detailLabel_->sizeThatFits(fnd::Size(200, 20)).width, bounds.width() / 3);
        place(detailLabel_, width, 20);
    }
    // Many visible parts in a narrow row could make the remainder negative; zero is the floor.
    const double width = std::max(0.0, trailing - 16);
    if (subtitleLabel_->isHidden()) {
        titleLabel_->setFrame(fnd::Rect(16, 0, width, bounds.height()));
    } else {
        titleLabel_->setFrame(fnd::Rect(16, 6, width, bounds.height() / 2 - 4));
        subtitleLabel_->setFrame(fnd::Rect(16, bounds.height() / 2, width, bounds.height() / 2 - 6));
    }
}

// MARK: section header

void SyncSettingsTableViewSectionHeaderView::buildParts() {
    ui::HeaderFooterView::buildParts();
    titleLabel_ = sssd::label(UIFontOrvane::reportTransactionHeaderFont(), sssd::tint());
    separatorView_ = ui::create<ui::View>();
    separatorView_->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    contentView()->addSubview(titleLabel_);
    contentView()->addSubview(separatorView_);
    contentView()->setBackgroundColor(cg::Color::clear());
}

void SyncSettingsTableViewSectionHeaderView::layoutSubviews() {
    ui::HeaderFooterView::layoutSubviews();
    const fnd::Rect bounds = contentView()->bounds();
    titleLabel_->setFrame(fnd::Rect(16, 0, bounds.width() - 32, bounds.height()));
    // A line half a point thick, placed inside the bottom edge.
    separatorView_->setFrame(fnd::Rect(0, bounds.height() - 0.5, bounds.width(), 0.5));
}

// MARK: screen

void SyncSettingsViewController::registerScreen() {
    // instantiate() comes here each time; the flag keeps the registration to one, also across
    // threads.
    static std::once_flag once;
    std::call_once(once, [] {
        ControllerRegistry::add(std::string(sssd::kStoryboard) + "/" + kClassName,
                                [] { return ui::create<SyncSettingsViewController>(); });
    });
}

// Registers first, so the caller needs no set-up step. The result is null if the registry returns
// nothing or a screen of another class.
std::shared_ptr<SyncSettingsViewController> SyncSettingsViewController::instantiate() {
    registerScreen();
    return std::dynamic_pointer_cast<SyncSettingsViewController>(
        ControllerRegistry::instantiate(std::string(sssd::kStoryboard) + "/" + kClassName));
}

// Cell classes are registered before the data source is set, because the table can ask for rows
// from then on. A model given through setViewModel earlier is kept; otherwise one is made from
// services_ or the shared set. The model's two delegates are set in this method, so a caller's own
// model must be in place before the view loads.
void SyncSettingsViewController::viewDidLoad() {
    if (ui::Environment::current().isPad()) setPreferredContentSize(fnd::Size(375, 562));
    tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAccessibilityIdentifier("syncSettings.table");
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->registerCellClass<OVSyncServiceTypeCell>(OVSyncServiceTypeCell::kClassName);
    tableView_->registerCellClass<OVSyncSettingsProfileTableViewCell>(OVSyncSettingsProfileTableViewCell::kClassName);
    tableView_->registerCellClass<sssd::SyncSettingsActionCell>(sssd::SyncSettingsActionCell::kClassName);
    tableView_->registerCellClass<sssd::SyncSettingsHintCell>("HintCell");
    tableView_->registerHeaderFooterClass<SyncSettingsTableViewSectionHeaderView>("SectionHeader");
    view()->addSubview(tableView_);
    auto me = std::static_pointer_cast<SyncSettingsViewController>(self<fnd::Object>());
    tableView_->setDataSource(me);
    tableView_->setDelegate(me);
    if (!viewModel_) {
        setViewModel(SyncSettingsViewModel::make(navigationController(),
                                                 services_ ? *services_ : SyncSettingsServices::shared()));
    }
    viewModel_->setViewModelUIDelegate(me);
    viewModel_->setUiDelegate(me);
    BaseScreen::viewDidLoad();
    // A tablet shows the settings in a navigation controller of their own: closed, not popped.
    auto navigation = navigationController();
    // Being the first or sole controller means there is nothing to go back to. With another screen
    // below it the count is 2 and the back button serves.
    if (ui::Environment::current().isPad() && (!navigation || navigation->viewControllers().size() <= 1)) {
        makeCloseButton("syncSettings.close");
    }
}

// Moves the handlers from the old model to the new one, so a model still alive elsewhere no longer
// drives this screen. Null just detaches.
void SyncSettingsViewController::setViewModel(std::shared_ptr<SyncSettingsViewModel> model) {
    if (viewModel_) {
        viewModel_->setDidChangedHandler({});
        viewModel_->setDidSelectProfile({});
    }
    viewModel_ = std::move(model);
    if (!viewModel_) return;
    std::weak_ptr<SyncSettingsViewController> weak =
        std::static_pointer_cast<SyncSettingsViewController>(self<fnd::Object>());
    viewModel_->setDidChangedHandler([weak] {
        auto screen = weak.lock();
        // The model may report a change before viewDidLoad has made the table; the first load
        // reads the current state anyway.
        if (screen && screen->tableView()) UITableViewOVReusableCell::reloadDataAndCellsTransparent(*screen->tableView());
    });
    viewModel_->setDidSelectProfile([weak](const std::shared_ptr<UserAccount>& profile) {
        if (auto screen = weak.lock()) screen->didSelectProfile(profile);
    });
}

// Cells read their texts when configured, so a reload is what brings a new language into the rows.
// May run before the table exists.
void SyncSettingsViewController::relabel() {
    setTitle(sssd::text("SyncControllerTitle"));
    if (tableView_) UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
}

void SyncSettingsViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    if (viewModel_) viewModel_->viewWillAppear();
}

void SyncSettingsViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_) tableView_->setFrame(view()->bounds());
}

void SyncSettingsViewController::backButtonClick() {
    // The model hears of the leaving before the base class acts on it.
    if (viewModel_) viewModel_->didSelectBack();
    BaseScreen::backButtonClick();
}

// Shows or removes the button for nearby devices. Repeated calls with true reuse one button, and
// false drops it together with its action.
void SyncSettingsViewController::syncSettingsViewModelBluetoothSyncEnable(bool enable) {
    if (!enable) {
        peersButton_.reset();
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    if (!peersButton_) {
        auto image = cg::Image::imageNamed("bluetooth");
        peersButton_ = ui::BarButtonItem::itemWithImage(
            image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr,
            ui::BarButtonItemStyle::Plain);
        peersButton_->setAccessibilityIdentifier("syncSettings.peers");
        peersButton_->setAction(connections().guarded([this](ui::BarButtonItem&) {
            if (viewModel_) viewModel_->bluetoothButtonClick();
        }));
    }
    navigationItem()->setRightBarButtonItem(peersButton_);
}

// Decides whether a tapped profile may go on to its sharing screen. With iCloud (type 1) it stops
// at once; type 0 passes here and is stopped in shareProfile, which accepts 2 alone.
void SyncSettingsViewController::didSelectProfile(const std::shared_ptr<UserAccount>& profile) {
    if (!profile || !viewModel_) return;
    const auto& services = viewModel_->services();
    if (!services.serviceType || services.serviceType() == 1) return;
    // Without this service the key is empty, so a protected profile has to be asked for its
    // password.
    const std::string lastOpened = services.lastOpenedProfileKey ? services.lastOpenedProfileKey() : std::string();
    // The profile opened last was unlocked when it was opened and is not asked again.
    if (profile->hasPassword() && profile->primaryKey() != lastOpened) {
        // Without a way to ask the password a protected profile stays closed.
        if (!services.askProfilePassword) return;
        std::weak_ptr<SyncSettingsViewController> weak =
            std::static_pointer_cast<SyncSettingsViewController>(self<fnd::Object>());
        // The answer can come after the screen has closed, hence the weak reference; the profile
        // is held so that it is still there when the password is right.
        services.askProfilePassword(navigationController(), profile, [weak, profile] {
            if (auto screen = weak.lock()) screen->shareProfile(profile);
        });
        return;
    }
    shareProfile(profile);
}

// Checks the service type anew, because it may have changed while the password was being asked.
// Without a screen factory, a screen from it or a navigation controller, nothing is pushed.
void SyncSettingsViewController::shareProfile(const std::shared_ptr<UserAccount>& profile) {
    if (!viewModel_ || !viewModel_->services().serviceType || viewModel_->services().serviceType() != 2) return;
    if (!makeSharedProfileScreen_) return;
    auto screen = makeSharedProfileScreen_(profile);
    auto navigation = navigationController();
    if (screen && navigation) navigation->pushViewController(screen, true);
}

void SyncSettingsViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

// Profile cells report here through their delegate when the warning button is tapped.
void SyncSettingsViewController::syncSettingsProfileTableViewCellPresentError(const fnd::Error& error) {
    auto alert = OVAlertModel::errorAlertWithError(error);
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

int64_t SyncSettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

int64_t SyncSettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

// Gives rows stable names for interface tests: a service by its type, as in
// syncSettings.service.2, and a profile by its position in the section. The two action rows differ
// just by their top separator, so changing that flag also renames the row.
std::string SyncSettingsViewController::identifierOfRow(const SyncSettingsRow& row, int64_t index) const {
    if (const auto* service = std::get_if<std::shared_ptr<OVServiceTypeCellViewModel>>(&row)) {
        return "syncSettings.service." + std::to_string((*service)->serviceType());
    }
    if (std::holds_alternative<OVSyncSettingsProfileCellViewModel>(row)) return "syncSettings.profile." + std::to_string(index);
    if (const auto* action = std::get_if<OVCellViewModel>(&row)) {
        return action->needShowTopSeparator ? "syncSettings.cloudData" : "syncSettings.accept";
    }
    return "syncSettings.hint";
}

ui::TableViewCellPtr SyncSettingsViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                               const ui::IndexPath& path) {
    if (!viewModel_) return ui::create<ui::TableViewCell>();
    // A local copy, because the pointers taken by get_if below point into it.
    const SyncSettingsRow row = viewModel_->viewModelAtIndexPath(path.section, path.row);
    ui::TableViewCellPtr cell;
    if (const auto* service = std::get_if<std::shared_ptr<OVServiceTypeCellViewModel>>(&row)) {
        auto made = std::dynamic_pointer_cast<OVSyncServiceTypeCell>(
            table.dequeueReusableCellWithIdentifier(OVSyncServiceTypeCell::kClassName));
        if (made) made->configureForViewModel(*service);
        cell = made;
    } else if (const auto* profile = std::get_if<OVSyncSettingsProfileCellViewModel>(&row)) {
        auto made = std::dynamic_pointer_cast<OVSyncSettingsProfileTableViewCell>(
            table.dequeueReusableCellWithIdentifier(OVSyncSettingsProfileTableViewCell::kClassName));
        if (made) {
            // The delegate is set each time the cell is dequeued, as a fresh cell has none.
            made->setDelegate(std::static_pointer_cast<SyncSettingsViewController>(self<fnd::Object>()));
            made->configureForViewModel(*profile);
        }
        cell = made;
    } else if (const auto* action = std::get_if<OVCellViewModel>(&row)) {
        auto made = std::dynamic_pointer_cast<sssd::SyncSettingsActionCell>(
            table.dequeueReusableCellWithIdentifier(sssd::SyncSettingsActionCell::kClassName));
        if (made) made->configure(*action);
        cell = made;
    } else if (const auto* hint = std::get_if<OVHintLinkCellViewModel>(&row)) {
        auto made = std::dynamic_pointer_cast<sssd::SyncSettingsHintCell>(table.dequeueReusableCellWithIdentifier("HintCell"));
        if (made) made->configure(*hint);
        cell = made;
    }
    // The table needs a cell for each row, so a failed dequeue or an unknown kind of row gives an
    // empty one.
    if (!cell) cell = ui::create<ui::TableViewCell>();
    cell->setAccessibilityIdentifier(identifierOfRow(row, path.row));
    // Separators go between rows: of three rows, 0 and 1 get one and 2 loses any left from reuse.
    if (path.row + 1 < viewModel_->numberOfRowsInSection(path.section)) {
        UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    } else {
        UITableViewCellExtensions::removeCenterBottomSeparator(*cell);
    }
    return cell;
}

// Hints are measured for the table's current width; other rows share the default height.
std::optional<double> SyncSettingsViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& path) {
    if (!viewModel_) return std::nullopt;
    const SyncSettingsRow row = viewModel_->viewModelAtIndexPath(path.section, path.row);
    if (const auto* hint = std::get_if<OVHintLinkCellViewModel>(&row)) {
        return sssd::SyncSettingsHintCell::heightFor(hint->text, table.bounds().width());
    }
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::optional<double> SyncSettingsViewController::tableViewHeightForHeaderInSection(ui::TableView&, int64_t section) {
    // The zero is given explicitly, so a section without a header takes no space instead of
    // falling back to a table default.
    return viewModel_ && viewModel_->hasHeaderInSection(section) ? 25.0 : 0.0;
}

std::shared_ptr<ui::View> SyncSettingsViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                                     int64_t section) {
    // An empty view stands in for a header the section does not have.
    if (!viewModel_ || !viewModel_->hasHeaderInSection(section)) return ui::create<ui::View>();
    auto header = std::dynamic_pointer_cast<SyncSettingsTableViewSectionHeaderView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier("SectionHeader"));
    if (header) header->titleLabel()->setText(viewModel_->headerViewModelInSection(section));
    return header;
}

std::optional<double> SyncSettingsViewController::tableViewHeightForFooterInSection(ui::TableView&, int64_t section) {
    // Footers serve as gaps between sections: of three sections, the first two get 20 points and
    // the last gets none.
    return viewModel_ && section + 1 < viewModel_->numberOfSections() ? 20.0 : 0.0;
}

std::shared_ptr<ui::View> SyncSettingsViewController::tableViewViewForFooterInSection(ui::TableView&, int64_t) {
    return ui::create<ui::View>();
}

void SyncSettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // Deselected before the model acts, since the action may push a screen or reload the table.
    table.deselectRowAtIndexPath(path, true);
    if (viewModel_) viewModel_->didSelectRowAtIndexPath(path.section, path.row);
}

}  // namespace orv
