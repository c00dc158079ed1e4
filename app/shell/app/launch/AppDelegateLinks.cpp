// What other applications, the extensions, the system's search and the home screen hand to the
// application: links and files, continued activities and quick actions. Each kind goes to the
// code that owns it; what needs an open, unlocked profile waits for one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/files/StatementSniffer.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/kit/services/ApplicationShortcutController.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLComponents.h"
#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

constexpr const char* kTodayNewTransaction = "//tw_new_transaction";
constexpr const char* kTodayEditTransaction = "//tw_edit_transaction";
constexpr const char* kTodayAllTransactions = "//tw_all_transactions";
// The localised title of the transfer question takes the edition's name.
constexpr const char* kTransferQuestionTitleKey = "TransferFromOtherEditionTitle";

// Changes only A to Z and passes other bytes through, so multi-byte text stays intact and the
// result does not depend on the locale.
std::string lowercasedASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// Returns what follows the last dot, without the dot and in its original case: "a.tar.gz" gives
// "gz". A name without a dot, one that ends in its only dot, and one whose only dot comes first
// (".back") all give an empty string.
std::string pathExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Expects the tab bar to be the first child of the window's root controller. Returns null when the
// window, its root or the children are absent, or when the first child is of another type, so
// callers must test the result.
std::shared_ptr<ui::TabBarController> embeddedTabBar(const std::shared_ptr<ui::Window>& window) {
    auto root = window ? window->rootViewController() : nullptr;
    if (!root || root->childViewControllers().empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ui::TabBarController>(root->childViewControllers().front());
}

// A value that is not a dictionary, a missing key and an entry that is not a string all give
// nullopt. The text is copied, so the result does not depend on the lifetime of the options.
std::optional<std::string> optionalString(const fnd::Value& options, const char* key) {
    const fnd::Value* value = options.isDictionary() ? options.find(key) : nullptr;
    const std::string* text = value ? value->string() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

// Answers true just for the three callbacks implemented below: opened URLs, continued activities
// and quick actions. A new link callback has to be added here as well as implemented.
bool AppDelegate::respondsToLinkCallback(ui::ApplicationDelegateCallback callback) const {
    using Callback = ui::ApplicationDelegateCallback;
    return callback == Callback::OpenURLOptions || callback == Callback::ContinueUserActivity ||
           callback == Callback::PerformActionForShortcutItem;
}

// ---- Links and files.

bool AppDelegate::applicationOpenURLOptions(ui::Application& application, const std::string& url,
                                            const fnd::Value& options) {
    (void)application;
    const auto sourceApplication =
        optionalString(options, ui::kApplicationOpenURLOptionsSourceApplicationKey);
    // The full URL goes to the debug line alone; the info line stays without it.
    OV_LOG_INFO("AppDelegate openURL: options:");
    OV_LOG_DEBUG("AppDelegate openURL:" + url +
                 " options: source application = " + sourceApplication.value_or("(none)"));
    auto& hooks = ShellHooks::shared();
    const auto components = fnd::URLComponents::componentsWithString(url);
    // The scheme is compared without regard to case, so "FILE:" counts too. A URL that does not
    // parse, or has no scheme, is treated as a link and not as a file.
    const bool isFileURL =
        components && components->scheme() && lowercasedASCII(*components->scheme()) == "file";
    if (isFileURL) {
        openFileURL(url);
    } else {
        // Order matters here: the first owner that claims the link ends the dispatch, and neither
        // the later handlers nor cloud sync see it.
        if (hooks.onlineBanking && hooks.onlineBanking->openURL(url, sourceApplication)) {
            return true;
        }
        if (hooks.goalWidgets) {
            // A non-null coordinator means that the link was taken. It is handed to the delegate
            // before returning, as this local would otherwise release it.
            if (auto coordinator = hooks.goalWidgets->handleWidgetURL(url)) {
                setGoalsWidgetActionViewCoordinator(std::move(coordinator));
                return true;
            }
        }
        // An installed hook replaces the built-in handling entirely; openTodayWidgetURL runs only
        // without one. Neither branch reports whether the link was recognised, so control goes on
        // to cloud sync.
        if (hooks.todayWidgetLink) {
            hooks.todayWidgetLink(url);
        } else {
            openTodayWidgetURL(url);
        }
    }
    // Reached by every file URL, after openFileURL has dealt with it, and by links that neither
    // online banking nor the goal widgets claimed.
    if (hooks.cloudSync) {
        const fnd::Value* annotation =
            options.isDictionary() ? options.find(ui::kApplicationOpenURLOptionsAnnotationKey)
                                   : nullptr;
        // Without an annotation an empty value is passed, so the service gets one in either case.
        hooks.cloudSync->interceptOpenURL(url, sourceApplication,
                                          annotation ? *annotation : fnd::Value());
    }
    return true;
}

// Sorts a file in a fixed order: transfer files and backups by extension, then statements by
// content, then statements by name alone. The first match wins, so a file ending in "back" is
// never sniffed for statement data.
void AppDelegate::openFileURL(const std::string& url) {
    const std::string name = OVFilesUtils::openedFileName(url);
    const std::string extension = pathExtension(name);
    for (const char* transferExtension : kTransferFileExtensions) {
        if (extension == transferExtension) {
            // An earlier transfer alert is closed first, so it is not still up when this file
            // raises its own question.
            if (auto prompts = ShellHooks::shared().prompts) {
                prompts->closeTransferAlertIfExists();
            }
            // Set before transferDataWithUrl, which can mark the transfer completed before it
            // returns if the file cannot be read.
            isTransferRun_ = true;
            AppWideSettings::askedTransferFromOldOrvane();
            transferDataWithUrl(url);
            return;
        }
    }
    const std::string lowered = lowercasedASCII(extension);
    if (lowered == "back") {
        openBackupFile(url);
        return;
    }
    // A statement is told by what it holds, whatever its name says; its copy takes the
    // extension of its kind, by which the statement screens open it.
    const auto components = fnd::URLComponents::componentsWithString(url);
    // A URL that does not parse gives no kind, which leaves the decision to the name.
    const auto kind = components ? StatementSniffer::kindOfFile(components->path())
                                 : StatementSniffer::Kind::kNone;
    // Used only when the content shows no known kind; a recognised content takes precedence over
    // the name.
    const bool statementName = lowered == "csv" || OVStringUtils::getFileExtension(name) ==
                                                       OVStringUtils::kFileKindStatement;
    // A CSV statement called "report.txt" gets "csv" as the extension of its copy, while
    // "report.CSV" passes no replacement because the comparison uses the lowered form.
    if (kind == StatementSniffer::Kind::kCsv) {
        openStatementFile(url, true,
                          lowered == "csv" ? std::nullopt : std::optional<std::string>("csv"));
    } else if (kind == StatementSniffer::Kind::kOfx) {
        // The replacement extension is needed only when the name is not already classed as a
        // statement; "report.txt" holding OFX data is copied as "ofx".
        const bool ofxName =
            OVStringUtils::getFileExtension(name) == OVStringUtils::kFileKindStatement;
        openStatementFile(url, false, ofxName ? std::nullopt : std::optional<std::string>("ofx"));
    } else if (statementName) {
        // Named as a statement but not read as one: the statement screens say why.
        openStatementFile(url, lowered == "csv");
    } else {
        // Only statements, backups and transfer files are taken: any other file (one of the
        // system's among them) is never copied into the documents folder.
        OV_LOG_WARN("AppDelegate: The opened file " + OVFilesUtils::safeOpenedFileName(name) +
                    " is not a kind of file the application takes");
        // The user sees the same cleaned name as the log, not the raw one from the URL.
        showUnknownFileAlert(OVFilesUtils::safeOpenedFileName(name));
    }
}

void AppDelegate::showUnknownFileAlert(const std::string& name) {
    presentAlertModel(OVAlertModel::infoAlertWithTitle(
        std::nullopt, OVStringFormat::stringWithFormat(
                          InterfaceLanguage::localizedString("OpenedFileUnknown"), {name})));
}

// Copies the file before deciding whether to show it now or hold it, because both outcomes work
// with the path of the copy. The csv flag affects only that decision, not the copying.
void AppDelegate::openStatementFile(const std::string& url, bool csv,
                                    const std::optional<std::string>& extension) {
    auto path = copyOpenedFile(url, std::nullopt, extension);
    if (!path) {
        // The failure is logged; an earlier file that waits keeps waiting.
        return;
    }
    // A protected profile shows a CSV file at once only while it is open and unlocked; any
    // other statement file always waits for the next password entry.
    const bool hold =
        lastProfileIsProtected() && (!csv || isShownAuthView() || openProfileProvider() == nullptr);
    // Without a protected last profile nothing is held, even if no profile is open yet. With one,
    // a CSV file passes only when the lock screen is down and a profile is open; an OFX file is
    // held even then.
    if (hold) {
        // Only the latest file waits.
        importFilePath_ = std::move(path);
        return;
    }
    // The path is captured by value because the local optional is gone when the delayed block
    // runs. The weak pointer keeps the pending block from prolonging the delegate's life.
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    fnd::DispatchQueue::main().asyncAfter(kShowImportFileDelay, [weakSelf, path = *path] {
        if (auto self = weakSelf.lock()) {
            self->showLoadedImportFile(path);
        }
    });
}

void AppDelegate::showLoadedImportFile(const std::string& path) {
    // If the balance controller is absent or is not a MainBalanceScreen, the file is not loaded
    // and nothing is reported.
    if (auto* accounts = dynamic_cast<MainBalanceScreen*>(mainBalanceController_.get())) {
        accounts->loadImportFile(path);
    }
}

// Imports off the main thread, then returns to it for openRestoreBackupWithPath, which changes the
// interface and the observer field. The block holds the service strongly, so it outlives the
// import, but the delegate only weakly.
void AppDelegate::openBackupFile(const std::string& url) {
    auto backups = ShellHooks::shared().backupImport;
    if (!backups) {
        OV_LOG_WARN("AppDelegate: No backup service takes the opened backup file");
        return;
    }
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::High).async([weakSelf, backups, url] {
        auto path = backups->importBackupFromURL(url);
        fnd::DispatchQueue::main().async([weakSelf, path] {
            if (auto self = weakSelf.lock()) {
                self->openRestoreBackupWithPath(path);
            }
        });
    });
}

// Passes three stages. With no open profile it registers a wait and is called again once data is
// loaded; behind the lock it drops the request; otherwise it selects the More tab and opens the
// backup list after a delay.
void AppDelegate::openRestoreBackupWithPath(const std::optional<std::string>& path) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (openProfileProvider() == nullptr) {
        // One waiting restore: a later request takes the place of an earlier one.
        if (didLoadDataProviderNotificationObserver_) {
            center.removeObserver(didLoadDataProviderNotificationObserver_);
            didLoadDataProviderNotificationObserver_.reset();
        }
        std::weak_ptr<AppDelegate> weakSelf =
            std::static_pointer_cast<AppDelegate>(shared_from_this());
        // Delivery on the main queue keeps the second call on the same thread as the interface
        // work it does.
        didLoadDataProviderNotificationObserver_ = center.addObserver(
            DatabaseProvider::kDidLoadDataProviderNotification, nullptr,
            &fnd::OperationQueue::mainQueue(), [weakSelf, path](const fnd::Notification&) {
                auto self = weakSelf.lock();
                // An empty token means that the wait has already ended, so a delivery still queued
                // does nothing.
                if (!self || !self->didLoadDataProviderNotificationObserver_) {
                    return;
                }
                // The observer is removed and its token cleared before the call below. That call
                // may register a new wait, and clearing afterwards would lose the new token.
                fnd::NotificationCenter::defaultCenter().removeObserver(
                    self->didLoadDataProviderNotificationObserver_);
                self->didLoadDataProviderNotificationObserver_.reset();
                self->openRestoreBackupWithPath(path);
            });
        return;
    }
    // This follows the open-profile check, so a restore that waited for its profile is also tested
    // against the lock when it comes back. A dropped request is not kept for after the unlock.
    if (lastProfileIsProtected() && isShownAuthView()) {
        OV_LOG_INFO("AppDelegate: The restore of an opened backup is dropped behind the lock");
        return;
    }
    // The selection is set only when another tab is showing.
    if (auto tabs = embeddedTabBar(window_); tabs && tabs->selectedIndex() != kMoreTab) {
        tabs->setSelectedIndex(kMoreTab);
    }
    if (auto tabs = moreViewController_ ? moreViewController_->tabBarController() : nullptr) {
        if (auto color = UIColorOrvane::viewControllerBackgroundColor()) {
            tabs->view()->setBackgroundColor(*color);
        }
    }
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // The More screen is looked up when the delay ends, not when it starts, so the controller
    // current at that moment is used. If it is missing or of another type, nothing opens.
    fnd::DispatchQueue::main().asyncAfter(kOpenBackupListDelay, [weakSelf, path] {
        auto self = weakSelf.lock();
        auto* more = self ? dynamic_cast<MoreScreen*>(self->moreViewController_.get()) : nullptr;
        if (more) {
            more->openBackupListViewControllerWithRestoreBackupPath(path);
        }
    });
}

