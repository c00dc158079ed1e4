#pragma once

// The relay's downloadable files: the bank-list zip ("v5.txt" with the Salt Edge banks,
// "providers.txt" with the Partners banks, each {"Items": [provider records]}) and the
// migration file ({"Items": [items]}), the Plaid institutions zip ("plaid.txt" with
// {"Items": [institution records]}), built from the installed fixtures into
// DIR/banking/files/, and the hour-long tokens under which "/ob/files/<token>" serves them.
// The path served is the one the token's row holds, never one the request names.

#include <cstdint>
#include <mutex>
#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

class BankingContext;

class BankingFiles {
public:
    static constexpr std::int64_t kTokenSeconds = 60 * 60;

    explicit BankingFiles(BankingContext& context) : context_(context) {}

    // Writes both files for the installed fixtures (a temporary file each, then renamed).
    void rebuild();
    // A new token for the bank list or the migration file; answers the address to fetch.
    std::string bankListURL();
    std::string migrationFileURL();
    std::string plaidListURL();
    // GET "/ob/files/<token>", unsigned.
    HttpResponse serve(HttpRequest& request);

private:
    std::string grant(const std::string& path, const std::string& contentType);

    BankingContext& context_;
    // The current files: rebuilt by a control call while relay calls hand out tokens for them.
    std::mutex mutex_;
    std::string bankList_;
    std::string migrationFile_;
    std::string plaidList_;
};

}  // namespace orvc
