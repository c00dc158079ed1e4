/*
 * Builds the rows of a sync settings list out of the callbacks in SyncSettingsServices and decides
 * what a tap on a row leads to. A reload reads the service type and the profiles on a serial
 * queue, then installs the list and its sections together on the main queue and reports the
 * change, after which the rows are asked for by section and index. Taps may pass through sign-in,
 * a renewed sign-in or e-mail verification first; their success callbacks return to the model and
 * carry on with the pending step. Service type 2 is the service with a profiles section, 1 is
 * iCloud, and other values are titled as disabled. The callbacks given to services hold the model
 * weakly, so a flow that ends after the model is gone does nothing.
 */
#include "app/features/account/syncsettings/SyncSettingsViewModel.h"

#include <algorithm>

#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "platform/ui/NavigationController.h"

namespace orv {

namespace sync_settings_model_detail {

std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

// Works byte by byte, so in the default C locale only ASCII letters change and the bytes of UTF-8
// characters stay as they are. The lambda takes unsigned char because tolower is undefined for
// negative values other than EOF.
std::string lowered(const std::string& value) {
    std::string out = value;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string uppered(const std::string& value) {
    std::string out = value;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Replaces the first "%@" of `format` with `value`.
std::string formatted(std::string format, const std::string& value) {
    // The search runs once, before the insertion, so a "%@" inside the value itself is not
    // expanded. "Sent to %@." with "a" gives "Sent to a."; a format without the placeholder comes
    // back unchanged.
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

// Lets a service callback be left unset: the call then yields the value-initialised result, such
// as false, 0, an empty string or an empty optional. An unset isLoggedIn therefore reads as signed
// out and an unset serviceType as type 0. Where a missing callback has to mean something else, the
// caller tests it itself, as viewModelForProfile does for isSyncAvailable.
template <typename F, typename... A>
auto call(const F& function, A&&... arguments) {
    using R = decltype(function(std::forward<A>(arguments)...));
    if (!function) return R{};
    return function(std::forward<A>(arguments)...);
}

}  // namespace sync_settings_model_detail

namespace ssmd = sync_settings_model_detail;

// MARK: service rows

OVServiceTypeCellViewModel::OVServiceTypeCellViewModel(int64_t serviceType) : serviceType_(serviceType) {}

// The two service names are fixed and not localized; every type other than 1 and 2 gets the
// localized "disabled" title.
std::string OVServiceTypeCellViewModel::title() const {
    if (serviceType_ == 2) return "Orvane";
    if (serviceType_ == 1) return "iCloud";
    return ssmd::text("DisabledTitle");
}

std::string OVServiceTypeCellViewModel::statusString() const {
    std::lock_guard lock(mutex_);
    return statusString_;
}

bool OVServiceTypeCellViewModel::needShowWarningBadge() const {
    std::lock_guard lock(mutex_);
    return needShowWarningBadge_;
}

// The inner block releases the mutex before notifyChanged, which locks it again; holding it across
// the call would deadlock on a non-recursive mutex. The handler runs on the calling thread, and
// also when the new text equals the old one, so a listener that draws has to switch to the main
// queue itself.
void OVServiceTypeCellViewModel::setStatusString(std::string status) {
    {
        std::lock_guard lock(mutex_);
        statusString_ = std::move(status);
    }
    notifyChanged();
}

void OVServiceTypeCellViewModel::setNeedShowWarningBadge(bool show) {
    {
        std::lock_guard lock(mutex_);
        needShowWarningBadge_ = show;
    }
    notifyChanged();
}

void OVServiceTypeCellViewModel::setChangedHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    changed_ = std::move(handler);
}

// Copies the handler under the lock and calls the copy outside it, because a handler will
// typically read statusString() or needShowWarningBadge(), which take the same mutex.
void OVServiceTypeCellViewModel::notifyChanged() {
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        changed = changed_;
    }
    if (changed) changed();
}

// MARK: the model

std::shared_ptr<SyncSettingsViewModel> SyncSettingsViewModel::make(
    std::shared_ptr<ui::NavigationController> navigationController, SyncSettingsServices services) {
    std::shared_ptr<SyncSettingsViewModel> model(
        new SyncSettingsViewModel(std::move(navigationController), std::move(services)));
    // start() has to wait until the shared_ptr owns the object: weak_from_this() is empty inside
    // the constructor, and the first load and the observers would then never reach the model.
    model->start();
    return model;
}

SyncSettingsViewModel::SyncSettingsViewModel(std::shared_ptr<ui::NavigationController> navigationController,
                                             SyncSettingsServices services)
    : navigationController_(std::move(navigationController)),
      services_(std::move(services)),
      loadDataQueue_(fnd::DispatchQueue::makeSerial("SyncSettingsViewModel")),
      loadGeneration_(std::make_shared<std::atomic<uint64_t>>(0)) {}

// Rows are handed out as shared pointers and may outlive the model, so their handlers are cleared
// here. Peer sync is stopped only when this model started it.
SyncSettingsViewModel::~SyncSettingsViewModel() {
    // Loads still queued find a newer generation and drop their results.
    loadGeneration_->fetch_add(1);
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : observers_) center.removeObserver(token);
    for (const auto& [type, row] : viewModelsByServiceType_) row->setChangedHandler({});
    statusObserver_.reset();
    if (peerSyncStarted_ && services_.stopPeerSync) services_.stopPeerSync();
}

// Two kinds of reaction: reload reads the profiles and the service type again, while changed only
// reports that the existing rows should be asked for anew, which is enough where the row values
// are computed on each request.
void SyncSettingsViewModel::start() {
    reloadData();
    std::weak_ptr<SyncSettingsViewModel> weak = weak_from_this();
    auto reload = [weak](const fnd::Notification&) {
        if (auto model = weak.lock()) model->reloadData();
    };
    auto changed = [weak](const fnd::Notification&) {
        if (auto model = weak.lock()) model->didChanged();
    };
    auto& center = fnd::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(OVProfileSyncProgressTracker::kDidChangeNotification, reload));
    observers_.push_back(center.addObserver(OVCAuth::kAuthChangedNotification, changed));
    observers_.push_back(center.addObserver(OVCSyncLocalStore::kUserChangedNotification, reload));
    observers_.push_back(center.addObserver(OVCSyncLocalStore::kProfileSharedInfoChangedNotification, reload));
    observers_.push_back(center.addObserver("OVCSendProfilesFinishedNotification", changed));
}

