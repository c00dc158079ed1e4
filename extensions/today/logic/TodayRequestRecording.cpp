/*
 * Records one request durably and then brings the widget's own list up to date. The append decides
 * the result; trouble with the list is only warned about.
 */
#include "extensions/today/logic/TodayRequestRecording.h"

#include "app/shared/today/TodayFiles.h"
#include "platform/foundation/PropertyList.h"

namespace orv {

bool recordTodayRequest(const std::filesystem::path& profileFolder, const std::string& requestFile,
                        const fnd::Value& entry, const std::filesystem::path& list,
                        const std::function<fnd::Value::Array(const fnd::Value::Array&)>& rewrite) {
    if (auto appended = TodayFiles::appendRequest(profileFolder, requestFile, entry); !appended) {
        TodayFiles::warn(requestFile + ": the entry could not be recorded: " +
                         appended.error().localizedDescription());
        return false;
    }
    std::error_code error;
    // With the error code this does not throw; a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(list, error)) {
        return true;
    }
    auto read = fnd::PropertyList::readFile(list);
    if (!read || !read->array()) {
        TodayFiles::warn(list.string() + " cannot be read: left as it is");
        return true;
    }
    // A failed write still ends in true: the request is already recorded, and reporting false
    // could lead a caller to record it twice.
    if (auto written = TodayFiles::writeArray(rewrite(*read->array()), list); !written) {
        TodayFiles::warn(list.string() + " could not be written: " +
                         written.error().localizedDescription());
    }
    return true;
}

}  // namespace orv
