// The watch exchange's session, context and requests: the controller's life cycle, the
// application context's merge, the open profile's observers and everything that arrives from
// the watch.

#include "app/domain/exchange/watch/WatchExtensiontDataController.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/BSONSerialization.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/exchange/watch/WatchOpenProfile.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace watch_controller_detail {

// A missing key reads as an empty string, so a context that never held a value compares like one
// holding "".
std::string stringAt(const fnd::Value::Dictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    return found != dictionary.end() ? found->second.stringOr("") : std::string();
}

// The result is a pointer, not a copy, so use it only while the dictionary passed in lives
// unchanged. Null means that the key is missing or holds another kind of value.
const fnd::Value::Dictionary* dictionaryAt(const fnd::Value::Dictionary& dictionary,
                                           const std::string& key) {
    const auto found = dictionary.find(key);
    return found != dictionary.end() ? found->second.dictionary() : nullptr;
}

// A number under `key`; none when missing or of another kind.
std::optional<double> numberAt(const fnd::Value::Dictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    // The kind is tested first, so that a value of another kind is reported as none and not
    // converted.
    if (found == dictionary.end() || !found->second.isNumber()) return std::nullopt;
    return found->second.doubleValue();
}

}  // namespace watch_controller_detail

namespace wcd = watch_controller_detail;

// One set of hooks serves the whole process. It is handed out by reference, so a hook set here is
// seen at the next call of sharedInstance or executeWhenLoaded.
WatchControllerHooks& WatchControllerHooks::shared() {
    static WatchControllerHooks hooks;
    return hooks;
}

std::shared_ptr<WatchExtensiontDataController> WatchExtensiontDataController::sharedInstance() {
    const auto& hooks = WatchControllerHooks::shared();
    // Asked at each call and ahead of the static below. A null answer is therefore not remembered,
    // and a later call can still build the controller. An unset hook counts as a phone.
    if (hooks.isPhone && !hooks.isPhone()) return nullptr;
    static const std::shared_ptr<WatchExtensiontDataController> controller = [] {
        // Without session support the controller is still built, with a null session. The methods
        // that use `session_` therefore test it first, either directly or through
        // isWatchAppInstalled.
        auto session = wc::Session::isSupported() ? wc::Session::defaultSession() : nullptr;
        return makeWithSession(std::move(session));
    }();
    return controller;
}

std::shared_ptr<WatchExtensiontDataController> WatchExtensiontDataController::makeWithSession(
    std::shared_ptr<wc::Session> session) {
    auto controller = std::shared_ptr<WatchExtensiontDataController>(
        new WatchExtensiontDataController(std::move(session)));
    // Kept apart from the constructor because init calls shared_from_this, which works only once a
    // shared_ptr owns the object.
    controller->init();
    return controller;
}

// The transaction queue is serial, so its blocks run one after another in the order they were
// queued. The two operation queues are made later, at first use.
WatchExtensiontDataController::WatchExtensiontDataController(std::shared_ptr<wc::Session> session)
    : session_(std::move(session)),
      transactionProcessQueue_(fnd::DispatchQueue::makeSerial(kTransactionProcessQueueLabel)) {}

WatchExtensiontDataController::~WatchExtensiontDataController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (session_) session_->setDelegate({});
}

void WatchExtensiontDataController::init() {
    auto self = std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    if (session_ && wc::Session::isSupported()) {
        // The delegate is set before the activation, so that the activation's outcome has a
        // receiver.
        session_->setDelegate(std::weak_ptr<wc::SessionDelegate>(self));
        session_->activate();
    }
    // The notification blocks hold the controller weakly. A strong capture would let the
    // notification centre keep it alive, and the destructor that removes the observers would not
    // run.
    std::weak_ptr<WatchExtensiontDataController> weakSelf = self;
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(std::weak_ptr<const void>(self), notifications::kDidLoadDataProviderNotification,
                       [weakSelf](const fnd::Notification&) {
                           if (auto controller = weakSelf.lock()) controller->didLoadDataProviderNotificationHandler();
                       });
    center.addObserver(std::weak_ptr<const void>(self), notifications::kLastUserAccountLoadedNotification,
                       [weakSelf](const fnd::Notification&) {
                           if (auto controller = weakSelf.lock()) controller->lastAccountLoadedNotificationHandler();
                       });
    // With no profile open yet, the first load notice only publishes the context. With one already
    // open the flag is false, and the first notice generates data as well.
    isFirstTimeDataProviderInitialization_ = watchOpenProfile() == nullptr;
    updateApplicationContextIfNeeded();
}