void SyncSettingsViewModel::reloadData() {
    // Each call takes the next number and thereby outdates the loads before it. If two calls come
    // quickly and take 1 and 2, the block of load 1 finds 2 in the counter and returns without
    // reading the profiles.
    const uint64_t generation = loadGeneration_->fetch_add(1) + 1;
    // The counter is shared rather than a plain member, so that queued blocks can still compare
    // against it after the model is destroyed.
    auto latest = loadGeneration_;
    std::weak_ptr<SyncSettingsViewModel> weak = weak_from_this();
    // The two callbacks are copied so that the block can run them without touching the model. They
    // run on the loading queue here, although other methods call serviceType directly, so both
    // must tolerate being called away from the main thread.
    const auto serviceType = services_.serviceType;
    const auto allProfiles = services_.allProfiles;
    loadDataQueue_->async([weak, latest, generation, serviceType, allProfiles] {
        if (latest->load() != generation) return;
        const int64_t type = serviceType ? serviceType() : 0;
        std::vector<std::shared_ptr<UserAccount>> profiles;
        if (type == 2 && allProfiles) profiles = allProfiles();
        // Null entries are dropped before sorting because the comparison dereferences both sides;
        // didSelectBack also relies on the list holding no null.
        profiles.erase(std::remove(profiles.begin(), profiles.end(), nullptr), profiles.end());
        // Sorts by name without regard to ASCII case and breaks ties by primary key, so "Anna" and
        // "anna" keep the same relative order from one reload to the next.
        std::stable_sort(profiles.begin(), profiles.end(), [](const auto& a, const auto& b) {
            const std::string left = ssmd::lowered(a->name());
            const std::string right = ssmd::lowered(b->name());
            if (left != right) return left < right;
            return a->primaryKey() < b->primaryKey();
        });
        // A section number is a position in this list, not a kind: position 1 is Profiles with
        // service type 2 but CloudData otherwise. Other methods must look up sections_[section]
        // before they compare kinds.
        std::vector<int64_t> sections =
            type == 2 ? std::vector<int64_t>{Services, Profiles, CloudData} : std::vector<int64_t>{Services, CloudData};
        fnd::DispatchQueue::main().async([weak, latest, generation, profiles = std::move(profiles),
                                          sections = std::move(sections)]() mutable {
            // Checked a second time because a newer reload may have begun while this result waited
            // for the main queue; without it an older list could be shown briefly.
            if (latest->load() != generation) return;
            if (auto model = weak.lock()) model->apply(std::move(profiles), std::move(sections));
        });
    });
}

