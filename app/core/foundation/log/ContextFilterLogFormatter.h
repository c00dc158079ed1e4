#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/LogFormatter.h"

namespace orv {

// A formatter that admits messages by their context. In allow-list mode only
// the listed contexts pass; in deny-list mode every context but the listed
// ones passes. An admitted message is formatted as its bare text; subclasses
// build their own line for what admitsContext lets through.
class ContextFilterLogFormatter : public LogFormatter {
public:
    enum class Mode { AllowList, DenyList };

    explicit ContextFilterLogFormatter(Mode mode);

    Mode mode() const { return mode_; }

    // The list is the allow list or the deny list, as the mode says. The list
    // may change while messages are formatted on the framework's thread.
    void addToList(uint64_t context);
    void removeFromList(uint64_t context);
    bool isOnList(uint64_t context) const;
    std::vector<uint64_t> list() const;

    // Whether a message of `context` passes the filter.
    bool admitsContext(uint64_t context) const;

    std::optional<std::string> formatLogMessage(const LogMessage& message) override;

private:
    const Mode mode_;
    mutable std::mutex mutex_;
    std::set<uint64_t> contexts_;
};

}  // namespace orv
