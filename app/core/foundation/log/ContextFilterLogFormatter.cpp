/*
 * Turns a message into its bare text, or into nothing when its context is filtered out.
 * formatLogMessage asks admitsContext, which looks the context up through isOnList; the set is
 * touched only under the mutex, while the mode is fixed at construction.
 */
#include "app/core/foundation/log/ContextFilterLogFormatter.h"

namespace orv {

ContextFilterLogFormatter::ContextFilterLogFormatter(Mode mode) : mode_(mode) {}

void ContextFilterLogFormatter::addToList(uint64_t context) {
    std::lock_guard lock(mutex_);
    contexts_.insert(context);
}

void ContextFilterLogFormatter::removeFromList(uint64_t context) {
    std::lock_guard lock(mutex_);
    contexts_.erase(context);
}

bool ContextFilterLogFormatter::isOnList(uint64_t context) const {
    std::lock_guard lock(mutex_);
    return contexts_.count(context) != 0;
}

std::vector<uint64_t> ContextFilterLogFormatter::list() const {
    std::lock_guard lock(mutex_);
    return {contexts_.begin(), contexts_.end()};
}

bool ContextFilterLogFormatter::admitsContext(uint64_t context) const {
    // The lock is already released here, as mode_ never changes. An empty allow list admits
    // nothing, an empty deny list everything.
    const bool listed = isOnList(context);
    return mode_ == Mode::AllowList ? listed : !listed;
}

std::optional<std::string> ContextFilterLogFormatter::formatLogMessage(const LogMessage& message) {
    if (!admitsContext(message.context())) {
        return std::nullopt;
    }
    return message.message();
}

}  // namespace orv