// Turns the result of the file utility into a plain path. The error is logged here, so callers
// need only test for nullopt and can give up quietly.
std::optional<std::string> AppDelegate::copyOpenedFile(
    const std::string& url, const std::optional<std::string>& folder,
    const std::optional<std::string>& extension) {
    auto copy = OVFilesUtils::copyOpenedFile(
        url, folder ? std::optional<std::filesystem::path>(*folder) : std::nullopt, extension);
    if (!copy) {
        OV_LOG_WARN("AppDelegate: Can't copy the opened file " +
                    copy.error().localizedDescription());
        return std::nullopt;
    }
    return copy->string();
}

// ---- Transfers from older editions.

void AppDelegate::transferDataWithUrl(const std::string& url) {
    OV_LOG_INFO("Transfer data from old app version");
    auto hook = ShellHooks::shared().dataTransfer;
    auto transfer = hook ? hook->makeTransfer() : nullptr;
    // The tests run left to right, so the file is loaded only into a transfer that exists. A
    // missing hook, a hook that makes no transfer and an unreadable file all end in the same way.
    if (!transfer || !transfer->loadTransferInfoFromUrl(url)) {
        // Nothing to ask about: the transfer is over.
        OV_LOG_WARN("AppDelegate: The transfer file cannot be read");
        isTransferCompleted_ = true;
        return;
    }
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // Only a transfer that would replace a profile here asks first.
    const bool replaces = transfer->hasExistingProfileInTransferData();
    // The block shares ownership of the transfer, which keeps the loaded information alive after
    // this method returns.
    fnd::DispatchQueue::main().async([weakSelf, transfer, replaces] {
        if (auto self = weakSelf.lock()) {
            replaces ? self->presentTransferQuestion(transfer) : self->startTransferData(transfer);
        }
    });
}

