#pragma once

// The relay's Salt Edge calls and its connection bookkeeping, each for the customer of the
// caller's signed identity and the provider the call names:
// POST "/api/ob/request-to-provider" (bank lists and files) and "/api/ob/request-to-provider/a"
// (one bank, connection, its accounts and transactions, duplicate marks), GET and DELETE
// "/api/ob/connections", GET "/api/ob/used". List calls answer Salt Edge's body
// {"data", "meta", "error"} inside a successful reply; the others fail with the relay's error.

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

class BankingContext;
class BankingFiles;
class SqlTransaction;
struct BankingConnection;

class BankingRelay {
public:
    static constexpr std::int64_t kMaxPerPage = 1000;

    BankingRelay(BankingContext& context, BankingFiles& files) : context_(context), files_(files) {}

    HttpResponse listCall(HttpRequest& request);
    HttpResponse oneCall(HttpRequest& request);
    HttpResponse connections(HttpRequest& request);
    HttpResponse deleteConnection(HttpRequest& request);
    HttpResponse used(HttpRequest& request);

private:
    std::string providersList(const std::string& provider, const nlohmann::json& parameters);
    std::string providersShow(const std::string& provider, const nlohmann::json& parameters);
    std::string connectionShow(const std::string& identity, const std::string& provider,
                               const nlohmann::json& parameters);
    std::string accountsList(const std::string& identity, const std::string& provider,
                             const nlohmann::json& parameters);
    // Appends the call's response (a list body, or Salt Edge's error inside one) to `out`.
    void transactionsList(const std::string& identity, const std::string& provider,
                          const std::string& call, const nlohmann::json& parameters,
                          std::string& out);
    std::string mark(const std::string& identity, const std::string& provider, bool duplicated,
                     const nlohmann::json& parameters);

    BankingContext& context_;
    BankingFiles& files_;
};

// The caller's identity; the gateway lets no unsigned call through, but a call signed with the
// server's own credentials names no identity and is refused here.
std::string bankingIdentityOf(const HttpRequest& request);

}  // namespace orvc