// Profiles and sections are replaced in the same main queue step and before didChanged, so a
// listener that asks for row counts sees both from the same load.
void SyncSettingsViewModel::apply(std::vector<std::shared_ptr<UserAccount>> profiles, std::vector<int64_t> sections) {
    allProfiles_ = std::move(profiles);
    sections_ = std::move(sections);
    didChanged();
}

// Services adds one hint row after the service types; Profiles adds the invitation row and a hint.
// With 3 profiles there are 5 rows: 0 to 2 are profiles, 3 accepts an invitation and 4 is the
// hint. With no profiles the last two are rows 0 and 1. viewModelAtIndexPath and
// didSelectRowAtIndexPath depend on this layout and must change with it.
int64_t SyncSettingsViewModel::numberOfRowsInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    switch (sections_[section]) {
        case Services: return static_cast<int64_t>(serviceTypes_.size()) + 1;
        case Profiles: return static_cast<int64_t>(allProfiles_.size()) + 2;
        case CloudData: return 2;
        default: return 0;
    }
}

SyncSettingsRow SyncSettingsViewModel::viewModelAtIndexPath(int64_t section, int64_t row) {
    // An invalid section becomes kind -1, which matches none of the branches, so the result is an
    // empty hint row instead of a read outside sections_.
    const int64_t kind = section >= 0 && section < numberOfSections() ? sections_[section] : -1;
    const int64_t count = numberOfRowsInSection(section);
    if (kind == Services && row >= 0 && row < static_cast<int64_t>(serviceTypes_.size())) {
        return serviceTypeViewModel(serviceTypes_[row]);
    }
    if (kind == Services && row == count - 1) {
        return OVHintLinkCellViewModel{ssmd::text("OVCHint") + " " + ssmd::text("OVCHintICloud"), ""};
    }
    if (kind == Profiles && row >= 0 && row < static_cast<int64_t>(allProfiles_.size())) {
        return viewModelForProfile(allProfiles_[row]);
    }
    if (kind == Profiles && row == count - 2) return OVCellViewModel{ssmd::text("FSAcceptInvitation"), false};
    if (kind == Profiles && row == count - 1) return OVHintLinkCellViewModel{ssmd::text("OVCShareProfileHint"), ""};
    if (kind == CloudData && row == 0) return OVCellViewModel{ssmd::text("GDPRData"), true};
    if (kind == CloudData && row == 1) {
        // The link words are placed inside the text and also passed on their own, so both must
        // come from the same localized string.
        const std::string link = ssmd::text("GDPRItem2DetailTitle");
        return OVHintLinkCellViewModel{ssmd::text("GDPRItem2Text") + " " + link + "\n\n", link};
    }
    return OVHintLinkCellViewModel{};
}

bool SyncSettingsViewModel::hasHeaderInSection(int64_t section) const {
    return section >= 0 && section < numberOfSections() && sections_[section] == Profiles;
}

std::string SyncSettingsViewModel::headerViewModelInSection(int64_t section) const {
    return hasHeaderInSection(section) ? ssmd::uppered(ssmd::text("OVCProfilesTitle")) : std::string();
}

// Returns the same cached object for a type each time and refreshes it in place, so a cell or
// status observer that holds the row sees later changes. An inactive service gets no text and no
// badge. For an active type 2 the checks go in order of priority: a needed sign-in wins over a
// deprecated API, and the sync status appears when neither applies.
std::shared_ptr<OVServiceTypeCellViewModel> SyncSettingsViewModel::serviceTypeViewModel(int64_t type) {
    auto& cached = viewModelsByServiceType_[type];
    if (!cached) cached = std::make_shared<OVServiceTypeCellViewModel>(type);
    auto row = cached;
    const int64_t active = ssmd::call(services_.serviceType);
    row->setIsCurrent(type == active);
    row->setIsWarningMode(false);
    if (!row->isCurrent()) {
        row->setStatusString("");
        row->setNeedShowWarningBadge(false);
        return row;
    }
    if (type == 2) {
        const bool loggedIn = ssmd::call(services_.isLoggedIn);
        if (loggedIn && ssmd::call(services_.needsReLogIn)) {
            row->setStatusString(ssmd::text("SignInReqiredHint"));
            row->setNeedShowWarningBadge(false);
            row->setIsWarningMode(true);
        } else if (loggedIn && ssmd::call(services_.isAPIDeprecated)) {
            row->setStatusString(ssmd::text("AppVersionIsOutOfDateLabel"));
            row->setNeedShowWarningBadge(true);
            row->setIsWarningMode(true);
        } else {
            row->setNeedShowWarningBadge(false);
            row->setStatusString(ssmd::call(services_.cloudSyncStatus).value_or(""));
            watchStatus(2, row);
        }
    } else if (type == 1) {
        row->setStatusString(ssmd::call(services_.iCloudSyncStatus));
        watchStatus(1, row);
    } else {
        // A type without a status to follow releases the observer, and the stored type goes back
        // to 0 with it so that watchStatus registers again later.
        statusObserver_.reset();
        statusObserverType_ = 0;
        row->setNeedShowWarningBadge(false);
    }
    return row;
}

