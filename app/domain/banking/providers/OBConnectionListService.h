#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orv {

class OBConnection;

// A named service of the connection lists ("Saltedge", "SaltedgePartners", "Plaid").
class OBServiceProvider {
public:
    virtual ~OBServiceProvider() = default;
    virtual std::string serviceProviderId() const = 0;
};

// Lists the relay's connections of one provider for the signed-in user and deletes one. Each
// completion runs once, on any thread: a list or an error; a success flag and, on failure, an
// error.
class OBConnectionListService : public OBServiceProvider {
public:
    using ConnectionList = std::vector<std::shared_ptr<OBConnection>>;
    using ListCompletion =
        std::function<void(const std::optional<ConnectionList>&, const std::optional<fnd::Error>&)>;
    using DeleteCompletion = std::function<void(bool, const std::optional<fnd::Error>&)>;

    virtual void connectionListWithCompletionHandler(ListCompletion completion) = 0;
    virtual void deleteConnectionWithId(const std::string& connectionId,
                                        DeleteCompletion completion) = 0;
};

}  // namespace orv
