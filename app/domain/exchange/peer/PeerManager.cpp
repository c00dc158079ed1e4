/*
 * Runs one side of an exchange between two devices as a state machine driven by packets. Session
 * callbacks, the reply timer and the users' answers enter under one recursive mutex; workMessage
 * turns a packet into the next step, and sendMessage moves this side's states along with what it
 * sends. The plain path is device records, remembered records, a merge request from one side, then
 * each side's files in turn, and MessageComplete, which leads to syncSuccess. The ends go through
 * clearLocked, which drops the session and the exchange's state. Screen calls are posted to the
 * main queue.
 */
#include "app/domain/exchange/peer/PeerManager.h"

#include <algorithm>
#include <filesystem>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/DeviceSyncLogic.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/exchange/peer/PeerFaultPoints.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"

namespace orv {

namespace {

void log(const std::string& line) { OV_LOG_INFO("PeerManager: " + line); }

// A directory is listed in no particular order, so the names are sorted to give each file a fixed
// number. The order is that of text: "a_10" comes before "a_2". A folder that cannot be read gives
// an empty list, not an exception.
std::vector<std::string> sortedNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The manager has to live in a shared_ptr, because the session delegate, the reply timer and the
// first-sync question are all given weak_from_this().
std::shared_ptr<PeerManager> PeerManager::make(PeerProfile profile,
                                               std::shared_ptr<PeerManagerScreens> screens) {
    std::shared_ptr<PeerManager> manager(new PeerManager(std::move(profile), std::move(screens)));
    // The folders exist from here on; a profile that never synced this way gets a journal entry
    // for every row first, so that it has something to send.
    if (auto files = manager->profile_.transfer ? manager->profile_.transfer->files() : std::nullopt) {
        const bool madeSend = BluetoothTransferFiles::createPath(files->sendPath());
        // Both results are taken before they are combined, so the receive folder is made even when
        // createPath returned false for the send folder.
        const bool madeReceive = BluetoothTransferFiles::createPath(files->receivePath());
        if (madeSend && madeReceive && manager->profile_.fillJournal) manager->profile_.fillJournal();
        // Files left by an exchange that was cut off must not mix with the next one: sendFile
        // sends whatever it finds in the send folder.
        BluetoothTransferFiles::clearPath(files->sendPath());
        BluetoothTransferFiles::clearPath(files->receivePath());
    }
    return manager;
}

// Without screens a plain PeerManagerScreens stands in, so onMain can dereference screens_ without
// a check.
PeerManager::PeerManager(PeerProfile profile, std::shared_ptr<PeerManagerScreens> screens)
    : profile_(std::move(profile)),
      screens_(screens ? std::move(screens) : std::make_shared<PeerManagerScreens>()) {}

PeerManager::~PeerManager() = default;

std::string PeerManager::outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::None:
            return "none";
        case Outcome::Running:
            return "running";
        case Outcome::Success:
            return "success";
        case Outcome::Error:
            return "error";
        case Outcome::OldVersion:
            return "old-version";
        case Outcome::Cancelled:
            return "cancelled";
        case Outcome::PeerLost:
            return "peer-lost";
    }
    // Reached just for a value outside the enumeration. The switch has no default case, so a
    // compiler can warn when a new outcome has no name.
    return "none";
}

// Publishes the status when an entry point ends, while mutex_ is still held.
class PeerManager::PublishOnExit {
public:
    explicit PublishOnExit(PeerManager& manager) : manager_(manager) {}
    ~PublishOnExit() { manager_.publishStatus(); }
    PublishOnExit(const PublishOnExit&) = delete;
    PublishOnExit& operator=(const PublishOnExit&) = delete;

private:
    PeerManager& manager_;
};

// Does not wait for a step that holds mutex_ for long, such as applying files. When the lock is
// taken by another thread, the caller gets the copy that publishStatus stored last, which may be a
// little behind.
PeerManager::Status PeerManager::status() const {
    std::unique_lock<std::recursive_mutex> hold(mutex_, std::try_to_lock);
    if (!hold.owns_lock()) {
        std::lock_guard<std::mutex> published(publishedMutex_);
        return published_;
    }
    return statusLocked();
}

void PeerManager::publishStatus() {
    const Status now = statusLocked();
    // This lock is taken after mutex_ and held just for the copy. Taking mutex_ while holding it
    // would turn the order round and risk a deadlock.
    std::lock_guard<std::mutex> published(publishedMutex_);
    published_ = now;
}