void SyncSettingsViewModel::watchStatus(int64_t type, const std::shared_ptr<OVServiceTypeCellViewModel>& row) {
    // Rows are refreshed on every request, so an observer that already follows this type is kept.
    // It still points to the right row because rows are cached per type.
    if (statusObserver_ && statusObserverType_ == type) return;
    statusObserver_.reset();
    statusObserverType_ = 0;
    if (!services_.observeStatus) return;
    std::weak_ptr<OVServiceTypeCellViewModel> weakRow = row;
    const auto cloudStatus = services_.cloudSyncStatus;
    const auto iCloudStatus = services_.iCloudSyncStatus;
    // The observer captures the row weakly and copies of the status callbacks, not the model, so
    // it can fire without keeping either alive.
    statusObserver_ = services_.observeStatus(type, [weakRow, type, cloudStatus, iCloudStatus] {
        auto shown = weakRow.lock();
        if (!shown) return;
        if (type == 2) {
            shown->setStatusString(ssmd::call(cloudStatus).value_or(""));
            shown->setNeedShowWarningBadge(false);
        } else {
            shown->setStatusString(ssmd::call(iCloudStatus));
        }
    });
    // The type is recorded only when an observer was really returned; otherwise it stays 0 and the
    // next refresh tries again.
    if (statusObserver_) statusObserverType_ = type;
}

// Title and sharing text are filled for every service type; the rest applies to type 2 and
// otherwise keeps the row's defaults. An own profile reports whether it is ready to be shared,
// while a profile of someone else shows the stopped-sync badge when sync is not available. A null
// profile gives a default row.
OVSyncSettingsProfileCellViewModel SyncSettingsViewModel::viewModelForProfile(
    const std::shared_ptr<UserAccount>& profile) const {
    OVSyncSettingsProfileCellViewModel row;
    row.profile = profile;
    if (!profile) return row;
    row.title = profile->name();
    row.sharingInfo = ssmd::call(services_.sharingInfo, profile);
    if (ssmd::call(services_.serviceType) != 2) return row;
    const std::string key = profile->primaryKey();
    row.syncProgress = ssmd::call(services_.syncProgress, key);
    const bool reLogIn = ssmd::call(services_.isLoggedIn) && ssmd::call(services_.needsReLogIn);
    // A missing isSyncAvailable callback counts as available, unlike the false that ssmd::call
    // would give. A needed sign-in makes sync unavailable for each profile, whatever the callback
    // says.
    row.isSyncAvailable = !reLogIn && (!services_.isSyncAvailable || services_.isSyncAvailable(profile));
    row.isShareable = ssmd::call(services_.isProfileOwn, profile);
    if (row.isShareable) {
        row.isReadyForShare = ssmd::call(services_.isProfileSentToServer, key);
    } else {
        row.isStopedSyncIndicatorVisible = !row.isSyncAvailable;
    }
    row.isNewBadgeVisible = ssmd::call(services_.isNewInvitationProfile, key);
    return row;
}

