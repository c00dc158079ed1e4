/*
 * Asks the relay for the migration file's address, downloads the file and turns its JSON into
 * items. The load is a chain of two callbacks: the relay's reply is checked first, then a download
 * starts whose answer is checked for error, status and content in that order. Each path through
 * these checks ends in one call of the completion, with a list, an error, or neither when the
 * relay named no file. Callers must keep that last case apart from an error, since it is a
 * finished load without a list.
 */
#include "app/domain/banking/saltedge/loading/OBBanksMigrationProvider.h"

#include <nlohmann/json.hpp>

#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/OVOBAPISaltedgeMigrationFileRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/URLSession.h"

namespace orv {
namespace {

// These errors share the code 1, so only their text tells them apart.
fnd::Error fileError(const std::string& text) {
    return fnd::Error(OBBanksMigrationProvider::kErrorDomain, 1, {{fnd::kLocalizedDescriptionKey, text}});
}

}  // namespace

OBBanksMigrationProvider::OBBanksMigrationProvider(std::shared_ptr<OVAPIClientProtocol> apiClient)
    : apiClient_(std::move(apiClient)) {}

fnd::Result<OBBanksMigrationProvider::ItemList> OBBanksMigrationProvider::decodeMigrationFile(
    const fnd::Data& file) {
    const auto* bytes = reinterpret_cast<const char*>(file.bytes());
    // The last argument switches exceptions off: broken JSON comes back as a discarded value,
    // which the next check turns into an error.
    const auto document = nlohmann::json::parse(bytes, bytes + file.length(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return fileError("The migration file is no JSON object");
    }
    // The key is compared by case, so "items" is refused, while an empty "Items" array is accepted
    // and gives an empty list.
    const auto items = document.find("Items");
    if (items == document.end() || !items->is_array()) {
        return fileError("The migration file has no \"Items\" list");
    }
    ItemList list;
    for (const auto& item : *items) {
        if (!item.is_object()) {
            return fileError("A migration item is no object");
        }
        std::vector<std::string> values;
        // The keys stand in the order of the item's constructor arguments, because values[0] to
        // values[3] are passed on by position. A missing key returns at once, so all four values
        // exist after the loop.
        for (const char* key : {"bankCodeFrom", "bankCodeTo", "providerFrom", "providerTo"}) {
            const auto value = item.find(key);
            if (value == item.end() || !value->is_string()) {
                return fileError(std::string("A migration item has no text \"") + key + "\"");
            }
            values.push_back(value->get<std::string>());
        }
        list.push_back(std::make_shared<OBBankMigrationItem>(values[0], values[1], values[2], values[3]));
    }
    return list;
}

void OBBanksMigrationProvider::loadMigrationListWithCompletionHandler(Completion completion) const {
    // The shared service's client is looked up at each load and not stored in the provider.
    const auto client = apiClient_ ? apiClient_ : OVOrvaneCloudService::sharedInstance().apiClient();
    if (!client) {
        completion(std::nullopt, OBPartnersProviderError::unknown("Migration list failed").error());
        return;
    }
    // The callback captures the completion and not `this`, so the provider may be gone by the time
    // the relay answers.
    client->sendRequest(std::make_shared<OVOBAPISaltedgeMigrationFileRequest>(), [completion](
                                                                                    const std::shared_ptr<OVAPIResponse>&
                                                                                        response) {
        // The cast gives null for a missing response and for one of another type; both end as a
        // failure below.
        const auto reply = std::dynamic_pointer_cast<OVOBAPISaltedgeMigrationFileResponse>(response);
        if (!reply || reply->isFailed() || reply->error()) {
            // A failed reply is never an empty list, or the list would count as loaded.
            const std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
            completion(std::nullopt, error.value_or(OBPartnersProviderError::unknown("Migration list failed").error()));
            return;
        }
        if (!reply->fileUrl()) {
            completion(std::nullopt, std::nullopt);
            return;
        }
        const std::string address = *reply->fileUrl();
        // The prefix is compared by case, and a refused address ends here before a download task
        // is made.
        if (!address.starts_with("https://")) {
            completion(std::nullopt, fileError("Migration file address refused"));
            return;
        }
        fnd::URLSessionConfiguration configuration;
        configuration.trustedCertificatesFile = aws::CloudServices::value(aws::CloudServices::kCAFileKey);
        configuration.maximumBodySize = kMaximumFileSize;
        const auto session = fnd::URLSession::sessionWithConfiguration(configuration);
        session
            ->dataTaskWithRequest(fnd::URLRequest::requestWithURL(address),
                                  // The session lives until its one task has answered.
                                  [completion, session](const std::optional<fnd::Data>& body,
                                               const std::optional<fnd::HTTPURLResponse>& head,
                                               const std::optional<fnd::Error>& error) {
                                      if (error) {
                                          completion(std::nullopt, error);
                                          return;
                                      }
                                      // A missing head is reported as status 0. A 204 passes this
                                      // check, but its empty body then fails in decoding.
                                      if (!head || head->statusCode < 200 || head->statusCode > 299) {
                                          completion(std::nullopt,
                                                     fileError("The migration file download answered " +
                                                               std::to_string(head ? head->statusCode : 0)));
                                          return;
                                      }
                                      // A missing body is decoded as empty data, which is no JSON,
                                      // so it ends as an error and not as an empty list.
                                      auto decoded = decodeMigrationFile(body.value_or(fnd::Data()));
                                      if (!decoded.ok()) {
                                          completion(std::nullopt, decoded.error());
                                          return;
                                      }
                                      completion(decoded.value(), std::nullopt);
                                  })
            ->resume();
    });
}

}  // namespace orv