// Needs mutex_ held by the caller. The agreed count is -1 while no record of the peer is known,
// which is again the case after clearLocked.
PeerManager::Status PeerManager::statusLocked() const {
    Status status;
    status.sendDataState = sendDataState_;
    status.receiveDataState = receiveDataState_;
    status.exchangeBackup = exchangeBackup_;
    status.sendBackup = sendBackup_;
    status.exchangeCategory = exchangeCategory_;
    status.questionShown = questionShown_;
    status.connected = session_ && !session_->connectedPeers().empty();
    status.agreedCount = otherDeviceSync_ ? otherDeviceSync_->syncCount() : -1;
    status.profileSyncCount = profile_.syncCount ? profile_.syncCount() : 0;
    status.outcome = outcome_;
    return status;
}

// The posted work holds the screens and not the manager, so it can run after the manager is gone.
// It also runs outside the step that posted it, so values it needs must be captured by copy.
void PeerManager::onMain(std::function<void(PeerManagerScreens&)> work) {
    std::shared_ptr<PeerManagerScreens> screens = screens_;
    fnd::DispatchQueue::main().async([screens, work = std::move(work)] { work(*screens); });
}

// MARK: - Session

void PeerManager::adoptSession(std::shared_ptr<mc::Session> session, bool keepOutcome) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // Declared after the lock, so it is destroyed first and publishes while mutex_ is still held.
    // The other entry points keep the same order.
    PublishOnExit publish(*this);
    session_ = std::move(session);
    if (!session_) return;
    // After a lost peer the session waits for another one: the screens and `peer status` still
    // tell of the loss until an exchange starts (startExchange sets Running then).
    if (!keepOutcome || outcome_ == Outcome::None) outcome_ = Outcome::Running;
    exchangeStarted_ = false;
    // Passed as a weak pointer, so the session and the manager do not keep each other alive.
    session_->setDelegate(weak_from_this());
}

void PeerManager::startExchange() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    PublishOnExit publish(*this);
    // Before the peer is there nothing can be sent: the connection starts it then. Every end
    // of an exchange lets its session go, so an adopted session has none behind it.
    if (!session_ || exchangeStarted_ || session_->connectedPeers().empty()) {
        return;
    }
    exchangeStarted_ = true;
    outcome_ = Outcome::Running;
    // From here this side waits for the peer's record, whether or not its own went out.
    armReplyTimer();
    sendDeviceInfo();
}

void PeerManager::startExchange(std::shared_ptr<mc::Session> session) {
    // Works whichever comes first: with a peer already connected the exchange starts here,
    // otherwise peerDidChangeState starts it. If the connection gets in between the two calls,
    // exchangeStarted_ makes the second start do nothing.
    adoptSession(std::move(session));
    startExchange();
}

void PeerManager::clearSession() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    PublishOnExit publish(*this);
    clearLocked();
}

// Needs mutex_ held. It leaves outcome_ alone, so the caller decides how the exchange ended.
// Afterwards session_ and the three device records are null, and a caller must not go on as if the
// exchange were running.
void PeerManager::clearLocked() {
    log("clearSession");
    disarmReplyTimer();
    onMain([](PeerManagerScreens& screens) { screens.setWaitText(""); });
    receiveDataState_ = kIdle;
    sendDataState_ = kIdle;
    if (auto files = profile_.transfer ? profile_.transfer->files() : std::nullopt) {
        BluetoothTransferFiles::clearPath(files->sendPath());
        BluetoothTransferFiles::clearPath(files->receivePath());
    }
    exchangeBackup_ = false;
    sendBackup_ = false;
    exchangeCategory_ = false;
    needCheckLastSync_ = false;
    needSendData_ = false;
    lastSentIndex_ = -1;
    sendNames_.clear();
    myDeviceSync_.reset();
    otherDeviceSync_.reset();
    lastDeviceSync_.reset();
    if (session_) {
        // session_ is emptied before disconnect(), and the delegate is taken away, so this side's
        // own disconnect is not handled as a lost peer if it is reported back.
        std::shared_ptr<mc::Session> session = std::move(session_);
        session->setDelegate({});
        session->disconnect();
    }
}

void PeerManager::peerDidChangeState(mc::Session& session, const std::shared_ptr<mc::PeerID>&,
                                     mc::SessionState state) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    PublishOnExit publish(*this);
    // A callback may still come from a session that was already let go or replaced; it must not
    // touch the state of the present one.
    if (session_.get() != &session) return;
    if (state == mc::SessionState::notConnected) {
        log("MCSessionStateNotConnected");
        unavailableSession();
    } else if (state == mc::SessionState::connected) {
        log("MCSessionStateConnected");
        onMain([](PeerManagerScreens& screens) { screens.peerConnected(); });
        startExchange();
    }
}

