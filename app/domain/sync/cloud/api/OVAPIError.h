#pragma once

#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVAPIErrorProtocol.h"
#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

// An error the interface answered with: {"ErrorType", "Message", "Line", ...}.
class OVAPIError : public OVAPIObject, public OVAPIErrorProtocol {
public:
    static constexpr const char* kTypeDeprecatedApi = "Base/DeprecatedApi";
    static constexpr const char* kTypeNeedUpdateApp = "App/NeedUpdateApp";
    static constexpr const char* kTypePlatformNotSupported = "App/PlatformNotSupported";
    static constexpr const char* kTypeUserExist = "Auth/UserExist";
    static constexpr const char* kTypeUserNotFound = "Sync/UserNotFound";
    // The type of an error of the older envelope that names none.
    static constexpr const char* kTypeUnknown = "UnknowErrorType";

    OVAPIError() = default;
    OVAPIError(std::string type, std::optional<std::string> message,
               std::optional<fnd::Value> errorLine);
    // Reads "ErrorType" and "Message" as texts and "Line" as a number; keeps the whole object.
    void initWithJSON(const OVJSON& json) override;

    std::string type() const override { return type_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::optional<fnd::Value>& errorLine() const { return errorLine_; }
    // The whole error as received; empty for one made from its parts.
    fnd::Value::Dictionary jsonObject() const override { return jsonObject_; }
    bool hasJSONObject() const { return hasJSONObject_; }

private:
    std::string type_;
    std::optional<std::string> message_;
    std::optional<fnd::Value> errorLine_;
    fnd::Value::Dictionary jsonObject_;
    bool hasJSONObject_ = false;
};

}  // namespace orv
