/*
 * Adds the shared options to a dictionary the caller has already begun, leaving its other keys in
 * place and replacing a value under the same key.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeRefreshOptions.h"

#include "app/domain/banking/saltedge/api/OBSaltedgeParamsWriting.h"

namespace orv {

void OBSaltedgeRefreshOptions::addTo(fnd::Value::Dictionary& dictionary) const {
    using saltedge_params::putOptional;
    if (attemptParams) {
        dictionary["attempt"] = attemptParams->dictionary();
    }
    // An empty optional and a false one differ: false is written, empty leaves the key out.
    putOptional(dictionary, "daily_refresh", dailyRefresh);
    putOptional(dictionary, "return_connection_id", returnConnectionId);
    putOptional(dictionary, "categorization", categorization);
    putOptional(dictionary, "include_fake_providers", includeFakeProviders);
    putOptional(dictionary, "return_error_class", returnErrorClass);
    putOptional(dictionary, "javascript_callback_type", javascriptCallbackType);
}

}  // namespace orv