// The mutex keeps two threads from each making a queue at first use. The limit of one makes
// generations run one at a time, so two of them never overlap.
std::shared_ptr<fnd::OperationQueue> WatchExtensiontDataController::generateDataOperationQueue() {
    std::lock_guard lock(queuesMutex_);
    if (!generateDataOperationQueue_) {
        generateDataOperationQueue_ = fnd::OperationQueue::make("watch.generateData");
        generateDataOperationQueue_->setMaxConcurrentOperationCount(1);
    }
    return generateDataOperationQueue_;
}

// A queue of its own, so that file work and generation do not wait in one line, though each is
// still done one operation at a time.
std::shared_ptr<fnd::OperationQueue> WatchExtensiontDataController::fileCoordinatorOperationQueue() {
    std::lock_guard lock(queuesMutex_);
    if (!fileCoordinatorOperationQueue_) {
        fileCoordinatorOperationQueue_ = fnd::OperationQueue::make("watch.fileCoordinator");
        fileCoordinatorOperationQueue_->setMaxConcurrentOperationCount(1);
    }
    return fileCoordinatorOperationQueue_;
}

// Waits for the queues in turn: generation, then file work, then transactions. Work that a later
// queue adds to one already waited for is not covered.
void WatchExtensiontDataController::waitUntilIdle() {
    generateDataOperationQueue()->waitUntilAllOperationsAreFinished();
    fileCoordinatorOperationQueue()->waitUntilAllOperationsAreFinished();
    // The queue is serial, so this empty block runs after everything queued before it, and the
    // call returns when that work is finished.
    transactionProcessQueue_->sync([] {});
}

// MARK: Session state

bool WatchExtensiontDataController::isWatchAppInstalled() const {
    // The null test comes first and guards the two calls after it.
    return session_ && session_->isPaired() && session_->isWatchAppInstalled();
}

bool WatchExtensiontDataController::isSessionActivated() const {
    // True implies that `session_` is not null. Callers such as updateApplicationContext rely on
    // this and use the session without a test of their own.
    return isWatchAppInstalled() && session_->activationState() == wc::ActivationState::activated;
}

void WatchExtensiontDataController::activationDidComplete(wc::Session&, wc::ActivationState state,
                                                          const std::optional<fnd::Error>& error) {
    OV_LOG_DEBUG("activationDidCompleteWithState: " + std::to_string(int64_t(state)) +
                 (error ? " error: " + error->localizedDescription() : std::string()));
}

void WatchExtensiontDataController::sessionDidBecomeInactive(wc::Session&) {
    OV_LOG_DEBUG("sessionDidBecomeInactive");
}

void WatchExtensiontDataController::sessionDidDeactivate(wc::Session&) {
    OV_LOG_DEBUG("sessionDidDeactivate");
}

void WatchExtensiontDataController::sessionWatchStateDidChange(wc::Session&) {
    const auto directory = isWatchAppInstalled() ? session_->watchDirectoryURL() : std::nullopt;
    if (!directory) {
        // Readiness is dropped along with the directory, so an app that is installed again counts
        // as new even when its directory has the same path.
        isSessionReady_ = false;
        readyDirectory_.reset();
        return;
    }
    // The state is read when the notice is handled, not when it was sent: an unpairing and a
    // pairing with another watch handled late both find the new watch, so readiness is kept
    // per watch directory, and a new one gets everything again.
    if (isSessionReady_.load() && readyDirectory_ == *directory) return;
    const auto made = watchDirectoryURL();
    OV_LOG_DEBUG("watchDirectoryURL: " + (made ? made->string() : std::string()));
    // Without an open profile there is nothing to send, yet the directory is still marked ready
    // below. The data then follows from the notices that a profile was loaded.
    if (watchOpenProfile()) {
        updateApplicationContextIfNeeded();
        generateDataForWatch();
    }
    // The directory is stored before the flag turns true, so a true flag goes with a directory
    // that has been recorded.
    readyDirectory_ = *directory;
    isSessionReady_ = true;
}

