/*
 * Turns JSON fixture documents into checked institutions and puts them into the plaid_institutions
 * table. Text goes through parse(), which refuses bad fields and fills in defaults, so that later
 * readers find a complete record and template. readFolder() does this for a whole folder and makes
 * sure no institution appears twice, and install() then replaces the table's rows with the result.
 * writeShipped() supplies the folder with the built-in files, so it has to run before a read that
 * expects them. Refused content is reported as std::invalid_argument, with a message that begins
 * with the file or document name.
 */
#include "server/banking/plaid/PlaidFixtures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "server/store/AtomicFile.h"
#include "server/store/SqlStore.h"

namespace orvc {

const std::vector<std::pair<std::string, std::string>>& plaidShippedFixtures();

namespace plaid_fixtures_detail {

using nlohmann::json;

// Being noreturn, it lets a check stand as a single if, with the code after it free to rely on the
// checked condition. The message reads as place, colon, reason.
[[noreturn]] void bad(const std::string& where, const std::string& what) {
    throw std::invalid_argument(where + ": " + what);
}

bool isTextOrNull(const json& value) { return value.is_string() || value.is_null(); }

// An empty list passes, since all_of is true when there is nothing to test.
bool isTextList(const json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); });
}

// Builds a new object instead of copying, so the result has exactly these five keys and unknown
// ones are dropped. {"current": 12.5} comes out with current 12.5 and the other four null.
json checkedBalances(const json& balances, const std::string& where) {
    if (!balances.is_object()) bad(where, "\"balances\" must be an object");
    json out = {{"available", nullptr}, {"current", nullptr}, {"limit", nullptr},
                {"iso_currency_code", nullptr}, {"unofficial_currency_code", nullptr}};
    for (const char* key : {"available", "current", "limit"}) {
        if (!balances.contains(key)) continue;
        if (!balances[key].is_number() && !balances[key].is_null()) bad(where, std::string("\"") + key + "\" must be a number or null");
        out[key] = balances[key];
    }
    for (const char* key : {"iso_currency_code", "unofficial_currency_code"}) {
        if (!balances.contains(key)) continue;
        if (!isTextOrNull(balances[key])) bad(where, std::string("\"") + key + "\" must be a text");
        out[key] = balances[key];
    }
    return out;
}

// Checks only and changes nothing: defaults are not filled in, and unknown keys pass. "amount" is
// the one required field. The text fields may be null, but the day and true/false fields may not;
// they have to be left out instead.
void checkTransaction(const json& t, const std::string& where) {
    if (!t.is_object()) bad(where, "a transaction must be an object");
    if (!t.contains("amount") || !t["amount"].is_number()) bad(where, "\"amount\" must be a number");
    for (const char* key : {"day", "authorizedDay"}) {
        // The test is on the JSON type, so 3 passes and 3.0 does not. Negative days are accepted.
        if (t.contains(key) && !t[key].is_number_integer()) bad(where, std::string("\"") + key + "\" must be a whole number");
    }
    for (const char* key : {"pending", "fromPending"}) {
        if (t.contains(key) && !t[key].is_boolean()) bad(where, std::string("\"") + key + "\" must be true or false");
    }
    for (const char* key : {"name", "merchant_name", "category_id", "payment_channel",
                            "transaction_type", "iso_currency_code", "datetime"}) {
        if (t.contains(key) && !isTextOrNull(t[key])) bad(where, std::string("\"") + key + "\" must be a text");
    }
    if (t.contains("category") && !t["category"].is_null() && !isTextList(t["category"])) {
        bad(where, "\"category\" must be a list of texts");
    }
    for (const char* key : {"location", "payment_meta", "personal_finance_category"}) {
        if (t.contains(key) && !t[key].is_object() && !t[key].is_null()) bad(where, std::string("\"") + key + "\" must be an object");
    }
}

