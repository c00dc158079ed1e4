#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/saltedge/loading/OBBankMigrationItem.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

namespace orv {

class OVAPIClientProtocol;

// Loads the relay's bank-migration list: asks the relay for the file's address, fetches the
// file (https only, at most 1 MiB, trusting the cloud's authority) and decodes it strictly.
// The file is read in memory and never written to disk.
class OBBanksMigrationProvider {
public:
    using ItemList = std::vector<std::shared_ptr<OBBankMigrationItem>>;
    using Completion = std::function<void(const std::optional<ItemList>&, const std::optional<fnd::Error>&)>;

    static constexpr size_t kMaximumFileSize = 1024 * 1024;
    static constexpr const char* kErrorDomain = "OBBanksMigrationProvider";

    // `apiClient` null takes the shared cloud service's.
    explicit OBBanksMigrationProvider(std::shared_ptr<OVAPIClientProtocol> apiClient = nullptr);

    // Completes once, on the thread of the relay's or the download's answer. Success: the items
    // in file order, or none when the relay named no file. A failed reply is a failure, with
    // the reply's error or `unknown` "Migration list failed".
    void loadMigrationListWithCompletionHandler(Completion completion) const;

    // {"Items": [{"bankCodeFrom", "bankCodeTo", "providerFrom", "providerTo"}]}: every key
    // present and a text, other keys ignored; anything else fails the whole file.
    static fnd::Result<ItemList> decodeMigrationFile(const fnd::Data& file);

private:
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
};

}  // namespace orv