// MARK: Application context

int64_t WatchExtensiontDataController::notificationDaysForSetting(int64_t setting) {
    // The setting is a position in a list of choices, so 0 means seven days and 4 means zero days.
    // An unknown setting gives -1, the same value updateNotificationSettings assumes for a missing
    // entry, so it adds nothing to a fresh context.
    switch (setting) {
        case 0: return 7;
        case 1: return 5;
        case 2: return 3;
        case 3: return 1;
        case 4: return 0;
        default: return -1;
    }
}

void WatchExtensiontDataController::updateApplicationContextIfNeeded() {
    // Held across both the reading of the current context and the merge, so that no other update
    // falls in between. updateApplicationContext locks the same mutex again on this thread, so the
    // mutex has to be recursive.
    std::lock_guard lock(contextMutex_);
    updateApplicationContext(session_ ? session_->applicationContext() : fnd::Value::Dictionary{});
}

// Answers whether a setting differed from `base`, not whether anything was published: the result
// is also true when the session is not activated or the publishing failed.
// didReceiveApplicationContext uses it to decide whether to generate data.
bool WatchExtensiontDataController::updateApplicationContext(const fnd::Value::Dictionary& base) {
    std::lock_guard lock(contextMutex_);
    // The whole context is replaced when it is published, so the steps work on a full copy and
    // keys that none of them owns are carried along.
    fnd::Value::Dictionary copy = base;
    // Every step runs, whatever the ones before answered.
    const bool international = updateInternationalizationSettings(copy);
    const bool reminders = updateNotificationSettings(copy);
    const bool profile = updateCurrentProfileSettings(copy);
    const bool changed = international || reminders || profile;
    if (changed && isSessionActivated()) {
        // Possible when `base` came from the watch and not from the session: the merge can then
        // arrive at exactly what was published last. The time stamp makes the dictionary differ,
        // so that it counts as a new context and is delivered again.
        if (fnd::Value(copy) == fnd::Value(session_->applicationContext())) {
            copy["changeTag"] = fnd::Date::now().timeIntervalSince1970();
        }
        if (auto published = session_->updateApplicationContext(copy); !published) {
            // The context stays as it was; the next merge tries again.
            OV_LOG_ERROR(published.error().localizedDescription());
        }
    }
    return changed;
}

bool WatchExtensiontDataController::updateInternationalizationSettings(fnd::Value::Dictionary& context) {
    const std::string language = InterfaceLanguage::currentLanguage();
    const std::string locale = InterfaceLanguage::currentLocale().localeIdentifier();
    const std::string oldLanguage = wcd::stringAt(context, "currentLanguage");
    const std::string oldLocale = wcd::stringAt(context, "currentLocaleIdentifier");
    // Both values are rewritten when either differs. If the language stays "en" and the locale
    // goes from "en_US" to "en_GB", both keys are stored and the answer is true.
    if (language == oldLanguage && locale == oldLocale) return false;
    context["currentLanguage"] = language;
    context["currentLocaleIdentifier"] = locale;
    return true;
}

bool WatchExtensiontDataController::updateNotificationSettings(fnd::Value::Dictionary& context) {
    const int64_t days = notificationDaysForSetting(AppWideSettings::notificationSettings());
    const auto found = context.find("notificationDays");
    // A missing entry, or one that is no number, reads as -1. A real choice of zero days therefore
    // still differs from it and gets written.
    const int64_t old = found != context.end() && found->second.isNumber() ? found->second.integerValue() : -1;
    if (days == old) return false;
    context["notificationDays"] = fnd::Value::integer(days);
    return true;
}

