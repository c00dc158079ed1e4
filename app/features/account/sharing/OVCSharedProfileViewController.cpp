/*
 * Shows who shares a profile and lets the owner invite or revoke members, while anyone else can
 * leave. The data model provides the members; each change queues a rebuild on the main queue,
 * which turns them into ready cells grouped by section, and the table callbacks then answer from
 * that array alone. Owner and non-owner get different sections, but the members stay in section 1
 * for both, and heights, headers and taps rely on that. Revoking and leaving first ask in an
 * alert, then go through the shared services. The layout has to be registered before a screen is
 * instantiated, and makeForProfile attaches the model before the view loads.
 */
#include "app/features/account/sharing/OVCSharedProfileViewController.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/sharing/OVCGenerateCodeViewController.h"
#include "app/features/account/sharing/OVCSharedProfileDataModel.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"

namespace orv {
namespace {

// Together with the class name this forms the registry key, used both when registering and when
// instantiating, so the two places must stay in step.
constexpr const char* kMembersStoryboard = "OVCSyncSharing";
constexpr const char* kMemberCellIdentifier = "ImageTitleDetailCell";
// The share row has its own identifier although it uses the same layout as the member rows. That
// keeps its tint, font and disclosure arrow out of the pool from which member cells are reused.
constexpr const char* kShareCellIdentifier = "shareCell";
constexpr const char* kLeaveCellIdentifier = "leaveButtonCellID";
constexpr const char* kSectionHeaderIdentifier = "SectionHeader";

std::string upperCased(std::string text) {
    // The character is taken as unsigned because toupper is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

void OVCSharedProfileViewController::registerLayout() {
    BalanceSectionHeader::registerClassAndLayout();
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCSharedProfileViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667), ui::TableViewStyle::Plain);
        table->setAccessibilityIdentifier("members.table");
        root->addSubview(table);
        auto footer = context.make<ui::View>(fnd::Rect(0, 0, 375, 80));
        auto footerTitle = context.make<ui::Label>();
        footer->addSubview(footerTitle);
        if (owner) {
            owner->tableView = table;
            // The footer is not added to the root view, so this owning pointer keeps it alive
            // until viewDidLoad hands it to the table. The table and the footer label are held
            // weakly, as their parent views own them.
            owner->tableFooterView = footer;
            owner->tableFooterViewTitle = footerTitle;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kMembersStoryboard) + "/" + kClassName,
                            [] { return ui::create<OVCSharedProfileViewController>(); });
}

std::shared_ptr<OVCSharedProfileViewController> OVCSharedProfileViewController::instantiate() {
    // The cast gives null if the registry returns nothing or a screen of another type, and
    // makeForProfile passes that null on to its caller.
    return std::dynamic_pointer_cast<OVCSharedProfileViewController>(
        ControllerRegistry::instantiate(std::string(kMembersStoryboard) + "/" + kClassName));
}

std::shared_ptr<OVCSharedProfileViewController> OVCSharedProfileViewController::makeForProfile(
    const std::shared_ptr<UserAccount>& profile) {
    auto screen = instantiate();
    if (!screen) return nullptr;
    // The profile is stored twice: the screen's copy gives the title and goes to the invitation
    // screen, while the model's copy decides the member list and is the one used for revoking and
    // leaving. Keep both the same.
    screen->profile = profile;
    auto model = std::make_shared<OVCSharedProfileOVCloudDataModel>();
    // This first load happens before any change handler is set, so it notifies nobody. The update
    // queued in viewDidLoad is what brings these members onto the screen.
    model->setProfile(profile);
    screen->setDataModel(model);
    return screen;
}