void PeerManager::unavailableSession() {
    // Worked out before clearLocked sets both states back to idle. It decides just whether the
    // screens are told of the loss; the outcome becomes PeerLost either way.
    const bool finished = sendDataState_ == kFinished || receiveDataState_ == kFinished ||
                          (sendDataState_ == kDone && exchangeBackup_ && sendBackup_);
    if (questionShown_) {
        questionShown_ = false;
        onMain([](PeerManagerScreens& screens) { screens.hideFirstSyncQuestion(); });
    }
    clearLocked();
    // A side that sent its whole backup waits for the peer's MessageComplete, which the peer
    // sends before it restores: a peer gone without it did not finish either. The exchange
    // has ended all the same, and says so.
    outcome_ = Outcome::PeerLost;
    if (finished) return;
    onMain([](PeerManagerScreens& screens) { screens.peerLost(); });
}

// MARK: - Sending

bool PeerManager::sendPacket(const MessageSync& message) {
    // A packet that was sent starts the wait for the peer anew. A failure is only reported to the
    // caller, which decides whether the exchange ends.
    if (!session_) return false;
    fnd::Result<fnd::Data> packet = message.packet();
    if (!packet.ok()) {
        log("a message could not be archived");
        return false;
    }
    // The steps here count on each packet arriving, and nothing is sent a second time, hence the
    // reliable mode.
    fnd::Status sent = session_->sendData(*packet, session_->connectedPeers(),
                                          mc::SessionSendDataMode::reliable);
    if (!sent.ok()) {
        log("send error " + sent.error().localizedDescription());
        return false;
    }
    armReplyTimer();
    return true;
}

// Sends a message without payload and then moves the states that belong to its type, whatever the
// send returned. It can end the exchange before it returns: MessageComplete runs syncSuccess, and
// a merge request runs prepareData, which may run syncError. Callers must not rely on session_ or
// the records afterwards.
bool PeerManager::sendMessage(int32_t type) {
    auto message = MessageSync::withType(type);
    log("send " + std::to_string(type));
    const bool sent = sendPacket(*message);
    switch (type) {
        case MessageSync::kMessageDone:
            sendDataState_ = kDone;
            // In a merge, the side that sent first now awaits the peer's files. The side that sent
            // second has already received, so its kDone stays. A category list or a backup travels
            // one way, so nothing is awaited after it.
            if (receiveDataState_ != kDone && !exchangeCategory_ && !exchangeBackup_) {
                receiveDataState_ = kRunning;
            }
            break;
        case MessageSync::kMessageComplete:
            // The packet has to leave before this call, since syncSuccess ends by disconnecting
            // the session.
            syncSuccess();
            break;
        case MessageSync::kMessageTypeBackup:
            receiveDataState_ = kRunning;
            exchangeBackup_ = true;
            break;
        case MessageSync::kMessageTypeMerge:
            receiveDataState_ = kRunning;
            // The side that asks for the merge writes its own files now but does not send them:
            // needSendData_ is still false, and sendMyData follows once the peer's MessageDone is
            // in.
            prepareData();
            break;
        case MessageSync::kMessageTypeCategory:
            receiveDataState_ = kRunning;
            break;
        default:
            break;
    }
    return sent;
}

void PeerManager::sendDeviceInfo() {
    std::shared_ptr<DeviceSync> record = profile_.myDeviceSync ? profile_.myDeviceSync() : nullptr;
    if (!record) {
        syncError("no device record");
        return;
    }
    // The peer's record may have been handled before this side started: this side's record
    // then already holds the count remembered of the peer, which the first-sync question and
    // the new count read, and must not be replaced. The peer is sent the record as it is now,
    // with this profile's own count.
    if (!myDeviceSync_) myDeviceSync_ = std::make_shared<DeviceSync>(*record);
    auto message = MessageSync::withType(MessageSync::kMessageSystemInfo);
    message->setData(fnd::ArchiveValue(record));
    message->setCount(1);
    log("send MessageSystemInfo");
    sendPacket(*message);
}

void PeerManager::prepareData() {
    preparingDataActive_ = true;
    // Writing the files may take long with mutex_ held, so the states are published first for
    // status() to read meanwhile.
    publishStatus();
    onMain([](PeerManagerScreens& screens) { screens.setWaitText("WaitViewProcessingString"); });
    const int32_t agreed = otherDeviceSync_ ? otherDeviceSync_->syncCount() : 0;
    bool written = false;
    if (profile_.transfer) {
        written = exchangeCategory_ ? profile_.transfer->archiveCategoryToSyncCount(agreed)
                                    : profile_.transfer->archiveDataToSyncCount(agreed);
    }
    preparingDataActive_ = false;
    if (!written) {
        // Sending a part of the changes as if it were all of them would lose the rest.
        sendMessage(MessageSync::kMessageError);
        sendDataState_ = kFailed;
        syncError("the transfer files could not be written");
        return;
    }
    checkNeedSendData();
}

