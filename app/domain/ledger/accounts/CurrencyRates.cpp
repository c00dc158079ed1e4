// The exchange-rate download of CurrencyLogic.

#include <charconv>
#include <cmath>
#include <string_view>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/CurrencyLocaleData.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Currency.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/SystemInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace currency_rates {

// Rates below this count as zero.
constexpr double kZeroRate = 2.220446049250313e-16;

// Codes of two to ten capital letters or digits; anything else in a reply is skipped.
bool isRateCode(std::string_view code) {
    // Lower case is refused rather than converted, so "usd" does not pass for "USD".
    if (code.size() < 2 || code.size() > 10) {
        return false;
    }
    for (char c : code) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The longest decimal prefix after leading white space, "." as the separator; 0 without one.
double parseRate(std::string_view text) {
    // std::from_chars accepts neither leading white space nor a plus sign, so both are stepped
    // over by hand first.
    size_t start = 0;
    while (start < text.size() &&
           (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' ||
            text[start] == '\r' || text[start] == '\f' || text[start] == '\v')) {
        ++start;
    }
    if (start < text.size() && text[start] == '+') {
        ++start;
    }
    double value = 0;
    // Parsing stops at the first character that does not fit: "1.2abc" gives 1.2, while "abc" and
    // out-of-range numbers report an error and become 0. Words such as "inf" and "nan" do parse,
    // which is why callers must still pass the result through usableRate.
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value,
                                        std::chars_format::general);
    return result.ec == std::errc() ? value : 0;
}

// False for NaN, infinities, negative numbers and anything under kZeroRate, so a parse failure,
// which parseRate turns into 0, is unusable as well.
bool usableRate(double rate) {
    return std::isfinite(rate) && rate >= kZeroRate;
}

// "%.4f" whatever the process's numeric locale.
std::string fourDecimals(double value) {
    // A very large double written in fixed notation needs more than 64 characters; to_chars then
    // reports an error and the text falls back to "0.0000".
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 4);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.0000");
}

// The parts are views into the given text, which must outlive them. Empty parts are kept: "a;;b"
// gives three parts and an empty text gives one empty part, so the result always has at least one
// element.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace currency_rates

namespace crates = currency_rates;

// The app-wide setting wins over the bundle's info dictionary; with neither present the result is
// an empty string, not an error.
std::string CurrencyLogic::exchangeRatesBaseURL() {
    if (auto configured = SettingsStores::get(AppWideSettings::kExchangeRatesBaseURL)) {
        return *configured;
    }
    const fnd::Value& bundled =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey(kExchangeRatesBaseURLKey);
    return bundled.stringOr(std::string());
}

// Hands out a strong reference taken under the lock, so the delegate stays alive during the call
// and is called with ratesMutex_ released.
std::shared_ptr<CurrencyLogicDelegate> CurrencyLogic::delegate() const {
    std::lock_guard lock(ratesMutex_);
    return delegate_.lock();
}

// Only a weak reference is kept: the caller must own the delegate, and notices are dropped once it
// is gone.
void CurrencyLogic::setDelegate(std::weak_ptr<CurrencyLogicDelegate> delegate) {
    std::lock_guard lock(ratesMutex_);
    delegate_ = std::move(delegate);
}

// Non-null from the start of a download until its reply has been stored or it has failed or been
// stopped, not merely until the bytes arrive.
std::shared_ptr<fnd::URLSessionDataTask> CurrencyLogic::ratesLoadTask() const {
    std::lock_guard lock(ratesMutex_);
    return ratesLoadTask_;
}

void CurrencyLogic::updateCurrencyRatesIfNeed() {
    auto owner = database();
    SystemInfoPtr info = owner ? owner->systemInfo() : nullptr;
    const std::optional<fnd::Date> last = info ? info->currencyUpdate() : std::nullopt;
    // No stored date and a date of 0 both mean the rates were never updated. The comparison is
    // strict, so rates aged exactly kRatesRenewalAge are still fresh.
    if (!last || last->timeIntervalSince1970() == 0 ||
        fnd::Date::now().timeIntervalSinceDate(*last) > kRatesRenewalAge) {
        updateCurrencyRates();
        return;
    }
    // Nothing to download, so the delegate hears at once on the calling thread; after a real
    // download it hears through the main queue.
    if (auto told = delegate()) {
        told->currencyRatesUpdateDidDidFinish();
    }
}

void CurrencyLogic::updateCurrencyRates() {
    updateCurrencyRatesInModalPanelRunLoopMode(false);
}

