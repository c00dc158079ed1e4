#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orv {

// Rewrites the import ids that older editions stored for online-banking transactions, so that
// the date inside them is the UTC midnight of the transaction's day. The storage layer only
// needs the yes/no decision and the rewritten id; the online-banking subsystem owns the rule and
// registers a factory at start-up.
class OnlineImportIdConverter {
public:
    using Factory = std::function<std::shared_ptr<OnlineImportIdConverter>()>;

    virtual ~OnlineImportIdConverter() = default;

    // True when the id carries a date that is not yet a UTC midnight.
    virtual bool needsConvertImportId(const std::string& importId) const = 0;
    // The id with its date moved to the UTC midnight of the day meant.
    virtual std::string convertImportId(const std::string& importId) const = 0;

    // Registers the factory; null removes it.
    static void setFactory(Factory factory);
    // A new converter from the registered factory, or null when none is registered.
    static std::shared_ptr<OnlineImportIdConverter> makeConverter();
};

}  // namespace orv