void PeerManager::sendMyData() {
    if (!session_) return;
    needSendData_ = true;
    sendDataState_ = kRunning;
    checkNeedSendData();
}

// The first file goes out when three things hold: sending was asked for, the send state is
// running, and the files are fully written. Both sendMyData and prepareData end here, so whichever
// finishes last starts the sending; clearing the flag keeps one request from starting it twice.
void PeerManager::checkNeedSendData() {
    if (!needSendData_ || sendDataState_ != kRunning || preparingDataActive_) return;
    needSendData_ = false;
    sendFile(0);
}

// Number 0 lists the folder, and later numbers use that same list, so a number means the same file
// throughout. With two files, 0 and 1 are sent, and the request after file 1 asks for 2, which is
// past the end and sends MessageDone.
bool PeerManager::sendFile(int32_t index) {
    std::optional<BluetoothTransferFiles> files = profile_.transfer ? profile_.transfer->files()
                                                                    : std::nullopt;
    if (index == 0) {
        sendNames_ = files ? sortedNames(files->sendPath()) : std::vector<std::string>{};
    }
    const std::vector<std::string>& names = sendNames_;
    // An empty folder ends here at once: a side with no changes sends MessageDone as its first
    // answer, and the exchange goes on as usual.
    if (!files || index < 0 || static_cast<size_t>(index) >= names.size()) {
        sendMessage(MessageSync::kMessageDone);
        // Cleared only after the send, because sendMessage reads it to leave receiveDataState_
        // alone after a category list.
        exchangeCategory_ = false;
        return true;
    }
    const std::string& name = names[static_cast<size_t>(index)];
    fnd::Result<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsOfFile(files->sendPath() / name);
    auto message = MessageSync::withType(MessageSync::kMessageData);
    message->setCount(static_cast<int32_t>(names.size()));
    message->setNumber(index);
    message->setName(name);
    // A file that cannot be read leaves the message without data; the check below then stops it
    // from being sent.
    if (bytes.ok()) message->setData(fnd::ArchiveValue(fnd::Value(*bytes)));
    const int32_t count = message->count();
    onMain([index, count](PeerManagerScreens& screens) {
        screens.setWaitText("SyncSendFromTitle " + std::to_string(index + 1) + " " +
                            std::to_string(count));
    });
    if (!bytes.ok() || !sendPacket(*message)) {
        log("errorSend path " + std::to_string(index) + " " + name);
        sendMessage(MessageSync::kMessageError);
        sendDataState_ = kFailed;
        choiseWhenError();
        return false;
    }
    // Set only once the packet went out: it is the number that the peer's next MessageTypeSendNext
    // has to name.
    lastSentIndex_ = index;
    log("send path " + std::to_string(index) + " " + name);
    return true;
}

// MARK: - Receiving

void PeerManager::didReceiveData(mc::Session& session, const fnd::Data& data,
                                 const std::shared_ptr<mc::PeerID>&) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    PublishOnExit publish(*this);
    if (session_.get() != &session) return;
    // Whatever arrives ends the wait, even before it is read. A handler that answers starts a new
    // wait through sendPacket.
    disarmReplyTimer();
    fnd::Result<std::shared_ptr<MessageSync>> message = MessageSync::fromPacket(data);
    if (!message.ok()) {
        log("a packet could not be read");
        syncError("unreadable packet");
        return;
    }
    if (!*message) {
        // An empty packet, or one of no known type: nothing to do, but the peer is alive.
        armReplyTimer();
        return;
    }
    workMessage(**message);
}

