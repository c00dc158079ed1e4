/*
 * Turns the installed banks, migration items and institutions into downloadable files and serves
 * them under addresses that expire. rebuild reads the store, writes the files and remembers their
 * paths, so it has to run before an address is asked for. The URL methods copy a path under the
 * mutex and pass it to grant, which ties it to a fresh token in banking_files. serve goes back
 * from the token to the row and from the row to the file.
 */
#include "server/banking/BankingFiles.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <stdexcept>
#include <unistd.h>

#include "server/banking/BankingContext.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace banking_files_detail {

using nlohmann::json;

// Writes the archive to a temporary file beside `path`, then renames it: a reader never sees
// half an archive.
void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
    // The process id and 4 random bytes keep two writers of one archive apart. The file lies in
    // the target's folder because a rename cannot cross file systems.
    const std::filesystem::path temporary =
        path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + hexLower(randomBytes(4));
    zipFile zip = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) throw std::runtime_error("cannot write " + temporary.string());
    bool ok = true;
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands on the left so that it also runs after a failed entry: it releases the
    // handle, and its own failure counts too.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    std::error_code ignored;
    if (!ok) {
        // This overload does not throw, so a failed removal cannot hide the error reported next.
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("cannot write " + path.string());
    }
    std::filesystem::rename(temporary, path);
}

}  // namespace banking_files_detail

namespace bfi = banking_files_detail;
using nlohmann::json;

// Holds the mutex to the end, so address calls wait for it. The paths are set last, after the
// files exist; an exception before that leaves the former paths in use.
void BankingFiles::rebuild() {
    const std::lock_guard<std::mutex> lock(mutex_);
    json sources = {{kSaltedge, json::array()}, {kSaltedgePartners, json::array()}};
    json migrations = json::array();
    json institutions = json::array();
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            // Emptied inside the body, so that a body run more than once does not add its rows
            // twice.
            sources = {{kSaltedge, json::array()}, {kSaltedgePartners, json::array()}};
            migrations = json::array();
            institutions = json::array();
            for (const SqlRow& row :
                 tx.query("SELECT record FROM plaid_institutions ORDER BY position")) {
                institutions.push_back(json::parse(sqlText(row[0])));
            }
            for (const SqlRow& row : tx.query("SELECT provider, body FROM banking_templates "
                                              "ORDER BY provider, record_id")) {
                const json bank = json::parse(sqlText(row[1]));
                // Just the provider record is published; the template's accounts, stages and page
                // settings stay in the store.
                sources[sqlText(row[0])].push_back(bank["record"]);
            }
            for (const SqlRow& row :
                 tx.query("SELECT body FROM banking_migration_items ORDER BY position")) {
                migrations.push_back(json::parse(sqlText(row[0])));
            }
        },
        SqlStore::Isolation::ReadOnly);
    // The rows come in a fixed order and dump sorts object keys, so equal fixtures give equal text
    // and therefore equal file names below.
    const std::string v5 = json{{"Items", sources[kSaltedge]}}.dump();
    const std::string partners = json{{"Items", sources[kSaltedgePartners]}}.dump();
    const std::string migrationText = json{{"Items", migrations}}.dump();
    const auto folder = context_.dataDir() / "banking" / "files";
    std::filesystem::create_directories(folder);
    // Named by what they hold: installing the same fixtures again keeps the same files, and a
    // token handed out for an older list still reaches that list.
    const auto list = folder / ("banks-" + hexLower(sha256(v5 + "\n" + partners)).substr(0, 16) + ".zip");
    if (!std::filesystem::exists(list)) bfi::writeZip(list, {{"v5.txt", v5}, {"providers.txt", partners}});
    const auto migration =
        folder / ("migrations-" + hexLower(sha256(migrationText)).substr(0, 16) + ".json");
    if (!std::filesystem::exists(migration)) writeFileAtomically(migration, migrationText, 0644);
    const std::string plaid = json{{"Items", institutions}}.dump();
    const auto plaidList = folder / ("plaid-" + hexLower(sha256(plaid)).substr(0, 16) + ".zip");
    if (!std::filesystem::exists(plaidList)) bfi::writeZip(plaidList, {{"plaid.txt", plaid}});
    plaidList_ = plaidList.string();
    bankList_ = list.string();
    migrationFile_ = migration.string();
}

// The lock ends before grant starts its database transaction, so a slow store does not hold up the
// mutex.
std::string BankingFiles::bankListURL() {
    std::string path;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        path = bankList_;
    }
    return grant(path, "application/zip");
}

std::string BankingFiles::plaidListURL() {
    std::string path;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        path = plaidList_;
    }
    return grant(path, "application/zip");
}

std::string BankingFiles::migrationFileURL() {
    std::string path;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        path = migrationFile_;
    }
    return grant(path, "application/json");
}

// The table keeps the token's digest, and the token itself goes into the address. A token granted
// at 1000 expires at 4600: serve accepts it up to 4599, and from 4600 on the next grant deletes
// its row.
std::string BankingFiles::grant(const std::string& path, const std::string& contentType) {
    const std::string token = hexLower(randomBytes(32));
    const std::int64_t now = context_.now();
    context_.store().transaction([&](SqlTransaction& tx) {
        tx.exec("DELETE FROM banking_files WHERE expires_at <= $1", {now});
        tx.exec("INSERT INTO banking_files (token_digest, path, content_type, expires_at) "
                "VALUES ($1, $2, $3, $4)",
                {hexLower(sha256(token)), path, contentType, now + kTokenSeconds});
    });
    return context_.serverUrl() + "/ob/files/" + token;
}

HttpResponse BankingFiles::serve(HttpRequest& request) {
    // Set before the lookups, so the early 404 replies are masked in the log too.
    request.logPath = "/ob/files/***";
    // substr throws if the path is shorter than the prefix, so requests must be routed here by
    // that prefix.
    const std::string token = request.path.substr(std::string("/ob/files/").size());
    SqlRows rows;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            rows = tx.query("SELECT path, content_type FROM banking_files WHERE token_digest = $1 "
                            "AND expires_at > $2",
                            {hexLower(sha256(token)), context_.now()});
        },
        SqlStore::Isolation::ReadOnly);
    HttpResponse reply;
    reply.contentType = "text/plain";
    if (rows.empty()) {
        reply.status = 404;
        reply.body = "Not found\n";
        return reply;
    }
    // A row whose file cannot be read gets the same reply as an unknown or expired token.
    const auto bytes = readWholeFile(sqlText(rows[0][0]));
    if (!bytes) {
        reply.status = 404;
        reply.body = "Not found\n";
        return reply;
    }
    reply.contentType = sqlText(rows[0][1]);
    reply.body = *bytes;
    return reply;
}

}  // namespace orvc