bool WatchExtensiontDataController::updateCurrentProfileSettings(fnd::Value::Dictionary& context) {
    auto accounts = AccountDataProvider::sharedProvider();
    auto provider = watchOpenProfile();
    auto last = accounts ? accounts->lastAccount() : nullptr;
    // All of these are needed before anything is compared. Otherwise the profile entries already
    // in the context stay as they are and no change is reported.
    if (!accounts || !provider || provider->accountPrimaryKey().empty() || !last) return false;
    const std::string key = last->primaryKey();
    auto profile = std::dynamic_pointer_cast<UserAccount>(last);
    // An account that is no UserAccount counts as having the date 0, which is also what a missing
    // entry reads as further down.
    const double restore = profile ? OVDatePeriods::timeInterval(profile->dateDownloadFile()) : 0;
    // The date is stored in whole seconds, so it must also be compared in whole seconds. With
    // 1000.6 against a stored 1000, the unrounded value would differ at each merge and the context
    // would be published again and again.
    const double wholeRestore = std::floor(restore);
    const std::string oldKey = wcd::stringAt(context, "currentProfilePK");
    const double oldRestore = wcd::numberAt(context, "currentProfileRestoreDate").value_or(0);
    if (key == oldKey && wholeRestore == oldRestore) return false;
    context["currentProfilePK"] = key;
    context["currentProfileRestoreDate"] = fnd::Value::integer(static_cast<int64_t>(wholeRestore));
    return true;
}

void WatchExtensiontDataController::updateTransactionActionDateIfNeeded(double actionDate) {
    if (!session_) return;
    std::lock_guard lock(contextMutex_);
    auto context = session_->applicationContext();
    const double current = wcd::numberAt(context, "transactionActionDate").value_or(0);
    // The date only moves forward. With 100 stored, both 90 and 100 return here, and 101 goes on.
    // Written as a negated comparison, it also turns away a NaN.
    if (!(current < actionDate)) return;
    context["transactionActionDate"] = actionDate;
    if (isSessionActivated()) {
        if (auto published = session_->updateApplicationContext(context); !published) {
            OV_LOG_ERROR(published.error().localizedDescription());
        }
    }
}

void WatchExtensiontDataController::publishRejectedKeys(const std::vector<std::string>& keys) {
    if (!session_ || keys.empty()) return;
    // The entry is changed by reading the whole context and writing it back, so this takes the
    // same lock as the merges. Otherwise one side could overwrite what the other had just added.
    std::lock_guard lock(contextMutex_);
    auto context = session_->applicationContext();
    fnd::Value::Array list;
    if (const auto found = context.find("rejectedTransactionKeys");
        found != context.end() && found->second.array()) {
        // A copy, so the list can grow and be trimmed before it goes back into the context. An
        // entry that is no array is replaced by a fresh list.
        list = *found->second.array();
    }
    for (const auto& key : keys) list.emplace_back(key);
    // New keys go to the end and the excess is cut from the front, so the oldest are forgotten
    // first. With a limit of N, N - 1 stored keys and 3 new ones make N + 2, and the first 2 are
    // erased.
    if (list.size() > kRejectedKeysKept) {
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kRejectedKeysKept));
    }
    context["rejectedTransactionKeys"] = std::move(list);
    if (isSessionActivated()) {
        if (auto published = session_->updateApplicationContext(context); !published) {
            OV_LOG_ERROR(published.error().localizedDescription());
        }
    }
}

// MARK: Observing the open profile

void WatchExtensiontDataController::startDataProviderObserving() {
    auto provider = watchOpenProfile();
    if (!provider) return;
    // The controller itself is the target under which the callbacks are registered, and
    // stopDataProviderObserving removes them by the same pointer. The callbacks capture it weakly.
    auto self = shared_from_this();
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(self);
    const auto generate = [weakSelf] {
        if (auto controller = weakSelf.lock()) controller->generateDataForWatch();
    };
    // This forgets the earlier logics without removing their targets. Call
    // stopDataProviderObserving first, as both notice handlers do, or there is no list left to
    // detach them with.
    observedLogics_.clear();
    if (auto accounts = provider->getLogic<BalanceLogic>()) {
        accounts->addTarget(self, generate);
        // A second, separate registration, so that a change of index also generates data. It has
        // to be removed separately as well.
        accounts->addIndexChangedTarget(self, LogicSelector(&WatchExtensiontDataController::generateDataForWatch));
        observedLogics_.push_back(accounts);
    }
    if (auto transactions = provider->getLogic<TransactionLogic>()) {
        // Transactions take their own path, because the watch is told about the change in addition
        // to the new data being generated.
        transactions->addTarget(self, [weakSelf] {
            if (auto controller = weakSelf.lock()) controller->transactionLogicPerformHandler();
        });
        observedLogics_.push_back(transactions);
    }
    if (auto categories = provider->getLogic<CategoryLogic>()) {
        categories->addTarget(self, generate);
        observedLogics_.push_back(categories);
    }
    if (auto plans = provider->getLogic<PlanItemLogic>()) {
        plans->addTarget(self, generate);
        observedLogics_.push_back(plans);
    }
    if (auto currencies = provider->getLogic<CurrencyLogic>()) {
        currencies->addTarget(self, generate);
        observedLogics_.push_back(currencies);
    }
}

