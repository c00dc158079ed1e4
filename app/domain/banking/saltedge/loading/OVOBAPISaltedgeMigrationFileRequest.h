#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"

namespace orv {

// "Providers/MigrationFile": the address of the bank-migration file. Both Salt Edge providers
// ask with the provider "Saltedge".
class OVOBAPISaltedgeMigrationFileRequest : public OVOBAPISaltedgeRequest {
public:
    OVOBAPISaltedgeMigrationFileRequest() : OVOBAPISaltedgeRequest("Saltedge") {}

    std::string className() const override { return "OVOBAPISaltedgeMigrationFileRequest"; }
    std::string resourcePath() const override { return kPathRequestToProvider; }
    std::string apiRequest() const override { return "Providers/MigrationFile"; }
    OVAPIResponseClass responseClass() const override;
};

// The reply: "FileURL" of a reply that neither failed nor carries an error, when it is a text
// that reads as an address.
class OVOBAPISaltedgeMigrationFileResponse : public OVOBAPISaltedgeProviderBaseResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPISaltedgeMigrationFileResponse"; }
    const std::optional<std::string>& fileUrl() const { return fileUrl_; }
    void setFileUrl(std::optional<std::string> fileUrl) { fileUrl_ = std::move(fileUrl); }

private:
    std::optional<std::string> fileUrl_;
};

}  // namespace orv