void AppDelegate::presentTransferQuestion(
    const std::shared_ptr<ExternalAppDataTransfer>& transfer) {
    const std::string appName = transfer->transferAppName();
    std::optional<std::string> message;
    // transferDataWithUrl comes here only when a profile would be replaced; the check keeps the
    // replacement warning out of the question for any other caller.
    if (transfer->hasExistingProfileInTransferData()) {
        message = OVStringFormat::stringWithFormat(
            InterfaceLanguage::localizedString("ReplaceMessage"), {appName});
    }
    auto model = OVAlertModel::alertWithTitle(
        OVStringFormat::stringWithFormat(
            InterfaceLanguage::localizedString(kTransferQuestionTitleKey), {appName}),
        message, OVAlertModel::Alert);
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // The action holds the transfer strongly, so it lives as long as the alert may still need it,
    // and the delegate weakly.
    model->addAction(std::make_shared<OVAlertAction>(
        InterfaceLanguage::localizedString("TransferButtonTitle"), OVAlertAction::Default,
        [weakSelf, transfer](const OVAlertAction&) {
            if (auto self = weakSelf.lock()) {
                self->startTransferData(transfer);
            }
        }));
    model->addAction(std::make_shared<OVAlertAction>(
        InterfaceLanguage::localizedString("CancelButtonTitle"), OVAlertAction::Cancel,
        [weakSelf, transfer](const OVAlertAction&) {
            // The transfer's data is removed on cancel even if the delegate is gone; only the
            // completion flag needs the delegate.
            transfer->removeTransferData();
            if (auto self = weakSelf.lock()) {
                self->isTransferCompleted_ = true;
            }
        }));
    if (auto root = rootViewController()) {
        UIViewControllerOVAlertModel::presentAlert(*root, model);
    }
}

