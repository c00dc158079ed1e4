#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace fnd {
class DateFormatter;
}  // namespace fnd

namespace ui {
class ViewController;
}  // namespace ui

namespace orv {

class Transaction;

// Turns one dictated sentence into a new, unsaved transaction by plain text matching against the
// open profile's names and the formatter locale's month names: an account (cash and card
// accounts), a category, a payee, a class, a day with a month name and an amount, in that order.
// Each match takes its words out of the text before the next search, so a name is never read
// twice and the digits of a name are never read as a day or an amount.
//
// The currency symbols and the month names are fixed when the instance is made (the profile and
// locale of that moment). parseCommand works on the default global queue and hands its answer to
// the main thread; parse is the same work, synchronous.
class VoiceManager : public std::enable_shared_from_this<VoiceManager> {
public:
    using Finish = std::function<void(std::shared_ptr<Transaction> transaction)>;

    // What the date search found: the date and the text that named it (trimmed).
    struct DateMatch {
        fnd::Date date;
        std::string dateString;
    };

    // The process's instance, made on first use.
    static std::shared_ptr<VoiceManager> sharedInstance();
    // A separate instance (tests and measurements).
    static std::shared_ptr<VoiceManager> make();

    // Whether speech recognition may be used, answered on the main thread: authorised → true;
    // denied or restricted → an alert on `controller` ("VoiceRecognitionDenied",
    // "VoiceRecognitionRestricted") whose OK answers false; not yet asked → the user is asked
    // and the answer is handled alike (not determined then counts as denied).
    static void canUseSpeechRecognitionOnController(const std::shared_ptr<ui::ViewController>& controller,
                                                    std::function<void(bool allowed)> result);

    const std::vector<std::string>& currencySymbols() const { return currencySymbols_; }

    // Returns at once; `finish` runs on the main thread with the transaction, or none for an
    // empty text or one in which nothing was recognised.
    void parseCommand(const std::string& text, Finish finish);
    // The parse itself, on the calling thread.
    std::shared_ptr<Transaction> parse(const std::string& text);

    // A day (1–31, one or two digits, before or after the month, standing alone) with a month
    // name (abbreviated names first, then full ones); year, hour and minute are now's.
    std::optional<DateMatch> searchDate(const std::string& text) const;
    // The first word read as an amount through a currency symbol, else the first word that
    // starts with a number; words with "/", two "." or two "-" never count.
    std::optional<double> searchAmount(const std::string& text) const;

    VoiceManager();
    ~VoiceManager();

private:
    std::vector<std::string> currencySymbols_;
    std::vector<std::string> shortMonths_;
    std::vector<std::string> months_;
};

}  // namespace orv
