#pragma once

// The user's rights over the data the service holds ("/sync/dsr"): a copy of it, and its
// deletion with the account.

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

class SyncContext;

class SyncRightsRoutes {
public:
    explicit SyncRightsRoutes(SyncContext& context) : context_(context) {}

    // POST "/sync/dsr" {"Action"}: "Copy" answers {"Data"}, one member per profile the caller
    // owns ({"Name", "EncryptedFiles": [{"FileUID", "URL", "KeyData", "KeyMD5"}]}, the files as
    // GETs presigned for an hour) and "Common" {"EncryptedFiles"}; "Copy_Prepare" answers a
    // "RequestId" and "Copy_Get" {"RequestId"} the same data as "Copy". No password digest
    // leaves the service. "Delete" removes the caller's profiles with their files, keys,
    // codes and members, its memberships, devices, mailing flags and recovery key, then its
    // identity and its user of the user pool.
    HttpResponse handle(HttpRequest& request);

private:
    nlohmann::json copyOf(const std::string& userId);
    void deleteAccount(const HttpRequest& request, const std::string& userId);

    SyncContext& context_;
};

}  // namespace orvc
