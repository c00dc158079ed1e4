/*
 * Reads fixture documents, checks them and fills in what they leave out, so that later readers
 * find complete bank templates. parse handles one document and passes the parts of a bank to the
 * helpers, which take a copy, complete it and return it. readFolder parses the documents of a
 * folder in name order and joins them into one set. The first problem ends the work with
 * std::invalid_argument, and as the set is handed over at the end, a caller gets a whole set or
 * none.
 */
#include "server/banking/BankingFixtures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "server/store/AtomicFile.h"

namespace orvc {

// Pairs of file name and document text; writeShipped joins the name to the folder and writes the
// text unchanged.
const std::vector<std::pair<std::string, std::string>>& bankingShippedFixtures();

namespace banking_fixtures_detail {

using nlohmann::json;

const std::vector<std::string>& defaultStages() {
    static const std::vector<std::string> stages = {
        "start", "connect", "fetch_holder_info", "fetch_accounts", "fetch_recent", "finish"};
    return stages;
}

// Builds messages such as "more.json, bank 2: a bank must be an object". Being noreturn, it lets
// callers use a value right after the check without an else branch.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::invalid_argument(where + ": " + what);
}

// A missing key passes, because the callers decide whether to fill it in; a key that is present
// with null does not. Whole numbers go through is_number_integer because the parser stores 5 as
// unsigned and -5 as signed, and a plain comparison of types would refuse one of them.
void requireType(const json& object, const char* key, json::value_t type, const std::string& where,
                 const char* kind) {
    if (!object.contains(key)) return;
    const json& value = object[key];
    const bool ok = type == json::value_t::number_float ? value.is_number()
                    : type == json::value_t::number_integer ? value.is_number_integer()
                                                            : value.type() == type;
    if (!ok) fail(where, std::string("\"") + key + "\" must be " + kind);
}

// Checks the type before filling in, so a wrong value is reported and not replaced. An empty text
// counts as given and is kept.
void text(json& object, const char* key, const std::string& fallback, const std::string& where) {
    requireType(object, key, json::value_t::string, where, "a text");
    if (!object.contains(key)) object[key] = fallback;
}

void flag(json& object, const char* key, bool fallback, const std::string& where) {
    requireType(object, key, json::value_t::boolean, where, "true or false");
    if (!object.contains(key)) object[key] = fallback;
}

// Completes a provider record. The code is the one field without a default, and keys not named
// here are kept as they came.
json record(json given, const std::string& where, std::int64_t position) {
    if (!given.is_object()) fail(where, "\"record\" must be an object");
    if (!given.contains("code") || !given["code"].is_string() ||
        given["code"].get<std::string>().empty()) {
        fail(where, "\"record\" needs a \"code\"");
    }
    // The default id is the bank's place in its document, so the third bank gets "3".
    text(given, "id", std::to_string(position), where);
    // Digits alone and at most 18 of them: the largest, 999999999999999999, still fits a signed
    // 64-bit number, so the std::stoll in parse cannot overflow.
    if (given["id"].get<std::string>().find_first_not_of("0123456789") != std::string::npos ||
        given["id"].get<std::string>().empty() || given["id"].get<std::string>().size() > 18) {
        fail(where, "the record's \"id\" must be a number written as text");
    }
    // The name falls back to the code, which is why the code has to be checked first.
    text(given, "name", given["code"].get<std::string>(), where);
    text(given, "mode", "web", where);
    text(given, "status", "active", where);
    flag(given, "automatic_fetch", false, where);
    flag(given, "customer_notified_on_sign_in", false, where);
    flag(given, "interactive", false, where);
    text(given, "instruction", "", where);
    text(given, "home_url", "https://bank.invalid/", where);
    text(given, "login_url", "https://bank.invalid/login", where);
    text(given, "country_code", "XF", where);
    requireType(given, "refresh_timeout", json::value_t::number_integer, where, "a whole number");
    if (!given.contains("refresh_timeout")) given["refresh_timeout"] = 60;
    text(given, "created_at", "2020-01-01T00:00:00Z", where);
    text(given, "updated_at", "2020-01-01T00:00:00Z", where);
    return given;
}

json transaction(json given, const std::string& where) {
    if (!given.is_object()) fail(where, "a transaction must be an object");
    requireType(given, "day", json::value_t::number_integer, where, "a whole number of days");
    if (!given.contains("day")) given["day"] = 0;
    // The amount has no sensible default and must be given; whole numbers and fractions both pass.
    if (!given.contains("amount") || !given["amount"].is_number()) {
        fail(where, "a transaction needs a number \"amount\"");
    }
    text(given, "description", "", where);
    text(given, "category", "uncategorized", where);
    text(given, "mode", "normal", where);
    // Checked but not filled in, so a transaction without its own currency stays recognisable as
    // such.
    requireType(given, "currency_code", json::value_t::string, where, "a text");
    requireType(given, "extra", json::value_t::object, where, "an object");
    if (!given.contains("extra")) given["extra"] = json::object();
    return given;
}

json account(json given, const std::string& where) {
    if (!given.is_object()) fail(where, "an account must be an object");
    if (!given.contains("name") || !given["name"].is_string()) fail(where, "an account needs a \"name\"");
    text(given, "nature", "account", where);
    if (!given.contains("balance") || !given["balance"].is_number()) {
        fail(where, "an account needs a number \"balance\"");
    }
    text(given, "currency_code", "EUR", where);
    requireType(given, "extra", json::value_t::object, where, "an object");
    if (!given.contains("extra")) given["extra"] = json::object();
    // Both lists exist afterwards, empty if the document had none, and hold completed transactions
    // in their given order.
    for (const char* list : {"posted", "pending"}) {
        requireType(given, list, json::value_t::array, where, "a list");
        json transactions = json::array();
        if (given.contains(list)) {
            for (const json& t : given[list]) transactions.push_back(transaction(t, where));
        }
        given[list] = transactions;
    }
    return given;
}

// Completes the script of a connection's stages. A missing script arrives as null and becomes an
// object with the defaults, which describes a successful run.
json stages(json given, const std::string& where) {
    if (given.is_null()) given = json::object();
    if (!given.is_object()) fail(where, "\"stages\" must be an object");
    text(given, "result", "success", where);
    // The result is settled first because the default names and the default status both depend on
    // it.
    const std::string result = given["result"];
    if (result != "success" && result != "partial" && result != "interactive" && result != "fail") {
        fail(where, "\"stages\".\"result\" must be success, partial, interactive or fail");
    }
    // An interactive run stops at its third stage by default, while the other results get the full
    // six names.
    if (!given.contains("names")) {
        given["names"] = result == "interactive"
                             ? json{"start", "connect", "interactive"}
                             : json(defaultStages());
    }
    if (!given["names"].is_array() || given["names"].empty()) fail(where, "\"stages\".\"names\" must be a list");
    for (const json& name : given["names"]) {
        if (!name.is_string()) fail(where, "stage names are texts");
    }
    // Without a status, "fail" gives inactive and the other three results give active. A document
    // may set either value for any result.
    text(given, "status", result == "fail" ? "inactive" : "active", where);
    if (given["status"] != "active" && given["status"] != "inactive") {
        fail(where, "\"stages\".\"status\" must be active or inactive");
    }
    text(given, "failMessage", "The bank refused the login", where);
    requireType(given, "nextRefreshSeconds", json::value_t::number_integer, where, "a whole number");
    // Null stands for no refresh time given. A document gets it by leaving the key out, as a
    // written null fails the type check above.
    if (!given.contains("nextRefreshSeconds")) given["nextRefreshSeconds"] = nullptr;
    return given;
}

}  // namespace banking_fixtures_detail

