#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/DeviceSync.h"
#include "app/domain/exchange/peer/BluetoothSyncLogic.h"
#include "app/domain/exchange/peer/MessageSync.h"
#include "platform/peer/Session.h"

namespace orv {

class BackupFileInfo;
class DeviceSyncLogic;

// The screen side of an exchange. The manager calls these on the main queue.
class PeerManagerScreens {
public:
    enum class Answer { Cancel, Merge, Replace };
    virtual ~PeerManagerScreens() = default;
    // The wait view's text ("" empties it).
    virtual void setWaitText(const std::string& text) { (void)text; }
    // Two different profiles meet for the first time: the user answers through `answer`.
    virtual void showFirstSyncQuestion(std::function<void(Answer)> answer) { (void)answer; }
    virtual void hideFirstSyncQuestion() {}
    // The exchange ended: "SyncSuccess"; "SyncErrorTitle"; the old-version alert.
    virtual void showSuccess() {}
    virtual void showError() {}
    virtual void showOldVersion() {}
    // The peer left before the exchange finished: the browser may be shown again.
    virtual void peerLost() {}
    // The session reached the peer: the exchange starts.
    virtual void peerConnected() {}
};

// What the manager needs of the open profile and the services around it.
struct PeerProfile {
    std::shared_ptr<DeviceSyncLogic> deviceSyncLogic;
    std::shared_ptr<BluetoothSyncLogic> transfer;
    // The open profile's key.
    std::string profileKey;
    // This device's record for the open profile (DeviceSyncLogic::getMyDeviceSync).
    std::function<std::shared_ptr<DeviceSync>()> myDeviceSync;
    // Gives every row a journal entry (SyncLogic::fillDatabaseSync): run when the transfer
    // folders are made for the first time.
    std::function<void()> fillJournal;
    // The profile's change counter now, and its change.
    std::function<int32_t()> syncCount;
    std::function<bool(int32_t)> saveSyncCount;
    // A silent backup of the open profile; its file, or none when it failed.
    std::function<std::optional<std::filesystem::path>()> createBackup;
    // Restores a received backup into the profile of its key; false when it failed.
    std::function<bool(const std::shared_ptr<BackupFileInfo>&)> restoreBackup;
};

// One device-to-device exchange of the open profile with one peer over an mc::Session: the
// device records, the agreed count, the transfer files one by one, the first-sync question and
// its merge or replace, and at the end the merge of what arrived and the new common count.
//
// Every message is handled on the session's delegate queue, one at a time; screen work goes to
// the main queue. A peer is hostile: a packet that does not decode, a file of a name the
// transfer files do not take, or a file that fails its limits ends the exchange in error, and
// while this side waits for the peer, kReplySeconds without a frame end it so too.
class PeerManager : public mc::SessionDelegate, public std::enable_shared_from_this<PeerManager> {
public:
    static constexpr double kReplySeconds = 120;

    // The progress of each direction (sendDataState, receiveDataState).
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kDone = 1;
    static constexpr int32_t kRunning = 2;
    static constexpr int32_t kFinished = 3;
    static constexpr int32_t kFailed = 4;

    // How the last exchange ended.
    enum class Outcome { None, Running, Success, Error, OldVersion, Cancelled, PeerLost };

    struct Status {
        int32_t sendDataState = 0;
        int32_t receiveDataState = 0;
        bool exchangeBackup = false;
        bool sendBackup = false;
        bool exchangeCategory = false;
        bool questionShown = false;
        bool connected = false;
        // The agreed count of the exchange under way, or -1.
        int32_t agreedCount = -1;
        int32_t profileSyncCount = 0;
        Outcome outcome = Outcome::None;
    };

    static std::shared_ptr<PeerManager> make(PeerProfile profile,
                                             std::shared_ptr<PeerManagerScreens> screens);
    ~PeerManager() override;

