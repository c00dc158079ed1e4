#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/foundation/log/ContextFilterLogFormatter.h"
#include "app/core/foundation/log/OVLogFormatterProtocol.h"

namespace orv {

// A context filter that writes what it admits as the application's log line,
// "<system information> <level name>: <text>", through its system log
// formatter. The general and the online-banking formatters differ only in
// their filter.
class OVContextLogFormatter : public ContextFilterLogFormatter {
public:
    OVContextLogFormatter(Mode mode, std::shared_ptr<OVLogFormatterProtocol> systemLogFormatter);

    // A filtered-out message gives none; without a system log formatter the
    // line is the bare text.
    std::optional<std::string> formatLogMessage(const LogMessage& message) override;

    std::shared_ptr<OVLogFormatterProtocol> systemLogFormatter() const;
    void setSystemLogFormatter(std::shared_ptr<OVLogFormatterProtocol> formatter);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<OVLogFormatterProtocol> systemLogFormatter_;
};

}  // namespace orv
