#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

class BaseProvider;

// Statement helpers the ledger's table logics share.
namespace ledger_statements {

// Runs a statement whose rows nobody reads: an error of `domain` with SQLite's result when it
// does not finish, or with code -1 when there is no provider.
fnd::Status run(const std::shared_ptr<BaseProvider>& provider, const std::string& domain,
                std::string_view sql, const std::vector<fnd::Value>& values = {});
// As `run`, for a text of a fixed set (no names or lists spliced in): the statement stays
// prepared in the provider's statement cache for the next run of the same text.
fnd::Status runCached(const std::shared_ptr<BaseProvider>& provider, const std::string& domain,
                      std::string_view sql, const std::vector<fnd::Value>& values = {});
// The first column of the first row; none without a row or a provider.
std::optional<int64_t> firstInteger(const std::shared_ptr<BaseProvider>& provider,
                                    std::string_view sql,
                                    const std::vector<fnd::Value>& values = {});
std::optional<std::string> firstText(const std::shared_ptr<BaseProvider>& provider,
                                     std::string_view sql,
                                     const std::vector<fnd::Value>& values = {});
std::optional<double> firstDouble(const std::shared_ptr<BaseProvider>& provider,
                                  std::string_view sql, const std::vector<fnd::Value>& values = {});
// The same from the connection's statement cache, for fixed texts (values bound) read often.
std::optional<double> firstCachedDouble(const std::shared_ptr<BaseProvider>& provider,
                                        std::string_view sql,
                                        const std::vector<fnd::Value>& values = {});
// Runs `work` in a savepoint: released when it succeeds, else rolled back. A savepoint that
// cannot begin, or a release that fails, answers an error of `domain` (code -1).
fnd::Status inSavepoint(const std::shared_ptr<BaseProvider>& provider, const std::string& domain,
                        const std::function<fnd::Status()>& work);
// The same in a savepoint taken whole (BaseProvider::beginWholeTransaction): the changes `work`
// makes open no savepoints of their own, and a failure in any of them rolls the whole back. For
// work of many small writes that is kept all or not at all.
fnd::Status inWholeSavepoint(const std::shared_ptr<BaseProvider>& provider,
                             const std::string& domain, const std::function<fnd::Status()>& work);
// Runs `work` at once, or, when the calling thread has a savepoint of the provider open, on
// this thread once the outermost savepoint has committed (and the connection lock is given
// up); it is dropped when the savepoint open now, or one around it, rolls back. Work queued
// by one thread runs in the order it was queued.
void afterCommit(const std::shared_ptr<BaseProvider>& provider, std::function<void()> work);
// Runs `undo` when the savepoint open now on this thread, or one around it, rolls back: still
// holding the connection and after the rows are back, so a second writer of the same records
// never sees in-memory values half put back. For records the savepoint's work edited in memory.
// False (and nothing queued) outside a savepoint.
bool onRollback(const std::shared_ptr<BaseProvider>& provider, std::function<void()> undo);
// The keys as one JSON array to bind, read back with `IN (SELECT value FROM json_each(?))`.
fnd::Value keyList(const std::vector<std::string>& keys);

}  // namespace ledger_statements

}  // namespace orv
