#pragma once

#include <functional>

#include "platform/foundation/OperationQueue.h"

namespace orv {

// The last operation of a load's import chain: it depends on every import and runs the load's
// final closure. `cancelled` runs instead when the operation is cancelled before it starts, so
// that a cancelled load still ends once.
class OBSPLoadingFinishOperation : public fnd::Operation {
public:
    explicit OBSPLoadingFinishOperation(std::function<void()> completion,
                                        std::function<void()> cancelled = {})
        : completion_(std::move(completion)), cancelled_(std::move(cancelled)) {}

    std::string className() const override { return "OBSPLoadingFinishOperation"; }

protected:
    void main() override;
    void skipped() override;

private:
    std::function<void()> completion_;
    std::function<void()> cancelled_;
};

}  // namespace orv
