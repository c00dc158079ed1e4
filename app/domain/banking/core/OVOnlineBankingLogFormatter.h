#pragma once

#include <memory>

#include "app/core/foundation/log/OVContextLogFormatter.h"

namespace orv {

// The formatter of the online-banking log: an allow-list filter that admits
// the online-banking context (2) only, writing the same line as the general
// log.
class OVOnlineBankingLogFormatter : public OVContextLogFormatter {
public:
    explicit OVOnlineBankingLogFormatter(
        std::shared_ptr<OVLogFormatterProtocol> systemLogFormatter);
};

}  // namespace orv
