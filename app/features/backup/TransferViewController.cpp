/*
 * Lets the user pick accounts, has them written to one transfer file and offers that file to other
 * applications. viewDidLoad wires the buttons and the table and fills dataArray_; a tapped row
 * goes through toggle, which keeps selectedArray_, the row's mark and the transfer button in step.
 * transferButtonClick passes selectedArray_ to Backuper behind the wait view, then showOpenIn
 * opens the document menu, whose delegate calls end in closeButtonClick. Closures that are stored
 * or queued hold the screen weakly, so they do not keep a closed screen alive.
 */
#include "app/features/backup/TransferViewController.h"

#include <algorithm>
#include <filesystem>

#include "app/domain/backup/Backuper.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/InterfaceOrientation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {
namespace {

std::string transferText(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

}  // namespace

TransferViewController::TransferViewController() = default;
TransferViewController::~TransferViewController() = default;

void TransferViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // With the choice emptied here, the checkEnabledTransferButton call at the end leaves the
    // transfer button off until a row is chosen.
    selectedArray_.clear();
    dataArray_.clear();
    // The screen owns its bar buttons and they own their actions, so a strong capture would form a
    // cycle that keeps the screen from being freed.
    std::weak_ptr<TransferViewController> weakSelf = self<TransferViewController>();
    closeButton_ = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    closeButton_->setAccessibilityIdentifier("transfer.close");
    closeButton_->setAction([weakSelf](ui::BarButtonItem&) {
        if (auto screen = weakSelf.lock()) {
            screen->closeButtonClick();
        }
    });
    transferButton_ =
        ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    transferButton_->setAccessibilityIdentifier("transfer.go");
    transferButton_->setAction([weakSelf](ui::BarButtonItem&) {
        if (auto screen = weakSelf.lock()) {
            screen->transferButtonClick();
        }
    });
    navigationItem()->setLeftBarButtonItem(closeButton_);
    navigationItem()->setRightBarButtonItem(transferButton_);
    if (auto table = tableView()) {
        table->registerCellClass<BaseTableCell>(kCellIdentifier);
        table->setDataSource(self<TransferViewController>());
        table->setDelegate(self<TransferViewController>());
    }
    // localize uses both buttons without a null check, so the handler is set after they have been
    // made. It also gives them their titles, which are empty until then.
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->localize();
        }
    });
    loadData();
    checkEnabledTransferButton();
}

void TransferViewController::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    ViewController::viewWillTransitionToSize(size, coordinator);
    // Equal sides count as portrait: 667 by 375 gives LandscapeLeft, 375 by 667 gives Portrait.
    // LandscapeLeft stands in for both landscape directions, as a size cannot tell them apart.
    const cg::InterfaceOrientation orientation = size.width > size.height
                                                     ? cg::InterfaceOrientation::LandscapeLeft
                                                     : cg::InterfaceOrientation::Portrait;
    if (auto navigation = navigationController()) {
        navigation->view()->setBackgroundColor(
            UIColorOrvane::viewControllerBackgroundColorForInterfaceOrientation(orientation)
                .value_or(cg::Color::clear()));
    }
}

void TransferViewController::localize() {
    closeButton_->setTitle(transferText("CloseButtonTitle"));
    transferButton_->setTitle(transferText("TransferButtonTitle"));
    setTitle(transferText("SelectAccountButtonTitle"));
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// Rebuilds the rows from the account store. A null at any step, be it the profile list, its logic
// or its array, leaves the table empty instead of failing. selectedArray_ is not touched here.
void TransferViewController::loadData() {
    dataArray_.clear();
    auto accounts = Backuper::profileList();
    auto logic = accounts ? accounts->accountLogic() : nullptr;
    auto list = logic ? logic->arrayObject() : nullptr;
    if (list) {
        for (const auto& object : list->snapshot()) {
            // Objects of another type are skipped, so a row number is an index into dataArray_ and
            // not a position in the store's list.
            if (auto profile = std::dynamic_pointer_cast<UserAccount>(object)) {
                dataArray_.push_back(profile);
            }
        }
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
    }
}

void TransferViewController::checkEnabledTransferButton() {
    // The method is public and can be called before viewDidLoad has made the button.
    if (transferButton_) {
        transferButton_->setEnabled(!selectedArray_.empty());
    }
}

// MARK: - Table

int64_t TransferViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 1;
}

int64_t TransferViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(dataArray_.size());
}

ui::TableViewCellPtr TransferViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    // A row outside dataArray_ gets its cell back unfilled, which keeps the index below in range.
    if (!cell || path.row < 0 || path.row >= static_cast<int64_t>(dataArray_.size())) {
        return cell;
    }
    const auto& profile = dataArray_[static_cast<size_t>(path.row)];
    cell->setAccessibilityIdentifier("transfer.row." + std::to_string(path.row));
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (const auto& label = cell->textLabel()) {
        label->setText(profile->name());
        label->setFont(UIFontOrvane::titleCellFont());
        label->setTextColor(tint);
    }
    cell->setTintColor(tint);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    // The comparison is by pointer, so two accounts with the same name are marked independently of
    // each other.
    const bool chosen =
        std::find(selectedArray_.begin(), selectedArray_.end(), profile) != selectedArray_.end();
    if (chosen) {
        auto mark = ui::create<ui::ImageView>();
        mark->setImage(cg::Image::imageNamed("checkMark-left"));
        mark->sizeToFit();
        mark->setAccessibilityIdentifier("transfer.row." + std::to_string(path.row) + ".chosen");
        cell->setAccessoryView(mark);
    } else {
        // Cells are reused, so a mark left by a chosen row has to be cleared, or it would show on
        // a row that was not chosen.
        cell->setAccessoryView(nullptr);
    }
    return cell;
}

void TransferViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                              const ui::IndexPath& path) {
    if (path.row < 0 || path.row >= static_cast<int64_t>(dataArray_.size())) {
        return;
    }
    // The account is copied out now because toggle runs after the deselect animation. If
    // dataArray_ were reloaded in between, the row number could by then stand for another account.
    auto profile = dataArray_[static_cast<size_t>(path.row)];
    std::weak_ptr<TransferViewController> weakSelf = self<TransferViewController>();
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [weakSelf, profile,
                                                                             path] {
        if (auto screen = weakSelf.lock()) {
            screen->toggle(profile, path);
        }
    });
}

// The vector's order is the order of choosing, since an erased account that is chosen again goes
// to the end. With A and B chosen, tapping A twice gives first B, then B and A.
void TransferViewController::toggle(const std::shared_ptr<UserAccount>& profile,
                                    const ui::IndexPath& path) {
    auto found = std::find(selectedArray_.begin(), selectedArray_.end(), profile);
    if (found != selectedArray_.end()) {
        selectedArray_.erase(found);
    } else {
        selectedArray_.push_back(profile);
    }
    if (auto table = tableView()) {
        // The reload makes the table ask for this row's cell again, and the cell takes its mark
        // from selectedArray_, so the change above has to come first.
        table->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Automatic);
    }
    checkEnabledTransferButton();
}

// MARK: - Transfer

void TransferViewController::transferButtonClick() {
    auto& activity = ActivityManager::sharedInstance();
    // These two calls are undone on each of the three ways out below (screen gone, file written,
    // writing failed) by enableHideWaitView and then hideWaitView. A new way out needs the same
    // pair, or the wait view would stay up.
    activity.disableHideWaitView();
    activity.showWaitViewWithType(kWaitViewType);
    std::weak_ptr<TransferViewController> weakSelf = self<TransferViewController>();
    // createFileForTransfer runs on the main thread and holds it until it returns. Queuing it lets
    // this tap finish first, which gives the wait view a chance to appear.
    fnd::DispatchQueue::main().async([weakSelf] {
        auto screen = weakSelf.lock();
        if (!screen) {
            ActivityManager::sharedInstance().enableHideWaitView();
            ActivityManager::sharedInstance().hideWaitView();
            return;
        }
        fnd::Error error;
        const bool written = Backuper::createFileForTransfer(screen->selectedArray_, &error);
        if (written) {
            // The wait view is taken down before the screen is looked up, so it goes away even if
            // the screen was freed in the meantime; the menu then opens with nothing over it.
            fnd::DispatchQueue::main().async([weakSelf] {
                ActivityManager::sharedInstance().enableHideWaitView();
                ActivityManager::sharedInstance().hideWaitView();
                if (auto shown = weakSelf.lock()) {
                    shown->showOpenIn();
                }
            });
            return;
        }
        ActivityManager::sharedInstance().enableHideWaitView();
        ActivityManager::sharedInstance().hideWaitView();
        // The failure leaves the screen open and the choice as it was, so the user can try again
        // once the alert is gone.
        screen->presentMessage(transferText("ErrorDialogTitle"), error.localizedDescription());
    });
}

void TransferViewController::presentMessage(const std::optional<std::string>& title,
                                            const std::string& message) {
    auto alert = OVAlertModel::alertWithTitle(title, message, OVAlertModel::Alert);
    // The action has no handler, so OK dismisses the alert and nothing more follows.
    alert->addAction(OVAlertAction::actionWithTitle(transferText("OkButtonTitle"),
                                                    OVAlertAction::Default, nullptr));
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

void TransferViewController::showOpenIn() {
    const std::filesystem::path file = Backuper::transferPath();
    std::error_code ec;
    // The error_code form does not throw for a file system error but returns false, so a path that
    // cannot be examined gets the same message as a missing file.
    if (!std::filesystem::exists(file, ec)) {
        presentMessage(std::nullopt, transferText("TransferErrorTitle"));
        return;
    }
    // Kept in a member because the menu stays open after this method returns; a local pointer
    // could let the controller be freed under it. Each call replaces the one before.
    documentController_ = ui::create<ui::DocumentInteractionController>(file);
    documentController_->setUTI(kDocumentType);
    documentController_->setDelegate(
        std::static_pointer_cast<ui::DocumentInteractionControllerDelegate>(
            self<TransferViewController>()));
    if (fnd::Device::isPad()) {
        documentController_->presentOpenInMenuFromBarButtonItem(transferButton_, true);
    } else {
        documentController_->presentOpenInMenuFromRect(view()->frame(), view(), true);
    }
}

void TransferViewController::documentInteractionControllerDidEndSendingToApplication(
    ui::DocumentInteractionController& controller, const std::string&) {
    std::error_code ec;
    // A failed removal is ignored through ec, so the screen closes either way.
    std::filesystem::remove(controller.url(), ec);
    closeButtonClick();
}

// Nothing is removed here, so a file whose menu was dismissed without sending stays at
// transferPath.
void TransferViewController::documentInteractionControllerDidDismissOpenInMenu(
    ui::DocumentInteractionController&) {
    closeButtonClick();
}

void TransferViewController::closeButtonClick() {
    // The navigation controller around the screen is what was presented, so the dismissal goes to
    // it. The other branch serves a screen presented without one.
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    } else {
        dismissViewControllerAnimated(true, nullptr);
    }
}

void TransferViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

// Runs the same pass as scrolling does, whether or not the table goes on decelerating, so the flag
// is ignored.
void TransferViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

}  // namespace orv