// Returns the id with two JSON texts: the public record alone, and the template, which holds that
// record together with the link result, the page size and the accounts.
PlaidInstitution checkedInstitution(const json& entry, const std::string& where) {
    if (!entry.is_object() || !entry.contains("institution") || !entry["institution"].is_object()) {
        bad(where, "an institution needs an \"institution\" object");
    }
    const json& in = entry["institution"];
    if (!in.contains("institution_id") || !in["institution_id"].is_string() ||
        in["institution_id"].get<std::string>().empty()) {
        bad(where, "\"institution_id\" must be a text");
    }
    const std::string id = in["institution_id"];
    // From here on messages name the institution as well as the file, which matters when one file
    // holds several.
    const std::string at = where + " " + id;
    if (!in.contains("name") || !in["name"].is_string()) bad(at, "\"name\" must be a text");
    // The defaults for what the entry leaves out; only the id and the name are required. Keys not
    // listed here do not reach the record.
    json record = {{"institution_id", id},
                   {"name", in["name"]},
                   {"products", {"transactions"}},
                   {"country_codes", {"US"}},
                   {"routing_numbers", json::array()},
                   {"oauth", false}};
    for (const char* key : {"products", "country_codes", "routing_numbers"}) {
        if (!in.contains(key)) continue;
        if (!isTextList(in[key])) bad(at, std::string("\"") + key + "\" must be a list of texts");
        // A given list replaces the default whole. Products of ["auth"] gives just that, without
        // "transactions".
        record[key] = in[key];
    }
    if (in.contains("oauth")) {
        if (!in["oauth"].is_boolean()) bad(at, "\"oauth\" must be true or false");
        record["oauth"] = in["oauth"];
    }
    const std::string link = entry.value("link", "ok");
    if (link != "ok" && link != "fail" && link != "exit") bad(at, "\"link\" must be ok, fail or exit");
    const json pageSize = entry.contains("pageSize") ? entry["pageSize"] : json(100);
    // The type is tested first, so the number is read only from a whole-number value. Both ends
    // are allowed: 1 and 500 pass, 0 and 501 do not.
    if (!pageSize.is_number_integer() || pageSize.get<std::int64_t>() < 1 || pageSize.get<std::int64_t>() > 500) {
        bad(at, "\"pageSize\" must lie between 1 and 500");
    }
    json accounts = json::array();
    if (entry.contains("accounts")) {
        if (!entry["accounts"].is_array()) bad(at, "\"accounts\" must be a list");
        for (const json& a : entry["accounts"]) {
            if (!a.is_object()) bad(at, "an account must be an object");
            if (!a.contains("name") || !a["name"].is_string()) bad(at, "an account's \"name\" must be a text");
            if (!a.contains("type") || !a["type"].is_string()) bad(at, "an account's \"type\" must be a text");
            for (const char* key : {"official_name", "mask", "subtype"}) {
                if (a.contains(key) && !isTextOrNull(a[key])) bad(at, std::string("\"") + key + "\" must be a text");
            }
            // The copy keeps keys that are not checked here. Balances are then rewritten in full
            // and a missing transaction list becomes an empty one, so readers of the template need
            // not test for either.
            json account = a;
            account["balances"] = checkedBalances(a.contains("balances") ? a["balances"] : json::object(), at);
            if (!a.contains("transactions")) account["transactions"] = json::array();
            if (!account["transactions"].is_array()) bad(at, "\"transactions\" must be a list");
            for (const json& t : account["transactions"]) checkTransaction(t, at);
            accounts.push_back(account);
        }
    }
    json whole = {{"institution", record}, {"link", link}, {"pageSize", pageSize}, {"accounts", accounts}};
    return PlaidInstitution{id, record.dump(), whole.dump()};
}

}  // namespace plaid_fixtures_detail

namespace pfd = plaid_fixtures_detail;
using nlohmann::json;

// Gives all institutions or none, since a bad entry throws and the partial list is lost. A
// document without "institutions" is valid and yields an empty list. Duplicates are not looked for
// here; readFolder() does that.
std::vector<PlaidInstitution> PlaidFixtures::parse(const std::string& text, const std::string& name) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) pfd::bad(name, "not a JSON object");
    std::vector<PlaidInstitution> out;
    if (!document.contains("institutions")) return out;
    if (!document["institutions"].is_array()) pfd::bad(name, "\"institutions\" must be a list");
    for (const json& entry : document["institutions"]) out.push_back(pfd::checkedInstitution(entry, name));
    return out;
}

std::vector<PlaidInstitution> PlaidFixtures::readFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty loop instead of
    // a filesystem exception. The check after the loop turns it into the std::invalid_argument
    // that callers expect.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    }
    if (error) throw std::invalid_argument(folder.string() + ": " + error.message());
    // Directory order is not defined, so sorting makes the outcome repeatable: the positions given
    // by install() and the file blamed for a duplicate both follow from it.
    std::sort(files.begin(), files.end());
    std::vector<PlaidInstitution> all;
    // Shared by all files, so an id repeated within one file or across two is caught alike.
    std::set<std::string> seen;
    for (const auto& file : files) {
        const auto text = readWholeFile(file);
        // A file that was listed but cannot be read fails the whole folder, rather than silently
        // leaving out its institutions.
        if (!text) pfd::bad(file.filename().string(), "cannot be read");
        for (PlaidInstitution& one : parse(*text, file.filename().string())) {
            if (!seen.insert(one.institutionId).second) {
                pfd::bad(file.filename().string(), "the institution " + one.institutionId + " is named twice");
            }
            all.push_back(std::move(one));
        }
    }
    return all;
}

const std::vector<std::pair<std::string, std::string>>& PlaidFixtures::shipped() {
    return plaidShippedFixtures();
}

// Without "replace", files under other names stay and the shipped ones are written regardless.
// With it, the .json files directly in the folder are deleted first; other files and subfolders
// are left alone.
void PlaidFixtures::writeShipped(const std::filesystem::path& folder, bool replace) {
    std::filesystem::create_directories(folder);
    if (replace) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".json") {
                std::filesystem::remove(entry.path());
            }
        }
    }
    for (const auto& [name, text] : shipped()) writeFileAtomically(folder / name, text, 0644);
}

// Runs in the caller's transaction, so the deletion and the new rows belong to one unit and the
// caller decides when it ends. An empty list leaves the table empty.
void PlaidFixtures::install(SqlTransaction& tx, const std::vector<PlaidInstitution>& institutions) {
    tx.exec("DELETE FROM plaid_institutions");
    std::int64_t position = 0;
    for (const PlaidInstitution& in : institutions) {
        // Positions follow the order of the list and start at 1, as the counter is raised before
        // use.
        tx.exec("INSERT INTO plaid_institutions (institution_id, position, record, template) VALUES "
                "($1, $2, $3, $4)",
                {in.institutionId, ++position, in.record, in.templ});
    }
}

}  // namespace orvc