void OVCSharedProfileViewController::viewDidLoad() {
    if (ui::Environment::current().isPad()) setPreferredContentSize(fnd::Size(375, 562));
    auto me = std::static_pointer_cast<OVCSharedProfileViewController>(self<fnd::Object>());
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (auto table = tableView.lock()) {
        table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kSectionHeaderIdentifier);
        table->registerCellLayout(ImageTitleDetailCell::kClassName, kMemberCellIdentifier);
        table->registerCellLayout(ImageTitleDetailCell::kClassName, kShareCellIdentifier);
        table->registerCellLayout(ButtonCell::kClassName, kLeaveCellIdentifier);
        table->setDataSource(me);
        table->setDelegate(me);
        // Dequeued once and then kept by the screen, unlike member cells, which are fetched anew
        // on each rebuild. The styling below is therefore done a single time and survives every
        // reload, but the cell layouts must be registered first.
        shareCell_ = std::dynamic_pointer_cast<ImageTitleDetailCell>(table->dequeueReusableCellWithIdentifier(kShareCellIdentifier));
        if (shareCell_) {
            shareCell_->setAccessibilityIdentifier("members.share");
            shareCell_->setTintColor(tint);
            if (auto label = shareCell_->titleLabel()) {
                label->setTextColor(tint);
                label->setFont(UIFontOrvane::titleCellFont());
            }
            shareCell_->setUseCustomSelection(true);
            shareCell_->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            shareCell_->hideDetailLabel(true);
            shareCell_->hideRightImage(true);
            if (auto image = shareCell_->leftImageView.lock()) {
                image->setImage(cg::Image::imageNamed("image-avatar"));
                image->setContentMode(ui::ContentMode::ScaleAspectFit);
            }
        }
        leaveButtonCell_ = std::dynamic_pointer_cast<ButtonCell>(table->dequeueReusableCellWithIdentifier(kLeaveCellIdentifier));
        if (leaveButtonCell_) {
            leaveButtonCell_->setStyle(0);
            if (auto button = leaveButtonCell_->button()) button->setAccessibilityIdentifier("members.leave");
            // Leaving is triggered by the button inside the cell. Row selection does nothing for
            // this section.
            leaveButtonCell_->setButtonTap(connections().guarded([this] { leaveSharing(); }));
        }
        if (auto label = tableFooterViewTitle.lock()) {
            label->setTextColor(UIColorOrvane::placeholderColor().value_or(tint));
            label->setFont(UIFontOrvane::detailCellFont());
            // Zero lets the hint wrap over as many lines as it needs; the layout pass measures the
            // resulting height.
            label->setNumberOfLines(0);
        }
        table->setBackgroundColor(cg::Color::clear());
        if (tableFooterView) tableFooterView->setBackgroundColor(cg::Color::clear());
        table->setTableFooterView(tableFooterView);
    }
    BaseScreen::viewDidLoad();
    updateTableViewDataSource();
    setTitle(profile ? profile->name() : std::string());
    // The custom back button is added only if there is a screen to return to. As the root of its
    // navigation stack, with a count of 1, this screen gets none.
    if (auto navigation = navigationController(); navigation && navigation->viewControllers().size() > 1) {
        auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] {
            backButtonClick();
        }));
        back->setAccessibilityIdentifier("members.back");
        navigationItem()->setLeftBarButtonItem(back);
    }
    // From here on, each reload in the model, such as one after a user or sharing notification,
    // queues a rebuild of the sections.
    if (dataModel_) dataModel_->setDidChangedHandler(connections().guarded([this] { updateTableViewDataSource(); }));
}

// Sets the localised texts that belong to the screen itself, apart from the cell styling, so it
// can run again without building cells. The table reload makes it ask for the section header
// again, whose text is localised when it is requested.
void OVCSharedProfileViewController::relabel() {
    if (shareCell_) {
        if (auto label = shareCell_->titleLabel()) label->setText(localizedText("FSShareTitle"));
    }
    if (leaveButtonCell_) {
        if (auto button = leaveButtonCell_->button()) {
            button->setTitle(localizedText("DeleteAccountButtonTitle"), ui::ControlStates::Normal);
        }
    }
    if (auto label = tableFooterViewTitle.lock()) label->setText(localizedText("OVCShareProfileHint"));
    if (auto table = tableView.lock()) table->reloadData();
}

void OVCSharedProfileViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    // Refreshes on every appearance, so the list also picks up what the model received while
    // another screen covered this one.
    updateTableViewDataSource();
}

void OVCSharedProfileViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    if (auto table = tableView.lock()) table->setFrame(bounds);
    if (tableFooterView) {
        // Leaves 16 points on each side of the hint. For a view 375 wide the label is 343 wide; if
        // its text then needs 40 points, the footer becomes 64 high, with 12 above and 12 below.
        const double width = bounds.width() - 32;
        auto label = tableFooterViewTitle.lock();
        const double height = label ? label->sizeThatFits(fnd::Size(width, 400)).height : 0;
        if (label) label->setFrame(fnd::Rect(16, 12, width, height));
        // The vertical origin is carried over, because the table decides where its footer sits;
        // only width and height are set here.
        tableFooterView->setFrame(fnd::Rect(0, tableFooterView->frame().origin.y, bounds.width(), height + 24));
    }
}

