/*
 * Builds the formatter through the subclass hook on the first call and keeps it; a null result is
 * not kept, so the next call asks again.
 */
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewModelProtocol.h"

#include "app/core/foundation/text/OVCodeFormatter.h"

namespace orv {

std::shared_ptr<OVCodeFormatter> OVCEnterPasswordRecoveryCodePageModel::codeFormatter() {
    if (!codeFormatter_) codeFormatter_ = makeCodeFormatter();
    return codeFormatter_;
}

}  // namespace orv