void PeerManager::workMessage(const MessageSync& message) {
    switch (message.type()) {
        case MessageSync::kMessageDone:
            log("receive MessageDone");
            // Ignored when no files are awaited. After the first MessageDone the state is kDone,
            // so a repeated one cannot start the sending again.
            if (receiveDataState_ != kRunning) break;
            receiveDataState_ = kDone;
            // What the end of the peer's files means depends on the stage: a category list is
            // applied and the merge asked for, a backup is confirmed, and in a merge this side
            // either sends its own files (it received first) or confirms (it has sent already).
            if (exchangeCategory_) {
                // Cleared before the merge request below, since prepareData reads it and would
                // otherwise write the category list again instead of the changes.
                exchangeCategory_ = false;
                onMain([](PeerManagerScreens& screens) {
                    screens.setWaitText("WaitViewProcessingString");
                });
                if (!profile_.transfer || !profile_.transfer->unarchiveCategory()) {
                    syncError("the category list could not be applied");
                    break;
                }
                sendMessage(MessageSync::kMessageTypeMerge);
            } else if (exchangeBackup_) {
                sendMessage(MessageSync::kMessageComplete);
            } else if (sendDataState_ == kIdle) {
                sendMyData();
            } else if (sendDataState_ == kDone) {
                sendMessage(MessageSync::kMessageComplete);
            }
            break;
        case MessageSync::kMessageSystemInfo:
            receiveSystemInfo(message);
            break;
        case MessageSync::kMessageData:
            receiveData(message);
            break;
        case MessageSync::kMessageComplete:
            log("receive MessageComplete");
            // Only once this side has sent everything: an early one would store a new count
            // while changes of this side have not reached the peer.
            if (sendDataState_ != kDone) {
                syncError("MessageComplete before this side had sent its files");
                break;
            }
            exchangeBackup_ = false;
            syncSuccess();
            break;
        case MessageSync::kMessageError:
            log("receive MessageError");
            if (receiveDataState_ == kRunning) receiveDataState_ = kFailed;
            choiseWhenError();
            break;
        case MessageSync::kMessageTypeBackup:
            log("receiveMessageTypeBackup");
            // The peer's user answered first, so the question on this side is withdrawn;
            // answerFirstSyncQuestion drops an answer that comes after this. The merge, category
            // and cancel messages do the same.
            questionShown_ = false;
            onMain([](PeerManagerScreens& screens) { screens.hideFirstSyncQuestion(); });
            receiveMessageTypeBackup();
            break;
        case MessageSync::kMessageTypeMerge:
            log("receive MessageTypeMerge");
            exchangeCategory_ = false;
            questionShown_ = false;
            onMain([](PeerManagerScreens& screens) { screens.hideFirstSyncQuestion(); });
            receiveMessageTypeMerge();
            break;
        case MessageSync::kMessageTypeLastSync:
            checkLastDeviceSync(message.data().objectAs<DeviceSync>());
            break;
        case MessageSync::kMessageTypeCategory:
            log("receiveMessageTypeCategory");
            questionShown_ = false;
            onMain([](PeerManagerScreens& screens) { screens.hideFirstSyncQuestion(); });
            receiveMessageTypeCategory();
            break;
        case MessageSync::kMessageTypeSendNext:
            log("receivMessageTypeSendNext");
            // Only the file sent last can be acknowledged. When file 2 was sent last, a request
            // naming file 1 ends the exchange instead of sending file 2 once more.
            if (sendDataState_ != kRunning || message.number() != lastSentIndex_) {
                syncError("MessageTypeSendNext for a file that was not sent");
                break;
            }
            sendFile(message.number() + 1);
            break;
        case MessageSync::kMessageTypeCancel:
            questionShown_ = false;
            onMain([](PeerManagerScreens& screens) { screens.hideFirstSyncQuestion(); });
            cancelled();
            break;
        default:
            break;
    }
}

// Looks up what this side remembers of the peer, sends that back as MessageTypeLastSync, and keeps
// the count as its first proposal for the agreed one. The peer does the same, and
// checkLastDeviceSync compares the two.
void PeerManager::receiveSystemInfo(const MessageSync& message) {
    log("receive MessageSystemInfo");
    auto payload = message.data().objectAs<DeviceSync>();
    if (!payload) {
        log("no MessageSystemInfo record");
        return;
    }
    otherDeviceSync_ = payload;
    if (!myDeviceSync_) myDeviceSync_ = profile_.myDeviceSync ? profile_.myDeviceSync() : nullptr;
    if (!myDeviceSync_) {
        syncError("no device record");
        return;
    }
    if (myDeviceSync_->version() != otherDeviceSync_->version()) {
        // The peer is told before clearLocked drops the session. The outcome is set here and not
        // through syncError, so the screens show the version message rather than the general
        // error.
        sendMessage(MessageSync::kMessageError);
        outcome_ = Outcome::OldVersion;
        onMain([](PeerManagerScreens& screens) { screens.showOldVersion(); });
        clearLocked();
        return;
    }
    std::shared_ptr<DeviceSync> stored =
        profile_.deviceSyncLogic ? profile_.deviceSyncLogic->getDeviceSync(otherDeviceSync_->deviceId())
                                 : nullptr;
    // A device not met before gets a record with count 0. It is not stored here; syncSuccess
    // stores the peer's record once the exchange has succeeded.
    if (!stored) {
        stored = DeviceSync::create();
        stored->setDeviceId(otherDeviceSync_->deviceId());
        stored->setDeviceName(otherDeviceSync_->deviceName());
        stored->setAccountPrimaryKey(otherDeviceSync_->accountPrimaryKey());
        stored->setSyncCount(0);
        stored->setDeviceSyncCount(0);
        stored->setVersion(0);
        stored->setSystemDate(fnd::Date::now());
    }
    // From here on syncCount() of the peer's record is the count this side remembers, no longer
    // the one it arrived with. Its deviceSyncCount() stays as sent, and nextCommonCount needs it
    // that way.
    otherDeviceSync_->setSyncCount(stored->syncCount());
    myDeviceSync_->setDeviceSyncCount(stored->syncCount());
    auto reply = MessageSync::withType(MessageSync::kMessageTypeLastSync);
    reply->setData(fnd::ArchiveValue(stored));
    reply->setCount(1);
    sendPacket(*reply);
    log("send MessageTypeLastSync " + std::to_string(stored->syncCount()));
    // The peer's MessageTypeLastSync came before its device record and was put aside; both are
    // there now, so it is handled.
    if (needCheckLastSync_) {
        needCheckLastSync_ = false;
        std::shared_ptr<DeviceSync> waiting = std::move(lastDeviceSync_);
        checkLastDeviceSync(waiting);
    }
}

