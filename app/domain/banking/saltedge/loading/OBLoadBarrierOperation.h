#pragma once

#include <functional>
#include <string>

#include "platform/foundation/OperationQueue.h"

namespace orv {

// A load's barrier: it depends on every load operation of the load and runs `step` once they
// have all ended (with whether it was cancelled meanwhile); `skippedStep` runs instead when it
// is cancelled before it starts, so that a cancelled load still ends.
class OBLoadBarrierOperation : public fnd::Operation {
public:
    OBLoadBarrierOperation(std::string name, std::function<void(bool)> step, std::function<void()> skippedStep)
        : name_(std::move(name)), step_(std::move(step)), skippedStep_(std::move(skippedStep)) {}
    std::string className() const override { return name_; }

protected:
    void main() override { step_(isCancelled()); }
    void skipped() override { skippedStep_(); }

private:
    std::string name_;
    std::function<void(bool)> step_;
    std::function<void()> skippedStep_;
};

}  // namespace orv