void WatchExtensiontDataController::stopDataProviderObserving() {
    auto self = shared_from_this();
    for (const auto& weak : observedLogics_) {
        // The list holds the logics weakly, so those of a closed profile may already be gone. Such
        // entries are skipped.
        auto logic = std::dynamic_pointer_cast<BaseLogic>(weak.lock());
        if (!logic) continue;
        logic->removeTarget(self);
        // The counterpart of addIndexChangedTarget, which was registered for the balances alone.
        if (auto accounts = std::dynamic_pointer_cast<BalanceLogic>(logic)) accounts->removeIndexChangedTarget(self);
    }
    observedLogics_.clear();
}

void WatchExtensiontDataController::didLoadDataProviderNotificationHandler() {
    // Stopping must come before starting, since it needs the list that startDataProviderObserving
    // clears. Together they move the observers from the former profile's logics to those of the
    // open one.
    stopDataProviderObserving();
    startDataProviderObserving();
    updateApplicationContextIfNeeded();
    // The first profile load publishes only: the profile list's notice that follows generates.
    if (!isFirstTimeDataProviderInitialization_) generateDataForWatch();
    // Cleared at the end, so the exception holds for one notice and later ones generate data.
    isFirstTimeDataProviderInitialization_ = false;
}

void WatchExtensiontDataController::lastAccountLoadedNotificationHandler() {
    stopDataProviderObserving();
    startDataProviderObserving();
    // With no profile open, the observers are already detached, and the files and the context are
    // left as they are.
    if (watchOpenProfile()) {
        // Clearing comes before generating, because in the other order it could remove the new
        // profile's files.
        clearExtensionDataDirectory();
        updateApplicationContextIfNeeded();
        generateDataForWatch();
    }
}

void WatchExtensiontDataController::transactionLogicPerformHandler() {
    if (isSessionActivated()) {
        const fnd::Value::Dictionary notice{{"messageIdentifier", "transactionChanged"}};
        // A reachable watch gets the notice at once as a message, with no reply expected.
        // Otherwise it goes as a user info transfer, which the system queues and delivers later.
        if (session_->isReachable()) {
            session_->sendMessage(notice, nullptr,
                                  [](const fnd::Error& error) { OV_LOG_ERROR(error.localizedDescription()); });
        } else {
            session_->transferUserInfo(notice);
        }
    }
    // Runs whether or not a notice could be sent, because the data has changed in either case.
    generateDataForWatch();
}

// MARK: What arrives from the watch

void WatchExtensiontDataController::executeWhenLoaded(std::function<void()> block) {
    // With a hook the block may run later, after the caller has returned. That is why the
    // receivers below capture the controller weakly and their arguments by value. Without a hook
    // it runs at once on the calling thread.
    const auto& hooks = WatchControllerHooks::shared();
    if (hooks.executeWhenDataProviderIsLoaded) {
        hooks.executeWhenDataProviderIsLoaded(std::move(block));
    } else {
        block();
    }
}

void WatchExtensiontDataController::didReceiveMessage(wc::Session&, const fnd::Value::Dictionary& message) {
    OV_LOG_DEBUG(fnd::Value(message).description());
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    executeWhenLoaded([weakSelf, message] {
        auto self = weakSelf.lock();
        // A message without a reply handler can ask for one thing here, a full regeneration. One
        // with another request, or with none, ends at this line.
        if (!self || wcd::stringAt(message, "request") != "generateData") return;
        self->clearExtensionDataDirectory();
        self->updateApplicationContextIfNeeded();
        self->generateDataForWatch();
    });
}

