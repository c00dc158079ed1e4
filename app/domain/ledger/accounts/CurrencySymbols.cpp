/*
 * Decides which text stands for a currency code in a locale and keeps the answers. A request for a
 * whole table goes from the in-memory table cache to the kept file and, failing both, to
 * symbolForCode for each ISO code of the data. That lookup tries the locale's data first, then the
 * fixed overrides, then a search through the available locales. Two process-wide caches, each with
 * its own mutex, hold the search results by code and the tables by locale. The slow work runs with
 * neither mutex held, so threads may work out the same answer at once.
 */
#include "app/domain/ledger/accounts/CurrencySymbols.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/domain/ledger/accounts/CurrencyLocaleData.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace currency_symbols {

namespace fs = std::filesystem;

// The first line of a kept table; raised whenever the symbol rule changes.
constexpr const char* kTableFileHeader = "orvane currency symbols 1";

// Keyed by code alone, since the search covers the available locales and so does not depend on the
// one being shown.
struct ShortestCache {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> symbols;
};

ShortestCache& shortestCache() {
    static ShortestCache cache;
    return cache;
}

// Tables are handed out as shared pointers to const, so a caller can go on reading its table after
// the map has been cleared.
struct TableCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const CurrencySymbols::Table>, std::less<>> byLocale;
};

TableCache& tableCache() {
    static TableCache cache;
    return cache;
}

// The file that keeps a locale's table; none for an identifier that is not a plain name.
std::optional<fs::path> tableFile(const std::string& locale) {
    if (locale.empty() || locale.size() > 100) {
        return std::nullopt;
    }
    for (unsigned char c : locale) {
        // Dots and slashes are not in the list, so the name stays one component inside the folder:
        // "en_US" gives "en_US.txt", while "a/b" gets no file.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '@' || c == '=';
        if (!plain) {
            return std::nullopt;
        }
    }
    return fnd::Sandbox::caches() / "CurrencySymbols" / (locale + ".txt");
}

// A kept table of the data's edition holding every code; none otherwise.
std::shared_ptr<const CurrencySymbols::Table> readTable(const fs::path& path,
                                                        const std::string& edition,
                                                        const std::vector<std::string>& codes) {
    std::ifstream in(path, std::ios::binary);
    std::string header;
    std::string keptEdition;
    // The order of the tests matters, because each getline takes the next line: header first,
    // edition second, and what follows is the table. A file that cannot be opened already fails at
    // the first test.
    if (!in || !std::getline(in, header) || header != kTableFileHeader ||
        !std::getline(in, keptEdition) || keptEdition != edition) {
        return nullptr;
    }
    auto table = std::make_shared<CurrencySymbols::Table>();
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        // A line needs a code before its first tab. The symbol after it may be empty or hold
        // further tabs, because the split is at the first one.
        if (tab == 0 || tab == std::string::npos) {
            return nullptr;
        }
        table->emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    // One absent code rejects the whole table, so symbolTable builds it afresh instead of handing
    // out a table with gaps.
    for (const std::string& code : codes) {
        if (table->count(code) == 0) {
            return nullptr;
        }
    }
    return table;
}