void SyncSettingsViewModel::didSelectRowAtIndexPath(int64_t section, int64_t row) {
    if (section < 0 || section >= numberOfSections() || row < 0 || row >= numberOfRowsInSection(section)) return;
    const int64_t kind = sections_[section];
    const bool reLogIn = ssmd::call(services_.isLoggedIn) && ssmd::call(services_.needsReLogIn);
    if (kind == Services) {
        if (row >= static_cast<int64_t>(serviceTypes_.size())) return;
        const int64_t type = serviceTypes_[row];
        // Tapping the service that is already active does nothing, except for type 2 when its
        // sign-in has to be renewed. Type 2 goes through the account checks first, the others
        // switch directly.
        if (type != ssmd::call(services_.serviceType)) {
            if (type == 2) {
                showAwsAuthControllerAndChangeServiceType();
            } else {
                changeServiceType(type);
            }
        } else if (type == 2 && reLogIn) {
            showAwsAuthControllerAndChangeServiceType();
        }
        return;
    }
    if (kind == Profiles) {
        const int64_t profiles = static_cast<int64_t>(allProfiles_.size());
        if (row == profiles + 1) return;
        // A needed sign-in comes before both opening a profile and accepting an invitation; the
        // tap is not remembered, so the user taps again afterwards.
        if (reLogIn) {
            startReLogIn();
            return;
        }
        if (row == profiles) {
            if (ssmd::call(services_.isEmailVerified)) {
                ssmd::call(services_.startAcceptInvitation, navigationController_.lock(),
                           [weak = weak_from_this()] {
                               if (auto model = weak.lock()) model->acceptInvitationCoordinatorInvitationWasHandledSuccess();
                           });
            } else {
                // The pending action is stored before the alert, because
                // verifyCodeCoordinatorVerificationEmailSuccess reads it to continue once the
                // address is confirmed.
                afterVerifyEmailAction_ = AcceptInvitation;
                showVerifyEmailAlert();
            }
            return;
        }
        const auto& profile = allProfiles_[row];
        // An own profile not yet shared with anyone opens only after it has been sent to the
        // server and the e-mail is verified; before the upload the tap is ignored. Profiles of
        // others and those already shared skip both checks.
        if (ssmd::call(services_.isProfileOwn, profile) && !ssmd::call(services_.hasSharingUsers, profile)) {
            if (!ssmd::call(services_.isProfileSentToServer, profile->primaryKey())) return;
            if (!ssmd::call(services_.isEmailVerified)) {
                afterVerifyEmailAction_ = OpenProfile;
                profile_ = profile;
                showVerifyEmailAlert();
                return;
            }
        }
        if (didSelectProfile_) didSelectProfile_(profile);
        return;
    }
    if (kind == CloudData) {
        if (row == 0) {
            ssmd::call(services_.startCloudData, navigationController_.lock());
        } else {
            ssmd::call(services_.showPrivacy);
        }
    }
}

// Device-to-device sync is enabled for types 0 and 1 and disabled for the rest, provided
// offersPeerSync() agrees. Without a live delegate nothing is reported.
void SyncSettingsViewModel::updateBluetoothState() {
    const int64_t type = ssmd::call(services_.serviceType);
    if (auto delegate = viewModelUIDelegate_.lock()) {
        delegate->syncSettingsViewModelBluetoothSyncEnable(offersPeerSync() && (type == 0 || type == 1));
    }
}

void SyncSettingsViewModel::bluetoothButtonClick() {
    if (!services_.startPeerSync) return;
    // Remembered so that the destructor stops the peer sync that was started here.
    peerSyncStarted_ = true;
    services_.startPeerSync(navigationController_.lock());
}

// Leaving the screen clears the "new" mark of every profile in the loaded list, for service type 2
// only.
void SyncSettingsViewModel::didSelectBack() {
    if (ssmd::call(services_.serviceType) != 2 || !services_.removeNewInvitationMark) return;
    for (const auto& profile : allProfiles_) services_.removeNewInvitationMark(profile->primaryKey());
}

// iCloud is checked first, and when it is not available an alert appears and the current service
// stays. The list and the peer button are refreshed in the completion callback rather than right
// after the call, since the new type counts only once the switch is done.
void SyncSettingsViewModel::changeServiceType(int64_t type) {
    if (type == 1 && !ssmd::call(services_.isICloudAvailable)) {
        showAlert(OVAlertModel::infoAlertWithTitle(ssmd::text("iCloudAccessErrorTitle"), ssmd::text("iCloudAccessErrorIOS")));
        return;
    }
    if (!services_.setServiceType) return;
    services_.setServiceType(type, [weak = weak_from_this()] {
        if (auto model = weak.lock()) {
            model->reloadData();
            model->updateBluetoothState();
        }
    });
}

