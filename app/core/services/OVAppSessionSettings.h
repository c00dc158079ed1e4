#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// Settings of the running process only, readable and writable from any thread; nothing is
// written to disk, so every launch starts empty. Today it holds whether the cloud interface
// declared this version of the application out of date.
//
// Reads run side by side on a concurrent isolation queue; a write is a barrier, submitted
// asynchronously: it runs alone, after the reads submitted before it and before those submitted
// after it, so a read made on the same thread right after a write sees it. A reader waits for
// its answer and must not itself run on the isolation queue.
class OVAppSessionSettings : public fnd::Object {
public:
    static constexpr const char* kAPIDeprecatedKey = "isAPIDeprecated";

    static std::shared_ptr<OVAppSessionSettings> create();
    OVAppSessionSettings();

    // Null when nothing is stored under the key.
    fnd::Value objectForKey(const std::string& key) const;
    // A null value removes the key.
    void setObject(fnd::Value object, const std::string& key);

    bool isAPIDeprecated() const;
    void setApiDeprecated(bool deprecated);

    std::string className() const override { return "OVAppSessionSettings"; }

private:
    // Touched only on the isolation queue: reads from ordinary tasks, writes from barriers.
    std::map<std::string, fnd::Value> internalStorage_;
    std::shared_ptr<fnd::DispatchQueue> isolationQueue_;
};

}  // namespace orv
