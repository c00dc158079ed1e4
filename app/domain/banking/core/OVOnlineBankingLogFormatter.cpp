/*
 * Fixes the mode and the single admitted context at construction; a message that passes goes to
 * the given system formatter.
 */
#include "app/domain/banking/core/OVOnlineBankingLogFormatter.h"

#include "app/core/foundation/log/OVLogServiceProtocol.h"

namespace orv {

OVOnlineBankingLogFormatter::OVOnlineBankingLogFormatter(
    std::shared_ptr<OVLogFormatterProtocol> systemLogFormatter)
    : OVContextLogFormatter(Mode::AllowList, std::move(systemLogFormatter)) {
    addToList(kOVLogContextOnlineBanking);
}

}  // namespace orv