void OVCSharedProfileViewController::updateTableViewDataSource() {
    // Always on a later turn, so that several changes in one turn rebuild in order.
    fnd::DispatchQueue::main().async(connections().guarded([this] { rebuildSections(); }));
}

// Builds all cells up front. An owner with three users listed gets two sections of 1 and 3 rows; a
// non-owner gets three sections of 0, 3 and 1 rows. The empty first section is kept so that the
// members remain at index 1.
void OVCSharedProfileViewController::rebuildSections() {
    auto table = tableView.lock();
    if (!table || !dataModel_) return;
    const bool owner = dataModel_->isProfileOwner();
    std::vector<std::vector<ui::TableViewCellPtr>> sections(owner ? 2 : 3);
    if (owner && shareCell_) sections[0].push_back(shareCell_);
    for (size_t index = 0; index < dataModel_->usersCount(); ++index) {
        auto cell = std::dynamic_pointer_cast<ImageTitleDetailCell>(table->dequeueReusableCellWithIdentifier(kMemberCellIdentifier));
        if (!cell) continue;
        cell->setUseCustomSelection(true);
        cell->hideRightImage(true);
        cell->setAccessibilityIdentifier("members.row." + std::to_string(index));
        dataModel_->configureMemberAccountCell(*cell, index);
        // Cells are appended in model order, because a tap later uses the row number as the index
        // into the model.
        sections[1].push_back(cell);
    }
    if (!owner && leaveButtonCell_) sections[2].push_back(leaveButtonCell_);
    // The new array has to be in place before the reload, since the table's row counts and cells
    // are read from it.
    cellArray_ = std::move(sections);
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
}

void OVCSharedProfileViewController::openSharing() {
    const auto& services = SharedProfileServices::shared();
    // Invitations exist only for the cloud service, type 2. With any other type, or with no
    // service function set, a tap on the share row has no effect.
    if (!services.serviceType || services.serviceType() != 2) return;
    auto screen = OVCGenerateCodeViewController::instantiate();
    if (!screen) return;
    screen->profile = profile;
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

// Asks for confirmation, then has the service exclude the user. The wait view goes up when the
// user confirms and comes down on the main queue once the result arrives, whether it succeeded or
// not.
void OVCSharedProfileViewController::revokeUser(const std::shared_ptr<OVCUser>& user) {
    if (!user) return;
    auto alert = OVAlertModel::alertWithTitle(
        std::nullopt, formatLocalized(localizedText("OVCSharedProfileExcludeMessage"), {user->name().value_or("")}),
        OVAlertModel::Alert);
    // The callbacks hold the screen weakly, so neither an open alert nor a slow request keeps it
    // alive. If it is gone when the answer comes, the interface work is skipped, though the
    // request itself has already been made.
    std::weak_ptr<OVCSharedProfileViewController> weak =
        std::static_pointer_cast<OVCSharedProfileViewController>(self<fnd::Object>());
    auto remove = OVAlertAction::actionWithTitle(
        localizedText("OVCSharedProfileExcludingMessage"), 2, [weak, user](const OVAlertAction&) {
            auto screen = weak.lock();
            if (!screen || !screen->dataModel_) return;
            screen->showWaitViewOfType(0);
            const auto& services = SharedProfileServices::shared();
            if (!services.excludeSharedUser) return;
            services.excludeSharedUser(
                user, screen->dataModel_->profile(), [weak, user](bool success, const std::optional<fnd::Error>& error) {
                    // Moves to the main queue because the completion may arrive on another thread
                    // and views are touched next. The error is copied into the block, since the
                    // reference may not outlive the completion call.
                    fnd::DispatchQueue::main().async([weak, user, success, error] {
                        auto shown = weak.lock();
                        if (!shown) return;
                        shown->hideWaitView();
                        if (success) {
                            if (shown->dataModel_) shown->dataModel_->removeUser(user);
                            // Needed because removeUser changes the list without calling the
                            // change handler. On failure the list stays as it was and the error is
                            // only logged.
                            shown->updateTableViewDataSource();
                        } else {
                            OV_LOG_ERROR("Can't exclude shared user: " +
                                         (error ? error->localizedDescription() : std::string("unknown error")));
                        }
                    });
                });
        });
    remove->setAccessibilityIdentifier("members.revoke.confirm");
    alert->addAction(remove);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), 1, nullptr));
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