void PeerManager::checkLastDeviceSync(const std::shared_ptr<DeviceSync>& remembered) {
    if (!remembered) {
        syncError("no MessageTypeLastSync record");
        return;
    }
    if (!otherDeviceSync_) {
        log("a MessageTypeLastSync waits for MessageSystemInfo");
        needCheckLastSync_ = true;
        lastDeviceSync_ = remembered;
        armReplyTimer();
        return;
    }
    // The lower of the two memories wins. With 5 remembered here and 3 by the peer, the agreed
    // count is 3, and prepareData hands that 3 to the archive step.
    if (remembered->syncCount() < otherDeviceSync_->syncCount()) {
        otherDeviceSync_->setSyncCount(remembered->syncCount());
    }
    log("receive MessageTypeLastSync agreed " + std::to_string(otherDeviceSync_->syncCount()));
    if (otherDeviceSync_->version() < 1) return;
    // myDeviceSync_ is set whenever otherDeviceSync_ is: receiveSystemInfo fills both or ends the
    // exchange. Two copies of one profile have the same key and go on without a question even when
    // both counts are 0.
    if (otherDeviceSync_->syncCount() == 0 && myDeviceSync_->deviceSyncCount() == 0 &&
        otherDeviceSync_->accountPrimaryKey() != profile_.profileKey) {
        // Two profiles that never met: the users choose; no reply is awaited meanwhile.
        disarmReplyTimer();
        questionShown_ = true;
        // The question may stay on the screen longer than the manager lives; an answer then finds
        // nothing to lock and is dropped.
        std::weak_ptr<PeerManager> weak = weak_from_this();
        onMain([weak](PeerManagerScreens& screens) {
            screens.showFirstSyncQuestion([weak](PeerManagerScreens::Answer answer) {
                if (auto manager = weak.lock()) manager->answerFirstSyncQuestion(answer);
            });
        });
        return;
    }
    // Both sides compare the same two ids from opposite ends, so just one of them finds its own
    // greater and asks for the merge. Without this both would ask at once.
    if (myDeviceSync_->deviceId() > otherDeviceSync_->deviceId()) {
        sendMessage(MessageSync::kMessageTypeMerge);
    }
}

void PeerManager::answerFirstSyncQuestion(PeerManagerScreens::Answer answer) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    PublishOnExit publish(*this);
    // The question may have been withdrawn, or the session lost, while the users were choosing;
    // the answer then has no effect.
    if (!questionShown_ || !session_) return;
    questionShown_ = false;
    switch (answer) {
        case PeerManagerScreens::Answer::Cancel:
            sendMessage(MessageSync::kMessageTypeCancel);
            cancelled();
            break;
        case PeerManagerScreens::Answer::Merge:
            if (transferRunning()) break;
            // Marks the files that come next as the category list, so that the peer's MessageDone
            // has them applied before the merge itself.
            exchangeCategory_ = true;
            sendMessage(MessageSync::kMessageTypeCategory);
            break;
        case PeerManagerScreens::Answer::Replace:
            if (transferRunning()) break;
            // It is this side's profile that gets replaced: the peer is asked for its backup, and
            // syncSuccess restores it here.
            sendMessage(MessageSync::kMessageTypeBackup);
            break;
    }
}