void AppDelegate::startTransferData(const std::shared_ptr<ExternalAppDataTransfer>& transfer) {
    auto& activity = ActivityManager::sharedInstance();
    // Hiding is disabled before the wait view is shown, and the completion reverses this: it
    // enables hiding first and hides second. Keep the two calls paired, or the view's hiding stays
    // disabled after the transfer.
    activity.disableHideWaitView();
    activity.showWaitViewWithType(18);
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    transfer->tranferFromOldOrvaneWithCompletionHandler([weakSelf] {
        auto finish = [weakSelf] {
            // Only the flag depends on the delegate. The wait view belongs to a shared manager, so
            // it is released even if the delegate no longer exists.
            if (auto self = weakSelf.lock()) {
                self->isTransferCompleted_ = true;
            }
            auto& manager = ActivityManager::sharedInstance();
            manager.enableHideWaitView();
            manager.hideWaitView();
        };
        // The completion may arrive on another thread. On the main thread the finish runs at once;
        // otherwise it is queued there, as it touches the interface.
        fnd::isMainThread() ? finish() : fnd::DispatchQueue::main().async(finish);
    });
}

// ---- The Today extension's links.

void AppDelegate::openTodayWidgetURL(const std::string& url) {
    // Only the resource specifier counts (what follows the scheme's colon): any scheme works.
    const size_t colon = url.find(':');
    // Text without a colon has no resource part and is ignored.
    if (colon == std::string::npos) {
        return;
    }
    // The result is not used, so an unknown resource has no effect here.
    openTodayWidgetResource(url.substr(colon + 1));
}