// Keeps the table for the next start: written whole beside its place, then moved there.
void writeTable(const fs::path& path, const std::string& edition,
                const CurrencySymbols::Table& table) {
    // The text is complete before the disk is touched, so a symbol that cannot be kept leaves any
    // earlier file as it was.
    std::ostringstream text;
    text << kTableFileHeader << '\n' << edition << '\n';
    for (const auto& [code, symbol] : table) {
        // A line a code: a symbol that would break its line is not kept.
        if (code.find_first_of("\t\n\r") != std::string::npos ||
            symbol.find_first_of("\n\r") != std::string::npos) {
            return;
        }
        text << code << '\t' << symbol << '\n';
    }
    // The error_code overloads keep file system failures from throwing. A folder that could not be
    // made shows up below, when the stream fails.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The unique name keeps two writers from sharing a temporary file, and the common folder lets
    // the rename work without copying between volumes.
    const fs::path temporary = path.parent_path() / ("." + fnd::makeUUIDString() + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        // The flush brings out write errors still waiting in the buffer, and a failed open is
        // caught here too. The stream is closed before the removal because some platforms refuse
        // to delete an open file.
        if (!out.flush()) {
            out.close();
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
    }
}

// Characters, not bytes: "€" is as short as "$".
size_t codePoints(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "€" is E2 82 AC: E2 is
        // counted, 82 and AC are not, so the result is 1.
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace currency_symbols

std::optional<std::string> CurrencySymbols::overrideSymbol(const std::string& code) {
    static const std::map<std::string, std::string, std::less<>> kOverrides = {
        {"RUB", "₽"}, {"EUR", "€"},   {"MYR", "RM"},  {"KRW", "₩"},   {"GBP", "£"},
        {"NOK", "kr"},  {"AUD", "AU$"}, {"HKD", "HK$"}, {"NZD", "NZ$"}, {"BGN", "лв"},
        {"HRK", "kn"},  {"PHP", "₱"},   {"BRL", "R$"},  {"HUF", "Ft"},  {"PLN", "zł"},
        {"BTC", "BTC"}, {"IDR", "Rp"},  {"RON", "lei"}, {"CAD", "CA$"}, {"INR", "₹"},
        {"SEK", "kr"},  {"CNY", "CN¥"}, {"JPY", "JP¥"}, {"SGD", "S$"},  {"CZK", "Kč"},
        {"LTL", "Lt"},  {"THB", "฿"},   {"DKK", "kr"},  {"LVL", "Ls"},  {"TRY", "₺"},
        {"EEK", "kr"},  {"MXN", "MX$"}, {"ZAR", "R"},   {"ALL", "Lek"},
    };
    // The code must match exactly, in upper case. "BTC" maps to itself, so symbolForCode treats it
    // as unresolved and goes on to the search.
    auto found = kOverrides.find(code);
    if (found == kOverrides.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string CurrencySymbols::localeSymbol(CurrencyLocaleData& data, const std::string& locale,
                                          const std::string& code) {
    const std::string ownSymbol = data.currencySymbol(locale);
    // The locale's own symbol serves just its own currency. With a locale whose currency is USD,
    // the code EUR takes the display symbol, and so does USD when the own symbol is merely "USD".
    if (code != data.currencyCode(locale) || ownSymbol == code) {
        return data.displayNameForCurrencySymbol(locale, code);
    }
    return ownSymbol;
}

std::string CurrencySymbols::symbolForCode(CurrencyLocaleData& data, const std::string& locale,
                                           const std::string& code) {
    std::string symbol = localeSymbol(data, locale, code);
    if (symbol.empty() || symbol == code) {
        if (std::optional<std::string> fixed = overrideSymbol(code)) {
            symbol = *fixed;
        }
    }
    // Tested again because the override may be missing or may equal the code.
    if (symbol.empty() || symbol == code) {
        symbol = shortestSymbol(data, code);
    }
    return symbol;
}

std::string CurrencySymbols::shortestSymbol(CurrencyLocaleData& data, const std::string& code) {
    auto& cache = currency_symbols::shortestCache();
    {
        // The lock covers just the lookup, since the search below is long.
        std::lock_guard lock(cache.mutex);
        auto found = cache.symbols.find(code);
        if (found != cache.symbols.end()) {
            return found->second;
        }
    }
    // The search starts with the code, so a text as long as the code is never taken and the
    // first of equally short texts wins.
    std::string best = code;
    size_t bestLength = currency_symbols::codePoints(code);
    for (const std::string& locale : data.availableLocaleIdentifiers()) {
        std::string candidate = data.displayNameForCurrencySymbol(locale, code);
        const size_t length = currency_symbols::codePoints(candidate);
        // With the code "AUD" the length to beat is 3: "AU$" is passed over, "A$" is taken with 2,
        // and a later "$" replaces it with 1.
        if (!candidate.empty() && length < bestLength) {
            best = std::move(candidate);
            bestLength = length;
        }
    }
    std::lock_guard lock(cache.mutex);
    cache.symbols.emplace(code, best);
    return best;
}

std::shared_ptr<const CurrencySymbols::Table> CurrencySymbols::symbolTable(
    CurrencyLocaleData& data, const std::string& locale) {
    auto& cache = currency_symbols::tableCache();
    {
        std::lock_guard lock(cache.mutex);
        if (auto found = cache.byLocale.find(locale); found != cache.byLocale.end()) {
            return found->second;
        }
    }
    const std::vector<std::string> codes = data.ISOCurrencyCodes();
    // Data without an edition neither read nor write a file, as nothing could tell when the file
    // had gone stale.
    const std::string edition = data.dataVersion();
    const std::optional<std::filesystem::path> file =
        edition.empty() ? std::nullopt : currency_symbols::tableFile(locale);
    std::shared_ptr<const Table> table =
        file ? currency_symbols::readTable(*file, edition, codes) : nullptr;
    if (!table) {
        auto made = std::make_shared<Table>();
        for (const std::string& code : codes) {
            made->emplace(code, symbolForCode(data, locale, code));
        }
        if (file) {
            currency_symbols::writeTable(*file, edition, *made);
        }
        table = std::move(made);
    }
    std::lock_guard lock(cache.mutex);
    // If another thread has filed its table meanwhile, emplace leaves that one in place and it is
    // returned, so both callers share a single table.
    return cache.byLocale.emplace(locale, table).first->second;
}

// Both caches have to go, because the tables contain symbols taken from the search. The locks are
// taken one after the other, not nested.
void CurrencySymbols::forgetWorkedOutSymbols() {
    {
        auto& cache = currency_symbols::shortestCache();
        std::lock_guard lock(cache.mutex);
        cache.symbols.clear();
    }
    auto& tables = currency_symbols::tableCache();
    std::lock_guard lock(tables.mutex);
    tables.byLocale.clear();
}

}  // namespace orv