void WatchExtensiontDataController::didReceiveMessageWithReply(
    wc::Session&, const fnd::Value::Dictionary& message,
    std::function<void(const fnd::Value::Dictionary&)> replyHandler) {
    OV_LOG_DEBUG(fnd::Value(message).description());
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    executeWhenLoaded([weakSelf, message, replyHandler] {
        auto self = weakSelf.lock();
        if (!self) return;
        // The answer is computed inside the block, so the watch gets its reply once the data
        // provider is loaded and not from a half-loaded state.
        replyHandler(self->handleWatchKitExtensionRequest(message));
    });
}

void WatchExtensiontDataController::didReceiveApplicationContext(wc::Session&,
                                                                 const fnd::Value::Dictionary& context) {
    OV_LOG_DEBUG(fnd::Value(context).description());
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    executeWhenLoaded([weakSelf, context] {
        auto self = weakSelf.lock();
        // The watch's own context is the base of the merge, so its values are compared with the
        // phone's. If the watch holds "en" and the phone uses "de", the phone's values are
        // published and data is generated. If all agree, nothing is sent, so the exchange comes to
        // rest.
        if (self && self->updateApplicationContext(context)) self->generateDataForWatch();
    });
}

void WatchExtensiontDataController::didReceiveUserInfo(wc::Session&, const fnd::Value::Dictionary& userInfo) {
    OV_LOG_DEBUG(fnd::Value(userInfo).description());
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    executeWhenLoaded([weakSelf, userInfo] {
        // Takes the same path as a message with a reply, but a user info transfer has no way back,
        // so the result is dropped.
        if (auto self = weakSelf.lock()) self->handleWatchKitExtensionRequest(userInfo);
    });
}

void WatchExtensiontDataController::didReceiveFile(wc::Session&, const wc::SessionFile& file) {
    const auto name = file.metadata.find("name");
    const std::string fileName = name != file.metadata.end() ? name->second.stringOr("") : std::string();
    OV_LOG_DEBUG(fileName);
    // The name comes from the metadata sent along, not from the file's path. A file without a
    // name, or with another one, is ignored.
    if (fileName != "transactions") return;
    // Read here: the file is gone once this callback returns.
    std::error_code error;
    // The overload with an error code reports a missing file without throwing. The size is checked
    // before reading, so that an oversized file is never loaded into memory.
    const auto size = std::filesystem::file_size(file.fileURL, error);
    // The error is tested first, because a failed call returns the largest possible number as the
    // size. A file of exactly the limit is still accepted.
    if (error || size > kBatchFileSizeLimit) {
        OV_LOG_ERROR("Watch extension data controller: a transactions file of " +
                     (error ? std::string("unknown size") : std::to_string(size) + " bytes") + " was refused");
        return;
    }
    std::ifstream in(file.fileURL, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fnd::Data contents(bytes.data(), bytes.size());
    std::weak_ptr<WatchExtensiontDataController> weakSelf =
        std::static_pointer_cast<WatchExtensiontDataController>(shared_from_this());
    // The bytes are captured by value, so they outlive both the callback and the file. Decoding
    // waits with the rest until the data provider is loaded.
    executeWhenLoaded([weakSelf, contents] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto decoded = BSONSerialization::arrayFromBSON(contents);
        if (!decoded || !decoded->array()) {
            OV_LOG_ERROR("Watch extension data controller: a transactions file that is no BSON array was refused");
            return;
        }
        // The byte limit does not tell how many requests a file holds, so they are counted after
        // decoding. A batch above the limit is refused as a whole and none of its requests is
        // handled.
        if (decoded->array()->size() > kBatchRequestLimit) {
            OV_LOG_ERROR("Watch extension data controller: a transactions file of " +
                         std::to_string(decoded->array()->size()) + " requests was refused");
            return;
        }
        self->handleTransactionRequests(*decoded->array());
    });
}

}  // namespace orv