namespace bfd = banking_fixtures_detail;

// Both lists are optional, so an empty object gives an empty set. Parsing with exceptions off lets
// broken JSON be reported by file name like the other errors.
BankingFixtureSet BankingFixtures::parse(const std::string& text, const std::string& name) {
    using nlohmann::json;
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) bfd::fail(name, "not a JSON object");
    BankingFixtureSet set;
    if (document.contains("banks")) {
        if (!document["banks"].is_array()) bfd::fail(name, "\"banks\" must be a list");
        // Counted from 1 in each document; it appears in the messages and serves as the default
        // record id.
        std::int64_t position = 0;
        for (json bank : document["banks"]) {
            ++position;
            const std::string where = name + ", bank " + std::to_string(position);
            if (!bank.is_object()) bfd::fail(where, "a bank must be an object");
            bfd::text(bank, "provider", "Saltedge", where);
            const std::string provider = bank["provider"];
            if (provider != "Saltedge" && provider != "SaltedgePartners") {
                bfd::fail(where, "\"provider\" must be Saltedge or SaltedgePartners");
            }
            // A missing record is passed on as null, which the helper refuses as not being an
            // object.
            bank["record"] = bfd::record(bank.value("record", json()), where, position);
            bfd::text(bank, "page", "redirect", where);
            // "error:" is 6 characters long, so the size check asks for at least one character of
            // class after it.
            const std::string page = bank["page"];
            if (page != "redirect" && page != "consent" &&
                !(page.rfind("error:", 0) == 0 && page.size() > 6)) {
                bfd::fail(where, "\"page\" must be redirect, consent or error:<class>");
            }
            bank["stages"] = bfd::stages(bank.value("stages", json()), where);
            bfd::requireType(bank, "pageSize", json::value_t::number_integer, where, "a whole number");
            if (!bank.contains("pageSize")) bank["pageSize"] = 100;
            // Tested after the default is in place; 1 and 1000 themselves are allowed.
            if (bank["pageSize"].get<std::int64_t>() < 1 || bank["pageSize"].get<std::int64_t>() > 1000) {
                bfd::fail(where, "\"pageSize\" must lie between 1 and 1000");
            }
            bfd::requireType(bank, "accounts", json::value_t::array, where, "a list");
            json accounts = json::array();
            if (bank.contains("accounts")) {
                for (const json& a : bank["accounts"]) accounts.push_back(bfd::account(a, where));
            }
            bank["accounts"] = accounts;
            // The provider, code and numeric id are copied out beside the body, which holds the
            // completed bank with its record, stages and accounts as JSON text.
            BankTemplate made;
            made.provider = provider;
            made.code = bank["record"]["code"];
            made.recordId = std::stoll(bank["record"]["id"].get<std::string>());
            made.body = bank.dump();
            set.banks.push_back(std::move(made));
        }
    }
    if (document.contains("migrations")) {
        if (!document["migrations"].is_array()) bfd::fail(name, "\"migrations\" must be a list");
        for (const json& item : document["migrations"]) {
            for (const char* key : {"bankCodeFrom", "bankCodeTo", "providerFrom", "providerTo"}) {
                if (!item.is_object() || !item.contains(key) || !item[key].is_string()) {
                    bfd::fail(name, std::string("a migration needs the text \"") + key + "\"");
                }
            }
            // Rebuilt from the four checked keys, so extra keys in the document are dropped.
            set.migrations.push_back(json{{"bankCodeFrom", item["bankCodeFrom"]},
                                          {"bankCodeTo", item["bankCodeTo"]},
                                          {"providerFrom", item["providerFrom"]},
                                          {"providerTo", item["providerTo"]}}
                                         .dump());
        }
    }
    return set;
}

