#pragma once

#include <functional>
#include <memory>

namespace orv {

class BaseProvider;
class OVAPIClientProtocol;

// Where a Salt Edge load sends its relay calls and writes its imports. Empty members take the
// shared cloud service's client and the open profile's database.
struct OBSaltedgeLoadingEnvironment {
    std::shared_ptr<OVAPIClientProtocol> apiClient;
    std::function<std::shared_ptr<BaseProvider>()> database;

    std::shared_ptr<OVAPIClientProtocol> client() const;
    std::shared_ptr<BaseProvider> profileDatabase() const;
};

}  // namespace orv