void PeerManager::receiveData(const MessageSync& message) {
    log("receive MessageData " + std::to_string(message.number()) + " " +
        std::to_string(message.count()) + " " + message.name());
    const int32_t number = message.number();
    const int32_t count = message.count();
    onMain([number, count](PeerManagerScreens& screens) {
        screens.setWaitText("SyncReceiveFromTitle " + std::to_string(number + 1) + " " +
                            std::to_string(count));
    });
    const fnd::Data* bytes = message.data().isValue() ? message.data().value().data() : nullptr;
    std::optional<BluetoothTransferFiles> files = profile_.transfer ? profile_.transfer->files()
                                                                    : std::nullopt;
    // A file is taken only while files are awaited. One that comes unasked, has no bytes or is
    // turned down by receiveFile ends the exchange, because going on would leave a gap in what is
    // applied.
    if (receiveDataState_ != kRunning || !bytes || !files ||
        !files->receiveFile(message.name(), *bytes)) {
        syncError("a received file was refused");
        return;
    }
    FaultPoints::reach(peer_fault_points::kFileReceived);
    // The next file is asked for only after this one is written, so one file at a time is under
    // way. Sending the number back lets the peer check that both sides mean the same file.
    auto next = MessageSync::withType(MessageSync::kMessageTypeSendNext);
    next->setCount(1);
    next->setNumber(number);
    sendPacket(*next);
}

void PeerManager::receiveMessageTypeMerge() {
    if (transferRunning()) return;
    prepareData();
    // prepareData may already have ended the exchange with an error, and then there is no session
    // left to send on.
    if (outcome_ == Outcome::Running) sendMyData();
}

void PeerManager::receiveMessageTypeCategory() {
    if (transferRunning()) return;
    // Set before prepareData, which reads it to choose the category list over the changes.
    exchangeCategory_ = true;
    prepareData();
    if (outcome_ == Outcome::Running) sendMyData();
}

void PeerManager::receiveMessageTypeBackup() {
    if (transferRunning()) return;
    if (!prepareBackup()) {
        sendMessage(MessageSync::kMessageError);
        syncError("the backup for the peer could not be made");
        return;
    }
    sendMyData();
}

// Gives both sides the same new count without another message, as each takes the greater of the
// two profiles' counts plus one. With 7 here and 9 at the peer, this side gets max(7, 9) + 1 = 10
// and the peer max(9, 7) + 1 = 10.
int32_t PeerManager::nextCommonCount() const {
    const int32_t own = profile_.syncCount ? profile_.syncCount() : 0;
    const int32_t peer = otherDeviceSync_ ? otherDeviceSync_->deviceSyncCount() : 0;
    return std::max(own, peer) + 1;
}

// Writes the new count and this device's own record into the open profile, makes the backup, and
// takes both out again. With counts 7 and 9 the backup says 10, while this profile is back at 7
// until the peer confirms.
bool PeerManager::prepareBackup() {
    exchangeBackup_ = true;
    sendBackup_ = true;
    preparingDataActive_ = true;
    publishStatus();
    const int32_t before = profile_.syncCount ? profile_.syncCount() : 0;
    const int32_t next = nextCommonCount();
    // The backup the peer restores already knows it is in step with this device up to N.
    auto own = DeviceSync::create();
    own->setDeviceId(myDeviceSync_ ? myDeviceSync_->deviceId() : std::string());
    own->setDeviceName(myDeviceSync_ ? myDeviceSync_->deviceName() : std::string());
    own->setSyncCount(next);
    own->setSystemDate(fnd::Date::now());
    // The chain stops at the first failure: no count is saved without the record, and no backup is
    // made without both.
    bool made = profile_.deviceSyncLogic && profile_.deviceSyncLogic->updateDeviceSync(*own) &&
                profile_.saveSyncCount && profile_.saveSyncCount(next);
    std::optional<std::filesystem::path> backup;
    if (made && profile_.createBackup) backup = profile_.createBackup();
    std::optional<BluetoothTransferFiles> files = profile_.transfer ? profile_.transfer->files()
                                                                    : std::nullopt;
    made = made && backup && files;
    if (made) {
        // sendFile sends everything in the folder, so older files there would be joined into the
        // peer's copy of the backup.
        BluetoothTransferFiles::clearPath(files->sendPath());
        made = files->splitBackup(*backup);
    }
    // Taken back whether or not the backup was made. Restoring the old count also lets syncSuccess
    // work out the same new count again; left in place, it would come out one higher than the
    // count in the backup.
    if (profile_.deviceSyncLogic) profile_.deviceSyncLogic->deleteDeviceSync(*own);
    if (profile_.saveSyncCount) profile_.saveSyncCount(before);
    preparingDataActive_ = false;
    log("endpreparebackup " + std::to_string(before) + " " + std::to_string(next));
    return made;
}

void PeerManager::choiseWhenError() {
    if (receiveDataState_ == kDone) {
        syncSuccess();
    } else {
        syncError("the peer reported an error");
    }
}