// A general default is named alone. Any other default also sends the stored EUR rate, so the
// request carries a cross rate.
std::string CurrencyLogic::ratesRequestURL() {
    auto defaultCurrency = getDefaultCurrency();
    const std::string base = exchangeRatesBaseURL();
    if (!defaultCurrency) {
        return base + "/exchange-rates?currency=" + kFallbackDefaultCode;
    }
    if (defaultCurrency->isGeneral()) {
        return base + "/exchange-rates?currency=" + defaultCurrency->key();
    }
    std::string code = defaultCurrency->key();
    auto euro = getCurrency("EUR");
    // Without a EUR currency the rate is 0 and is sent as "0.0000".
    double rate = euro ? euro->rate() : 0;
    // BYR is requested as BYN, with the rate scaled to match. A EUR rate of 0.00004 times 10000 is
    // sent as "0.4000"; unscaled, four decimals would have rounded it to zero.
    if (code == "BYR") {
        code = "BYN";
        rate *= kBelarusRedenomination;
    }
    return base + "/exchange-rates?currency=" + code + "&rate=" + crates::fourDecimals(rate);
}

void CurrencyLogic::updateCurrencyRatesInModalPanelRunLoopMode(bool /*modal*/) {
    if (ratesLoadTask()) {
        return;  // the running download serves
    }
    // Read before the lock: reading the default may notify observers, who may ask for the task.
    if (auto defaultCurrency = getDefaultCurrency()) {
        // Rates are counted against the default currency, so its own rate is 1.
        defaultCurrency->setRate(1);
    }
    const std::string url = ratesRequestURL();
    std::lock_guard lock(ratesMutex_);
    // Checked again because another thread may have started a download between the first check and
    // this lock.
    if (ratesLoadTask_) {
        return;
    }
    if (!ratesSession_) {
        ratesSession_ = fnd::URLSession::sessionWithConfiguration();
    }
    // The completion handler holds the logic weakly, so a slow request does not keep it alive.
    std::weak_ptr<CurrencyLogic> weak =
        std::static_pointer_cast<CurrencyLogic>(weak_from_this().lock());
    auto task = ratesSession_->dataTaskWithURL(
        url, [weak](const std::optional<fnd::Data>& body, int64_t status,
                    const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (error) {
                self->failRatesDownload(*error);
                return;
            }
            if (status < 200 || status > 299) {
                self->failRatesDownload(
                    fnd::Error("CurrencyLogic", kErrorRatesReply,
                               {{fnd::kLocalizedDescriptionKey,
                                 fnd::Value("The exchange-rate service answered with status " +
                                            std::to_string(status))}}));
                return;
            }
            // A missing body is treated as an empty one, which later fails for holding no valid
            // pair.
            fnd::Data reply = body.value_or(fnd::Data());
            // Parsing and database writes are moved to a background queue; the strong reference
            // keeps the logic alive until they are done.
            fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
                .async([self, reply = std::move(reply)] {
                    (void)self->handleReceivedCurrencyRates(reply);
                });
        });
    // The task is stored before it is resumed, so a handler that ends quickly finds the slot
    // filled and can clear it.
    ratesLoadTask_ = task;
    task->resume();
}

void CurrencyLogic::failRatesDownload(const fnd::Error& error) {
    OV_LOG_ERROR("CurrencyLogic: Error update currency rates (" + error.localizedDescription() +
                 ")");
    {
        // The slot is emptied before the delegate is told, so the delegate may start a new
        // download from its callback.
        std::lock_guard lock(ratesMutex_);
        ratesLoadTask_.reset();
    }
    auto self = std::static_pointer_cast<CurrencyLogic>(weak_from_this().lock());
    const std::string description = error.localizedDescription();
    fnd::DispatchQueue::main().async([self, description] {
        if (auto told = self ? self->delegate() : nullptr) {
            told->currencyRatesUpdateDidFailWithError(description);
        }
    });
}

// Queues the success notice on the main queue, where the delegate is told before perform() runs.
// The caller must have cleared ratesLoadTask_ already.
void CurrencyLogic::finishRatesDownload() {
    auto self = std::static_pointer_cast<CurrencyLogic>(weak_from_this().lock());
    fnd::DispatchQueue::main().async([self] {
        if (!self) {
            return;
        }
        if (auto told = self->delegate()) {
            told->currencyRatesUpdateDidDidFinish();
        }
        self->perform();
    });
}

