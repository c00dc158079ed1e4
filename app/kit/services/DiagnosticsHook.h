#pragma once

#include <memory>
#include <string>

namespace orv {

// The diagnostic text the application writes to the log at launch (the device, the build, the
// settings that matter to support), given by the support library when it registers.
class DiagnosticsHook {
public:
    virtual ~DiagnosticsHook() = default;
    virtual std::string diagnosticString() = 0;

    // The registered one; none until the support library registers.
    static std::shared_ptr<DiagnosticsHook> shared();
    static void setShared(std::shared_ptr<DiagnosticsHook> hook);
};

}  // namespace orv