BankingFixtureSet BankingFixtures::readFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // A folder that cannot be opened skips the loop and ends here, so it is not mistaken for an
    // empty one.
    if (error) throw std::invalid_argument(folder.string() + ": " + error.message());
    // Directory order is not defined. Sorting fixes the order of the joined lists and decides
    // which of two clashing files gets named in the error.
    std::sort(files.begin(), files.end());
    BankingFixtureSet all;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& file : files) {
        const auto text = readWholeFile(file);
        if (!text) throw std::invalid_argument(file.filename().string() + ": cannot be read");
        BankingFixtureSet one = parse(*text, file.filename().string());
        for (BankTemplate& bank : one.banks) {
            // The key is provider and code together, so the same code may appear once under each
            // provider. The set lives across files and catches repeats within one file as well.
            if (!seen.insert({bank.provider, bank.code}).second) {
                throw std::invalid_argument(file.filename().string() + ": the bank " + bank.provider +
                                            " " + bank.code + " is named twice");
            }
            all.banks.push_back(std::move(bank));
        }
        for (std::string& item : one.migrations) all.migrations.push_back(std::move(item));
    }
    return all;
}

// With replace set, the folder's .json files are removed first, so added documents disappear.
// Without it they stay, and files bearing a shipped name are overwritten in both cases.
void BankingFixtures::writeShipped(const std::filesystem::path& folder, bool replace) {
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

const std::vector<std::pair<std::string, std::string>>& BankingFixtures::shipped() {
    return bankingShippedFixtures();
}

}  // namespace orvc
