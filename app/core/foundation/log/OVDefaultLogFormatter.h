#pragma once

#include <memory>

#include "app/core/foundation/log/OVContextLogFormatter.h"

namespace orv {

// The formatter of the general log: a deny-list filter whose list stays
// empty, so it admits every context.
class OVDefaultLogFormatter : public OVContextLogFormatter {
public:
    explicit OVDefaultLogFormatter(std::shared_ptr<OVLogFormatterProtocol> systemLogFormatter);
};

}  // namespace orv
