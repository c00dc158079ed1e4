#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace orv {

class OVProfileSyncProgress;

// The latest progress report of each profile, in memory only. The engine writes reports from
// its processing queue while the sync settings read them on the main thread: one lock keeps
// the two apart. Every change is announced with "OVProfileSyncProgressDidChangeNotification"
// (object: the tracker), posted asynchronously on the main queue.
class OVProfileSyncProgressTracker : public fnd::Object {
public:
    static constexpr const char* kDidChangeNotification =
        "OVProfileSyncProgressDidChangeNotification";

    static std::shared_ptr<OVProfileSyncProgressTracker> create();

    // None for a profile without a report.
    std::shared_ptr<OVProfileSyncProgress> fetchProfileSyncProgressForProfileId(
        const std::string& profileId) const;
    // Stores a new report of that kind and announces it; the caller drives its progress.
    std::shared_ptr<OVProfileSyncProgress> setProgressKind(uint64_t kind,
                                                           const std::string& profileId);
    // One report a profile, one announcement for all.
    void setProgressKind(uint64_t kind, const std::vector<std::string>& profileIds);
    void setFailedWithError(const fnd::Error& error, const std::string& profileId);

    // Stores without announcing.
    std::shared_ptr<OVProfileSyncProgress> internalSetProgressKind(uint64_t kind,
                                                                   const std::string& profileId);
    void notify();

    std::string className() const override { return "OVProfileSyncProgressTracker"; }

private:
    void store(const std::string& profileId, std::shared_ptr<OVProfileSyncProgress> progress);

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<OVProfileSyncProgress>> storage_;
};

}  // namespace orv