void SyncSettingsViewModel::enableOVCSyncType() {
    if (!services_.setServiceType) return;
    services_.setServiceType(2, [weak = weak_from_this()] {
        if (auto model = weak.lock()) {
            model->reloadData();
            model->updateBluetoothState();
        }
    });
}

// Takes the first step that applies: sign in, renew the sign-in, or switch to type 2 if it is not
// active yet. The first two end in awsAuthCoordinatorAuthorizationSuccess, which makes the switch.
void SyncSettingsViewModel::showAwsAuthControllerAndChangeServiceType() {
    if (!ssmd::call(services_.isLoggedIn)) {
        ssmd::call(services_.startSignIn, navigationController_.lock(), [weak = weak_from_this()] {
            if (auto model = weak.lock()) model->awsAuthCoordinatorAuthorizationSuccess();
        });
        return;
    }
    if (ssmd::call(services_.needsReLogIn)) {
        startReLogIn();
        return;
    }
    if (ssmd::call(services_.serviceType) != 2) enableOVCSyncType();
}

// Success sets type 2 even when it is already active; the completion of that call reloads the
// list. The navigation controller is held weakly, so a null pointer is passed on if it is gone.
void SyncSettingsViewModel::startReLogIn() {
    ssmd::call(services_.startReLogIn, navigationController_.lock(), ssmd::call(services_.userEmail),
               [weak = weak_from_this()] {
                   if (auto model = weak.lock()) model->awsAuthCoordinatorAuthorizationSuccess();
               });
}

void SyncSettingsViewModel::showVerifyEmailAlert() {
    auto alert = OVAlertModel::alertWithTitle(
        ssmd::text("AWSNeedEmailConfirmTitle"),
        ssmd::formatted(ssmd::text("AWSNeedEmailConfirmMessage"), ssmd::call(services_.userEmail)), OVAlertModel::Alert);
    // Cancel has no handler: the stored action stays but does not run unless a verification
    // succeeds, and the next prompt overwrites it.
    alert->addAction(OVAlertAction::actionWithTitle(ssmd::text("CancelButtonTitle"), OVAlertAction::Cancel, {}));
    auto confirm = OVAlertAction::actionWithTitle(ssmd::text("AWSEmailConfirm"), OVAlertAction::Default,
                                                  [weak = weak_from_this()](const OVAlertAction&) {
                                                      if (auto model = weak.lock()) model->verifyEmail();
                                                  });
    confirm->setAccessibilityIdentifier("syncSettings.verifyEmail");
    alert->addAction(confirm);
    showAlert(alert);
}

void SyncSettingsViewModel::verifyEmail() {
    ssmd::call(services_.verifyEmail, navigationController_.lock(), [weak = weak_from_this()] {
        if (auto model = weak.lock()) model->verifyCodeCoordinatorVerificationEmailSuccess();
    });
}

void SyncSettingsViewModel::verifyCodeCoordinatorVerificationEmailSuccess() {
    // The address is marked as verified before the pending action continues, so that later checks
    // of isEmailVerified can see it.
    ssmd::call(services_.setEmailVerified);
    switch (afterVerifyEmailAction_) {
        case EnableCloudService:
            enableOVCSyncType();
            break;
        case AcceptInvitation:
            ssmd::call(services_.startAcceptInvitation, navigationController_.lock(), [weak = weak_from_this()] {
                if (auto model = weak.lock()) model->acceptInvitationCoordinatorInvitationWasHandledSuccess();
            });
            break;
        case OpenProfile:
            // Opens the stored profile itself instead of repeating the tap by row number, since a
            // reload during the verification may have moved the rows.
            if (didSelectProfile_ && profile_) didSelectProfile_(profile_);
            break;
        default:
            break;
    }
}

void SyncSettingsViewModel::awsAuthCoordinatorAuthorizationSuccess() { enableOVCSyncType(); }

void SyncSettingsViewModel::acceptInvitationCoordinatorInvitationWasHandledSuccess() {
    // Queues the reload on the main queue, so the callback may arrive on another thread and
    // returns without waiting for it.
    fnd::DispatchQueue::main().async([weak = weak_from_this()] {
        if (auto model = weak.lock()) model->reloadData();
    });
}

// Without a live delegate the alert is dropped, not kept for later.
void SyncSettingsViewModel::showAlert(const std::shared_ptr<OVAlertModel>& alert) {
    if (auto delegate = uiDelegate()) delegate->baseViewModelUIDelegateShowAlert(alert);
}

}  // namespace orv