// Applies a reply of the form "USD=1.2;KRW=1400" inside one savepoint, so its rates are stored
// together or not at all. The update date, account recount and success notice follow only once the
// savepoint has succeeded.
bool CurrencyLogic::handleReceivedCurrencyRates(const fnd::Data& body) {
    auto owner = database();
    if (!owner || !owner->connection()) {
        return false;  // the profile closed meanwhile: the reply is dropped
    }
    std::string text = body.toString();
    if (!fnd::UnicodeString::isValidUtf8(text)) {
        // Invalid text is emptied so that it takes the same failure path as a reply without any
        // pair.
        text.clear();
    }
    auto defaultCurrency = getDefaultCurrency();
    const bool belarusDefault = defaultCurrency && defaultCurrency->key() == "BYR";

    // New currencies are collected here and passed to BaseLogic::addObject only after the
    // savepoint succeeds, so a failed reply announces none of them.
    std::vector<CurrencyPtr> added;
    size_t validPairs = 0;
    fnd::Status status = inSavepoint([&]() -> fnd::Status {
        for (std::string_view entry : crates::split(text, ';')) {
            const std::vector<std::string_view> pair = crates::split(entry, '=');
            if (pair.size() != 2 || !crates::isRateCode(pair[0])) {
                continue;
            }
            // Counted before the rate is looked at: a reply of just "USD=0" is still a valid one.
            ++validPairs;
            const std::string code(pair[0]);
            double value = crates::parseRate(pair[1]);
            // With BYR as default the request named BYN, so the rates are per new rouble: 5000
            // becomes 5000 / 10000 = 0.5 per old one.
            if (belarusDefault) {
                value /= kBelarusRedenomination;
            }
            CurrencyPtr currency = getCurrency(code);
            if (!crates::usableRate(value)) {
                OV_LOG_ERROR("CurrencyLogic: Receive zero rate " + code);
                // An unusable rate never replaces a usable stored one. Only a new currency, or one
                // whose stored rate is unusable too, falls back to 1.
                if (currency && crates::usableRate(currency->rate())) {
                    continue;
                }
                value = 1;
            }
            if (currency) {
                currency->setDecimalPlaces(decimalPlacesForCurrencyKey(code));
                currency->setRate(value);
                fnd::Status written = editCurrencyRate(*currency);
                if (!written.ok()) {
                    return written;
                }
                continue;
            }
            auto fresh = Currency::create();
            fresh->setKey(code);
            fresh->setName("");
            fresh->setSymbol(code);
            fresh->setRate(value);
            fresh->setDecimalPlaces(decimalPlacesForCurrencyKey(code));
            fnd::Status written = addDirectObject(*fresh);
            if (!written.ok()) {
                return written;
            }
            added.push_back(fresh);
        }
        if (validPairs == 0) {
            return fnd::Error("CurrencyLogic", kErrorRatesReply);
        }
        // The reply may list the default currency itself, as in "EUR=1.02", and the loop above
        // stores that, so the rate is put back to 1 afterwards.
        if (defaultCurrency && defaultCurrency->rate() != 1) {
            defaultCurrency->setRate(1);
            fnd::Status written = editCurrencyRate(*defaultCurrency);
            if (!written.ok()) {
                return written;
            }
        }
        // BYR follows BYN and overrides any BYR rate in the reply: 2.5 for BYN gives 25000 for
        // BYR. When BYR is the default its rate has to stay 1, so this is skipped.
        if (!belarusDefault) {
            CurrencyPtr byn = getCurrency("BYN");
            CurrencyPtr byr = byn ? getCurrency("BYR") : nullptr;
            if (byr) {
                byr->setRate(byn->rate() * kBelarusRedenomination);
                return editCurrencyRate(*byr);
            }
        }
        return fnd::Status();
    });
    if (!status.ok()) {
        // The error from the savepoint carries no description when no pair was found, so one is
        // supplied here; other errors pass through unchanged.
        failRatesDownload(validPairs == 0
                              ? fnd::Error("CurrencyLogic", kErrorRatesReply,
                                           {{fnd::kLocalizedDescriptionKey,
                                             fnd::Value("The exchange-rate reply holds no rate")}})
                              : status.error());
        return false;
    }
    for (const CurrencyPtr& currency : added) {
        BaseLogic::addObject(currency);
    }
    {
        std::lock_guard lock(ratesMutex_);
        ratesLoadTask_.reset();
    }
    if (SystemInfoPtr info = owner->systemInfo()) {
        // The date is cut to whole seconds.
        info->setCurrencyUpdate(fnd::Date(std::floor(fnd::Date::now().timeIntervalSince1970())));
    }
    owner->updateSystemInfo();
    // Accounts are recounted before the notice is queued, so a delegate that reads them sees the
    // effect of the new rates.
    recountAccountsAfterRates();
    finishRatesDownload();
    return true;
}

void CurrencyLogic::stopAllOperations() {
    std::shared_ptr<fnd::URLSessionDataTask> task;
    {
        std::lock_guard lock(ratesMutex_);
        // The task is taken out under the lock but cancelled outside it, because the handler of a
        // cancelled task ends in failRatesDownload, which takes the same lock.
        task = std::move(ratesLoadTask_);
        ratesLoadTask_.reset();
    }
    if (task) {
        task->cancel();
    }
}

std::string CurrencyLogic::lastUpdateString() {
    auto data = CurrencyLocaleData::shared();
    auto owner = database();
    SystemInfoPtr info = owner ? owner->systemInfo() : nullptr;
    const std::optional<fnd::Date> last = info ? info->currencyUpdate() : std::nullopt;
    // The same test for "never updated" as in updateCurrencyRatesIfNeed.
    if (!last || last->timeIntervalSince1970() == 0) {
        return data->localizedString("NeedToUpdate");
    }
    return data->localizedString("LastUpdate") + " " +
           fnd::DateFormatter::localizedStringFromDate(*last, fnd::DateFormatterStyle::Medium,
                                                       fnd::DateFormatterStyle::Medium);
}

}  // namespace orv