// MARK: - Ends

void PeerManager::syncSuccess() {
    // The peer may disconnect as soon as it is done. Without a delegate that no longer reaches
    // unavailableSession, which would turn a finished exchange into a lost peer.
    if (session_) session_->setDelegate({});
    disarmReplyTimer();
    onMain([](PeerManagerScreens& screens) { screens.setWaitText("WaitViewProcessingString"); });
    sendDataState_ = kFinished;
    receiveDataState_ = kFinished;
    // What follows (the apply, or the restore) may take long: status() reads this meanwhile.
    publishStatus();
    bool sound = otherDeviceSync_ && myDeviceSync_;
    if (!sound) {
        // Nothing was agreed: nothing is applied or stored.
    } else if (exchangeBackup_ && !sendBackup_) {
        // The side that asked for the backup. The restored profile already holds the new count and
        // the sender's record from prepareBackup, so neither is stored here.
        std::shared_ptr<BackupFileInfo> info = profile_.transfer ? profile_.transfer->joinBackup()
                                                                 : nullptr;
        sound = info && profile_.restoreBackup && profile_.restoreBackup(info);
    } else {
        BluetoothSyncLogic::ApplyReport report;
        if (profile_.transfer) {
            report = profile_.transfer->unarchiveReceiveData(otherDeviceSync_->deviceId(),
                                                             myDeviceSync_->deviceId());
        }
        sound = report.complete;
        if (!sound) {
            // The old count stays: the next exchange agrees on it and everything comes again.
            log("the received files were not all applied: " + report.failure);
        } else {
            auto peer = std::make_shared<DeviceSync>(*otherDeviceSync_);
            if (sendBackup_) {
                // The peer now holds this profile under this profile's key.
                std::string id = peer->deviceId();
                const std::string& key = peer->accountPrimaryKey();
                // The profile key at the end of the id is exchanged and the device part kept:
                // "device-1profile-1" with key "profile-1" becomes "device-1profile-2" when this
                // profile's key is "profile-2". An id that does not end in its key stays as it is.
                if (!key.empty() && id.size() >= key.size() &&
                    id.compare(id.size() - key.size(), key.size(), key) == 0) {
                    id = id.substr(0, id.size() - key.size()) + profile_.profileKey;
                }
                peer->setDeviceId(id);
            }
            // Worked out before saveSyncCount changes this side's count; the same number goes into
            // the peer's record and into the profile, and a failure to store either makes the
            // exchange an error.
            const int32_t next = nextCommonCount();
            peer->setSyncCount(next);
            peer->setSystemDate(fnd::Date::now());
            sound = profile_.deviceSyncLogic && profile_.deviceSyncLogic->updateDeviceSync(*peer) &&
                    profile_.saveSyncCount && profile_.saveSyncCount(next);
            log("success " + std::to_string(next));
        }
    }
    if (!sound) {
        syncError("the exchange could not be stored");
        return;
    }
    outcome_ = Outcome::Success;
    clearLocked();
    onMain([](PeerManagerScreens& screens) { screens.showSuccess(); });
}

// Ends the exchange at once: session, records and transfer files are gone when it returns, so
// callers leave their step right after it. A message meant for the peer has to be sent before.
void PeerManager::syncError(const std::string& why) {
    log("syncError: " + why);
    outcome_ = Outcome::Error;
    clearLocked();
    onMain([](PeerManagerScreens& screens) { screens.showError(); });
}

void PeerManager::cancelled() {
    outcome_ = Outcome::Cancelled;
    clearLocked();
}

// MARK: - The wait for the peer

void PeerManager::armReplyTimer() {
    if (!session_) return;
    // Blocks already queued are not taken back; they are made void by number instead. If arming
    // gives 4 and a packet then disarms to 5, the block holding 4 finds 5 when it runs and does
    // nothing.
    const uint64_t generation = ++replyGeneration_;
    replyArmed_ = true;
    std::weak_ptr<PeerManager> weak = weak_from_this();
    session_->delegateQueue().asyncAfter(kReplySeconds, [weak, generation] {
        auto manager = weak.lock();
        if (!manager) return;
        std::lock_guard<std::recursive_mutex> hold(manager->mutex_);
        PublishOnExit publish(*manager);
        // A wait that is still current counts only while the exchange is running, so a late block
        // cannot replace another outcome with an error.
        if (!manager->replyArmed_ || manager->replyGeneration_ != generation ||
            manager->outcome_ != Outcome::Running) {
            return;
        }
        manager->syncError("the peer stopped answering");
    });
}

void PeerManager::disarmReplyTimer() {
    ++replyGeneration_;
    replyArmed_ = false;
}

}  // namespace orv
