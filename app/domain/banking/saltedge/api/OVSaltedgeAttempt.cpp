/*
 * Reads a last_attempt object key by key in the initialiser list; no key is required, so an empty
 * dictionary gives an attempt with nothing set. OVSaltedgeConnection then looks at the fail and
 * success dates to tell whether the attempt is still running.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeAttempt.h"

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

OVSaltedgeAttempt::OVSaltedgeAttempt(const fnd::Value::Dictionary& dictionary)
    : id_(saltedge_json::text(dictionary, "id")),
      automaticFetch_(saltedge_json::number(dictionary, "automatic_fetch")),
      dailyRefresh_(saltedge_json::number(dictionary, "daily_refresh")),
      finished_(saltedge_json::number(dictionary, "finished")),
      partial_(saltedge_json::number(dictionary, "partial")),
      failMessage_(saltedge_json::text(dictionary, "fail_message")),
      successAt_(saltedge_json::internetDate(dictionary, "success_at")),
      failAt_(saltedge_json::internetDate(dictionary, "fail_at")),
      updatedAt_(saltedge_json::internetDate(dictionary, "updated_at")) {
    // A missing or non-object last_stage leaves the pointer null, so callers must test lastStage()
    // before using it.
    if (const auto* stage = saltedge_json::object(dictionary, "last_stage")) {
        lastStage_ = std::make_shared<OVSaltedgeStage>(*stage);
    }
}

}  // namespace orv
