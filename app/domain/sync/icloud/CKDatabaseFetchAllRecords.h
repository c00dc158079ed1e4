#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Query.h"

namespace orv {

using FetchAllRecordsHandler = std::function<void(const std::vector<std::shared_ptr<ck::Record>>&,
                                                  const std::optional<fnd::Error>&)>;

// Every record of the query in the zone, page after page through the query cursors, handed to
// `handler` once: all of them, or, on a failure, those collected before it with the error.
// Only the first page is limited to `desiredKeys`; the later pages carry every field.
void ov_fetchAllRecordsOfRecordType(const std::shared_ptr<ck::Database>& database,
                                    const std::string& recordType, const ck::Predicate& predicate,
                                    const std::optional<std::vector<std::string>>& desiredKeys,
                                    const ck::RecordZoneID& zoneID, FetchAllRecordsHandler handler);

}  // namespace orv