void OVCSharedProfileViewController::leaveSharing() {
    if (!dataModel_) return;
    // Captured when the question is asked, so the profile named in the alert is the one that gets
    // deleted, even if the model is given another before the user confirms.
    const auto left = dataModel_->profile();
    auto alert = OVAlertModel::alertWithTitle(
        std::nullopt, formatLocalized(localizedText("OVCSharedProfileLeaveMessage"), {left ? left->name() : ""}),
        OVAlertModel::Alert);
    std::weak_ptr<OVCSharedProfileViewController> weak =
        std::static_pointer_cast<OVCSharedProfileViewController>(self<fnd::Object>());
    auto remove = OVAlertAction::actionWithTitle(localizedText("RemoveButtonTitle"), 2, [weak, left](const OVAlertAction&) {
        // The strong pointer holds the screen until the end of this block, as leaving may open
        // another profile and change the interface before the wait view is hidden and the screen
        // is popped.
        auto screen = weak.lock();
        if (!screen) return;
        screen->showWaitViewOfType(0);
        const auto& services = SharedProfileServices::shared();
        if (services.leaveProfile) services.leaveProfile(left);
        // The service reports no result, so the wait view comes down and the screen is popped as
        // soon as the call returns, even where no matching record was found.
        screen->hideWaitView();
        if (auto navigation = screen->navigationController()) navigation->popViewControllerAnimated(true);
    });
    remove->setAccessibilityIdentifier("members.leave.confirm");
    alert->addAction(remove);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), 1, nullptr));
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

int64_t OVCSharedProfileViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int64_t>(cellArray_.size());
}

int64_t OVCSharedProfileViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    // A section outside the array has no rows, which also covers the time before the first
    // rebuild, when the array is still empty.
    return section >= 0 && section < static_cast<int64_t>(cellArray_.size())
               ? static_cast<int64_t>(cellArray_[section].size())
               : 0;
}

ui::TableViewCellPtr OVCSharedProfileViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                  const ui::IndexPath& path) {
    if (path.section < static_cast<int64_t>(cellArray_.size()) &&
        path.row < static_cast<int64_t>(cellArray_[path.section].size())) {
        return cellArray_[path.section][path.row];
    }
    // The table must always be given a cell, so a path that the current array does not cover gets
    // a plain member cell without content.
    return table.dequeueReusableCellWithIdentifier(kMemberCellIdentifier);
}

std::optional<double> OVCSharedProfileViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath& path) {
    // Only section 0, the share row, takes its height from the model, which gives 60; member and
    // leave rows are 50 high.
    if (path.section == 0 && dataModel_) return dataModel_->cellHeightForUserShareCell();
    return 50;
}

std::optional<double> OVCSharedProfileViewController::tableViewHeightForHeaderInSection(ui::TableView&, int64_t section) {
    // Section 0 needs no header. The leave section still gets 25 points, which show as an empty
    // gap, because only the members section has a header view.
    return section == 0 ? 0 : 25;
}

std::shared_ptr<ui::View> OVCSharedProfileViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                                         int64_t section) {
    if (section != 1) return nullptr;
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kSectionHeaderIdentifier));
    if (!header) return nullptr;
    if (auto label = header->titleLabel()) {
        label->setFont(UIFontOrvane::sectionHeaderBoldFont());
        label->setText(upperCased(localizedText("OVCShareUsersTitle")));
    }
    // Header views are reused and this screen has no total to show, so the sum is cleared each
    // time.
    if (auto label = header->sumLabel()) label->setText("");
    return header;
}

void OVCSharedProfileViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (!dataModel_) return;
    // Only an owner has a row in section 0, so this is always the share row.
    if (path.section == 0) {
        openSharing();
        return;
    }
    const auto& services = SharedProfileServices::shared();
    // Revoking needs all of these at once: a member row, the owner looking at it, a user who is
    // not the owner, and service type 2. Tapping the owner's own row therefore only clears the
    // selection. The sign check comes before the cast, as a negative row would turn into a huge
    // index.
    if (path.section == 1 && dataModel_->isProfileOwner() && path.row >= 0 &&
        dataModel_->isSharedUserAtIndex(static_cast<size_t>(path.row)) && services.serviceType &&
        services.serviceType() == 2) {
        revokeUser(dataModel_->userAtIndex(static_cast<size_t>(path.row)));
    }
}

}  // namespace orv