// Returns true when the resource named a known action and that action was started, false when
// nothing matched. Matching is exact and case-sensitive, apart from the suffix allowed after the
// new-transaction name.
bool AppDelegate::openTodayWidgetResource(const std::string& resource) {
    const std::string newTransaction = kTodayNewTransaction;
    if (resource == newTransaction) {
        goto_newTransaction();
    } else if (resource.size() > newTransaction.size() + 1 &&
               resource.compare(0, newTransaction.size() + 1, newTransaction + "_") == 0) {
        // The suffix needs at least one character. The name has 20, so "//tw_new_transaction_abc"
        // passes "abc", cut from position 21, while "//tw_new_transaction_" with nothing after the
        // underscore matches no branch and returns false.
        goto_newTransaction(resource.substr(newTransaction.size() + 1));
    } else if (resource == kTodayEditTransaction) {
        goto_editTransaction();
    } else if (resource == kTodayAllTransactions) {
        goto_allTransactions();
    } else {
        return false;
    }
    return true;
}

// ---- Continued activities.

bool AppDelegate::applicationContinueUserActivity(
    ui::Application& /*application*/, const ui::UserActivity& activity,
    ui::UserActivityRestorationHandler /*restoration*/) {
    OV_LOG_INFO("AppDelegate continueUserActivity: " + activity.activityType);
    OV_LOG_DEBUG("AppDelegate continueUserActivity (title = " + activity.title.value_or("") +
                 ", type = " + activity.activityType + ")");
    if (activity.activityType == ui::kSearchableItemActionType) {
        const fnd::Value* identifier =
            activity.userInfo.isDictionary()
                ? activity.userInfo.find(ui::kSearchableItemActivityIdentifier)
                : nullptr;
        const std::string* key = identifier ? identifier->string() : nullptr;
        // The key is set before openTransactionFromSearch, which takes no argument. An identifier
        // that is missing or is not a string is passed on as nullopt.
        setTransactionFromSearchPrimaryKey(key ? std::optional<std::string>(*key) : std::nullopt);
        openTransactionFromSearch();
    } else if (activity.activityType == ui::kUserActivityTypeBrowsingWeb && activity.webpageURL) {
        // The page address travels in the notification under kRedirectURLKey, so this code needs
        // no reference to whoever waits for the redirect. A browsing activity without an address
        // posts nothing.
        fnd::NotificationCenter::defaultCenter().post(
            kPlaidRedirectURLNotification, nullptr,
            fnd::Value::dictionary({{kRedirectURLKey, fnd::Value(*activity.webpageURL)}}));
    }
    return true;
}

// ---- Quick actions.

void AppDelegate::applicationPerformActionForShortcutItem(ui::Application& /*application*/,
                                                          const ui::ApplicationShortcutItem& item,
                                                          ui::ShortcutItemCompletion completion) {
    OV_LOG_INFO("AppDelegate performActionForShortcutItem " + item.type);
    OV_LOG_DEBUG("AppDelegate performActionForShortcutItem (title = " + item.localizedTitle +
                 ", type = " + item.type + ")");
    const bool handled =
        ApplicationShortcutController::sharedInstance()->handleApplicationShortcutItem(item);
    // The system learns from this call whether the action was handled; an empty completion is
    // skipped.
    if (completion) {
        completion(handled);
    }
}

// Handles a quick action that was stored in launchedShortcutItem_, at most once; further calls
// find the field empty and return.
void AppDelegate::checkNeedHandleShortcutItem() {
    if (!launchedShortcutItem_) {
        return;
    }
    const auto item = std::move(*launchedShortcutItem_);
    // Moving the item out leaves the optional still engaged, so it must be reset explicitly. Doing
    // so before the handler runs means that a nested call cannot handle the same item twice.
    launchedShortcutItem_.reset();
    ApplicationShortcutController::sharedInstance()->handleApplicationShortcutItem(item);
}

}  // namespace orv
