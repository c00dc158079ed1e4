/*
 * Builds a stage record in one pass, reading each member from its own key. No check here rejects
 * the record, so a key without a usable value doesn't cost the other members.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeStage.h"

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

OVSaltedgeStage::OVSaltedgeStage(const fnd::Value::Dictionary& dictionary)
    : id_(saltedge_json::text(dictionary, "id")),
      interactiveFieldsNames_(saltedge_json::textList(dictionary, "interactive_fields_names")),
      interactiveHtml_(saltedge_json::text(dictionary, "interactive_html")),
      name_(saltedge_json::text(dictionary, "name")),
      createdAt_(saltedge_json::internetDate(dictionary, "created_at")),
      updatedAt_(saltedge_json::internetDate(dictionary, "updated_at")) {}

}  // namespace orv