    // Becomes the session's delegate: from here on nothing the peer sends is missed. The outcome
    // reads Running from here, or, with `keepOutcome` (the session taken again after a lost
    // peer), keeps telling how the last exchange ended until the next one starts.
    void adoptSession(std::shared_ptr<mc::Session> session, bool keepOutcome = false);
    // Starts the exchange on the adopted session once it has its peer (sends this device's
    // record), once a session; the session reaching its peer starts it too.
    void startExchange();
    // Both at once.
    void startExchange(std::shared_ptr<mc::Session> session);
    // Ends everything: folders emptied, state back to idle, the session disconnected.
    void clearSession();
    // The user's answer to the first-sync question (from the main queue).
    void answerFirstSyncQuestion(PeerManagerScreens::Answer answer);

    // Never waits for an exchange step (an apply of thousands of entries takes a while): while
    // one runs on the session's queue, the state as that step published it.
    Status status() const;
    static std::string outcomeName(Outcome outcome);

    void peerDidChangeState(mc::Session& session, const std::shared_ptr<mc::PeerID>& peer,
                            mc::SessionState state) override;
    void didReceiveData(mc::Session& session, const fnd::Data& data,
                        const std::shared_ptr<mc::PeerID>& peer) override;

private:
    class PublishOnExit;
    PeerManager(PeerProfile profile, std::shared_ptr<PeerManagerScreens> screens);

    // The status as it is now (mutex_ held), and its copy for status() to read while a step
    // holds mutex_.
    Status statusLocked() const;
    void publishStatus();

    // Each runs with mutex_ held.
    void clearLocked();
    void sendDeviceInfo();
    bool sendMessage(int32_t type);
    bool sendPacket(const MessageSync& message);
    void workMessage(const MessageSync& message);
    void receiveSystemInfo(const MessageSync& message);
    void checkLastDeviceSync(const std::shared_ptr<DeviceSync>& remembered);
    void receiveData(const MessageSync& message);
    void receiveMessageTypeMerge();
    void receiveMessageTypeCategory();
    void receiveMessageTypeBackup();
    void prepareData();
    bool prepareBackup();
    void sendMyData();
    void checkNeedSendData();
    bool sendFile(int32_t index);
    void choiseWhenError();
    void syncSuccess();
    void syncError(const std::string& why);
    void cancelled();
    void unavailableSession();
    int32_t nextCommonCount() const;
    void armReplyTimer();
    void disarmReplyTimer();
    void onMain(std::function<void(PeerManagerScreens&)> work);
    bool transferRunning() const { return sendDataState_ == kRunning || receiveDataState_ == kRunning; }

    PeerProfile profile_;
    std::shared_ptr<PeerManagerScreens> screens_;
    mutable std::recursive_mutex mutex_;
    mutable std::mutex publishedMutex_;
    Status published_;
    std::shared_ptr<mc::Session> session_;

    bool exchangeBackup_ = false;
    bool sendBackup_ = false;
    bool needSendData_ = false;
    bool preparingDataActive_ = false;
    bool exchangeCategory_ = false;
    bool needCheckLastSync_ = false;
    bool questionShown_ = false;
    int32_t sendDataState_ = kIdle;
    int32_t receiveDataState_ = kIdle;
    std::shared_ptr<DeviceSync> otherDeviceSync_;
    std::shared_ptr<DeviceSync> myDeviceSync_;
    std::shared_ptr<DeviceSync> lastDeviceSync_;
    Outcome outcome_ = Outcome::None;
    uint64_t replyGeneration_ = 0;
    bool replyArmed_ = false;
    // The index of the file last sent: the peer may ask only for the one after it.
    int32_t lastSentIndex_ = -1;
    // The send folder's file names in the order they go, listed once when a pass of sending
    // starts (file 0): the folder does not change while its files go, and listing it again
    // for every file would cost a whole listing per file.
    std::vector<std::string> sendNames_;
    // The adopted session's exchange has begun.
    bool exchangeStarted_ = false;
};

}  // namespace orv
