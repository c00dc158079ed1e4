// What the program does before the application launches: the device it stands for, the
// libraries' registrations (declared in their folders, called in app/LAYERS' order) and the
// launch's one-time work on the data folder. Shared by the program and the tests that prepare a
// data folder as the program would.

#include "app/shell/program/AppStartup.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/domain/backup/BackupRecovery.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/exchange/peer/PeerFaultPoints.h"
#include "app/shell/program/LibraryStartup.h"
#include "app/shell/program/ProgramServices.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/UIClasses.h"

namespace orv {
namespace {

// The device the program stands for: a phone unless ORVANE_DEVICE_IDIOM says "pad";
// ORVANE_DEVICE_NAME names it.
void configureProgramDevice() {
    if (const char* idiom = std::getenv("ORVANE_DEVICE_IDIOM")) {
        const auto parsed = fnd::Device::idiomFromString(idiom);
        if (parsed != fnd::UserInterfaceIdiom::Unspecified) {
            fnd::Device::setUserInterfaceIdiom(parsed);
        }
    }
    if (const char* name = std::getenv("ORVANE_DEVICE_NAME")) {
        fnd::Device::setName(name);
    }
}

// ORVANE_KILL_AT_FAULT_POINT naming a point of a device-to-device exchange: the program kills
// itself (SIGKILL) the first time it gets there, as a crash would stop it.
// ORVANE_STOP_AT_FAULT_POINT naming one: the program stops itself (SIGSTOP) the first time, as a
// device that stops answering while its connection stays open; SIGCONT lets it go on.
void stopAtPeerFaultPoints() {
    const auto pointNamed = [](const char* variable) {
        const char* value = std::getenv(variable);
        const std::string point = value != nullptr ? value : "";
        return point == peer_fault_points::kFileReceived ||
                       point == peer_fault_points::kFileApplied
                   ? point
                   : std::string();
    };
    const std::string killAt = pointNamed("ORVANE_KILL_AT_FAULT_POINT");
    const std::string stopAt = pointNamed("ORVANE_STOP_AT_FAULT_POINT");
    if (killAt.empty() && stopAt.empty()) {
        return;
    }
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    FaultPoints::setHandler([killAt, stopAt, stopped](const std::string& reached) {
        if (reached == killAt) {
            std::raise(SIGKILL);
        }
        if (reached == stopAt && !stopped->exchange(true)) {
            std::raise(SIGSTOP);
        }
        return true;
    });
}

}  // namespace

void AppStartup::configureDevice() {
    configureProgramDevice();
}

void AppStartup::startPushDelivery() {
    startProgramPushDelivery();
}

void AppStartup::registerServices() {
    // The platform's view classes, below every library's.
    ui::registerClasses();
    stopAtPeerFaultPoints();
    // Every library's classes, logics, hooks and screens, lowest layer first (LibraryStartup.h).
    registerLibraryServices();
    // Before any profile opens: what a crash cut off in a restore or a backup is finished or
    // undone.
    BackupRecovery::recoverInterruptedWork();
    // Then what other writes left when the process was stopped halfway: copies of opened files,
    // files written whole before their rename, exports. A file written in the last minute may
    // still be another running copy's.
    OVFilesUtils::removeLeftoversOfInterruptedWrites(
        fnd::Sandbox::root(), std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    // A restore cut off between its swap and its profile record: the record is written now.
    Backuper::applyPendingProfileRecords();
}

}  // namespace orv
