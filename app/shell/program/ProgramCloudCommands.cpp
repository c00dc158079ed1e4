#include "app/shell/program/ProgramCloudCommands.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareAcceptRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareRequest.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/shell/program/CloudServiceShellHooks.h"
#include "platform/ui/HostCommands.h"

namespace orv {
namespace cloud_commands {

using Call = ui::HostCommandCall;

constexpr const char* kNotConfigured = "error: the cloud service is not configured";
// How long a command waits for the cloud service's answer.
constexpr auto kAnswerWait = std::chrono::seconds(60);

// An answer that arrives on any thread, waited for while the host settles the application.
struct Answer {
    std::mutex mutex;
    bool done = false;
    bool success = false;
    std::optional<fnd::Error> error;
    // What a successful reply brought for the answer line (an invitation code).
    std::string value;

    void set(bool ok, const std::optional<fnd::Error>& failure) {
        std::lock_guard lock(mutex);
        done = true;
        success = ok;
        error = failure;
    }
    bool isDone() {
        std::lock_guard lock(mutex);
        return done;
    }
};

// Settles until the answer came; false when it did not in time.
bool waitFor(const Call& call, const std::shared_ptr<Answer>& answer) {
    const auto until = std::chrono::steady_clock::now() + kAnswerWait;
    while (!answer->isDone()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        if (call.settle) {
            call.settle();
        }
    }
    return true;
}

std::string answerText(const Call& call, const std::shared_ptr<Answer>& answer) {
    if (!waitFor(call, answer)) {
        return "error: the cloud service did not answer";
    }
    if (call.settle) {
        call.settle();
    }
    std::lock_guard lock(answer->mutex);
    if (answer->success) {
        return answer->value.empty() ? "ok" : "ok " + answer->value;
    }
    return "error: " + (answer->error ? answer->error->localizedDescription()
                                      : std::string("the cloud service refused"));
}

std::shared_ptr<UserAccountSyncLogic> profileStore() {
    auto list = AccountDataProvider::sharedProvider();
    return list ? std::dynamic_pointer_cast<UserAccountSyncLogic>(list->accountLogic()) : nullptr;
}

// Runs `start` on the account session and waits for its answer.
std::string withSession(const Call& call,
                        const std::function<void(OVCAuth&, OVCAuth::Completion)>& start) {
    auto session = cloudServiceSession();
    if (!cloudServiceEngine() || !session) {
        return kNotConfigured;
    }
    auto answer = std::make_shared<Answer>();
    start(*session, [answer](bool ok, const std::optional<fnd::Error>& error) {
        answer->set(ok, error);
    });
    return answerText(call, answer);
}

// As the sign-in screen does: the user pool's sign-in with the password, then "/sync/signin".
// A sign-in that asks for an authenticator code is not answered here.
std::string signIn(const Call& call) {
    return withSession(call, [&](OVCAuth& session, auto done) {
        session.signInWithEmail(call.arguments[0], call.arguments[1], nullptr, std::move(done));
    });
}

// The server's sign-out first; a refused one keeps the device signed in.
std::string signOut(const Call& call) {
    return withSession(call, [](OVCAuth& session, auto done) { session.signOut(std::move(done)); });
}

// Through the sync-service switch, as the sync settings turn the service on or off.
std::string switchCloud(const Call& call, bool on) {
    auto engine = cloudServiceEngine();
    if (!engine) {
        return kNotConfigured;
    }
    if (on && !engine->iterationSteps()) {
        return "error: not available yet";
    }
    auto switching = engine->cloudSyncManager();
    if (!switching) {
        return kNotConfigured;
    }
    if (!on && switching->serviceType() != CloudSyncServiceSwitching::kServiceCloud) {
        return "ok";
    }
    switching->setServiceType(on ? CloudSyncServiceSwitching::kServiceCloud
                                 : CloudSyncServiceSwitching::kServiceNone,
                              {});
    if (call.settle) {
        call.settle();
    }
    return "ok";
}

std::string cloudOn(const Call& call) {
    return switchCloud(call, true);
}

std::string cloudOff(const Call& call) {
    return switchCloud(call, false);
}

std::string cloudSync(const Call& call) {
    auto engine = cloudServiceEngine();
    if (!engine) {
        return kNotConfigured;
    }
    engine->setNeedsSynchronize();
    if (call.settle) {
        call.settle();
    }
    return "ok";
}

// One JSON line: the switch, whether a user is signed in, whether the engine is active, the
// status and its text, the last error's domain and code, whether a sync is asked for or
// running, and per profile of the list the kind of its latest progress report (none: absent).
std::string cloudStatus(const Call& /*call*/) {
    auto engine = cloudServiceEngine();
    if (!engine) {
        return kNotConfigured;
    }
    nlohmann::json status = {
        {"enabled", engine->isEnabled()},
        {"available", engine->isAvailable()},
        {"active", engine->isActive()},
        {"status", engine->syncStatusValue()},
        {"needsSynchronize", engine->needsSynchronize()},
        {"running", engine->isSyncRunning()},
    };
    const auto text = engine->syncStatus();
    status["statusText"] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    const auto error = engine->lastSyncError();
    status["lastError"] = error ? nlohmann::json(error->domain + " " + std::to_string(error->code))
                                : nlohmann::json(nullptr);
    nlohmann::json progress = nlohmann::json::object();
    if (auto store = profileStore()) {
        if (auto objects = store->arrayObject()) {
            for (const auto& object : objects->snapshot()) {
                auto profile = std::dynamic_pointer_cast<UserAccount>(object);
                if (!profile) {
                    continue;
                }
                auto report = engine->progressTracker()->fetchProfileSyncProgressForProfileId(
                    profile->primaryKey());
                if (report) {
                    progress[profile->primaryKey()] = report->kind();
                }
            }
        }
    }
    status["progress"] = std::move(progress);
    return "ok " + status.dump();
}

// Asks the service for the account's devices; one line a device ("NAME" with " (this device)"
// for this one), then "ok N".
std::string cloudDevices(const Call& call) {
    auto devices = cloudServiceDevices();
    if (!devices) {
        return kNotConfigured;
    }
    auto answer = std::make_shared<Answer>();
    devices->updateDevicesFromServer([answer](bool ok, const std::optional<fnd::Error>& error) {
        answer->set(ok, error);
    });
    const std::string answered = answerText(call, answer);
    if (answered != "ok") {
        return answered;
    }
    const auto listed = devices->devices();
    for (const auto& device : listed) {
        if (call.print) {
            call.print(device->name().value_or("") + (device->isCurrent() ? " (this device)" : ""));
        }
    }
    return "ok " + std::to_string(listed.size());
}

// Excludes the user from the profile shared with them, as the sharing screen does.
std::string cloudExclude(const Call& call) {
    auto engine = cloudServiceEngine();
    if (!engine) {
        return kNotConfigured;
    }
    auto store = profileStore();
    auto profile = store ? store->getAccount(call.arguments[1]) : nullptr;
    if (!profile) {
        return "error: no profile " + call.arguments[1];
    }
    std::shared_ptr<OVCUser> excluded;
    for (const auto& user : engine->otherSharedUsersForProfile(profile)) {
        if (user && user->userId() == call.arguments[0]) {
            excluded = user;
        }
    }
    if (!excluded) {
        return "error: the profile is not shared with " + call.arguments[0];
    }
    auto answer = std::make_shared<Answer>();
    engine->excludeSharedUser(excluded, profile,
                              [answer](bool ok, const std::optional<fnd::Error>& error) {
                                  answer->set(ok, error);
                              });
    return answerText(call, answer);
}

// A reply of the plain envelope as the sharing screens read it: neither failed nor of a status.
bool accepted(const std::shared_ptr<OVAPIResponse>& response) {
    return response && !response->isFailed() && response->status() == 0;
}

std::optional<fnd::Error> refusalOf(const std::shared_ptr<OVAPIResponse>& response) {
    return response ? response->error() : std::nullopt;
}

// Asks the service for an invitation code to a profile the signed-in user owns, as the sharing
// screen does before it shows the code: "ok CODE". The code is the answer alone, never logged.
std::string cloudShare(const Call& call) {
    auto engine = cloudServiceEngine();
    if (!engine) {
        return kNotConfigured;
    }
    if (!engine->isAvailable()) {
        return "error: No user is signed in";
    }
    auto store = profileStore();
    auto profile = store ? store->getAccount(call.arguments[0]) : nullptr;
    if (!profile) {
        return "error: no profile " + call.arguments[0];
    }
    auto answer = std::make_shared<Answer>();
    engine->apiClient()->sendRequest(
        std::make_shared<OVSyncAPIShareRequest>(profile->primaryKey()),
        [answer](const std::shared_ptr<OVAPIResponse>& response) {
            auto reply = std::dynamic_pointer_cast<OVSyncAPIShareResponse>(response);
            const bool ok = accepted(response) && reply && reply->code() && !reply->code()->empty();
            if (ok) {
                std::lock_guard lock(answer->mutex);
                answer->value = *reply->code();
            }
            answer->set(ok, refusalOf(response));
        });
    return answerText(call, answer);
}

// Joins the profile an invitation code was made for under the profile key chosen for it here,
// as the invitation screen does: the profile is remembered as accepted in this run and a sync
// is asked for, which brings it with the next pull.
std::string cloudAccept(const Call& call) {
    auto engine = cloudServiceEngine();
    if (!engine) {
        return kNotConfigured;
    }
    if (!engine->isAvailable()) {
        return "error: No user is signed in";
    }
    const std::string& code = call.arguments[0];
    const std::string& profileID = call.arguments[1];
    // The key names the profile's folder once it arrives: only a key of the profiles' own form.
    if (!DatabaseProvider::accountPathByAccountPrimaryKey(profileID)) {
        return "error: not a profile key: " + profileID;
    }
    auto answer = std::make_shared<Answer>();
    engine->apiClient()->sendRequest(
        std::make_shared<OVSyncAPIShareAcceptRequest>(code, profileID),
        [answer](const std::shared_ptr<OVAPIResponse>& response) {
            answer->set(accepted(response), refusalOf(response));
        });
    const std::string answered = answerText(call, answer);
    if (answered == "ok") {
        engine->addAcceptedInvitationProfileID(profileID);
        engine->setNeedsSynchronize();
        if (call.settle) {
            call.settle();
        }
    }
    return answered;
}

}  // namespace cloud_commands

void registerCloudCommands() {
    namespace cc = cloud_commands;
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    const ui::HostCommand commands[] = {
        ui::hostCommand("cloud signin", "EMAIL PASSWORD", 2, 2, cc::signIn),
        ui::hostCommand("cloud signout", "", 0, 0, cc::signOut),
        ui::hostCommand("cloud on", "", 0, 0, cc::cloudOn),
        ui::hostCommand("cloud off", "", 0, 0, cc::cloudOff),
        ui::hostCommand("cloud sync", "", 0, 0, cc::cloudSync),
        ui::hostCommand("cloud status", "", 0, 0, cc::cloudStatus),
        ui::hostCommand("cloud share", "PROFILE", 1, 1, cc::cloudShare),
        ui::hostCommand("cloud accept", "CODE PROFILE", 2, 2, cc::cloudAccept),
        ui::hostCommand("cloud exclude", "USER PROFILE", 2, 2, cc::cloudExclude),
        ui::hostCommand("cloud devices", "", 0, 0, cc::cloudDevices),
    };
    for (const auto& each : commands) {
        std::string error;
        if (!ui::HostCommands::shared().add(each, &error)) {
            std::fprintf(stderr, "orvane: %s\n", error.c_str());
        }
    }
}

}  // namespace orv
