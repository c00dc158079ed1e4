/*
 * Turns typed commands into watch traffic and prints what comes back as single lines of JSON or
 * text. handle() parses a line, and commands that need the link go through ensureConnected(),
 * which opens the endpoint on first use and reopens it after a loss. Outgoing messages and
 * transfers block on a wsd::Answer until their callback fills it or 60 s pass. Incoming traffic
 * runs the other way: the endpoint's handlers feed received(), which decodes BSON pages into
 * pages_, or replace context_. Those two members are shared between handlers and commands, so both
 * sides take mutex_ around them.
 */
#include "app/testing/watch-sim/WatchSimulator.h"

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/core/foundation/mapping/BSONSerialization.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/ISO8601DateFormatter.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace watch_sim_detail {

// Dates and bytes have no JSON form: dates become seconds, bytes their length.
fnd::Value jsonable(const fnd::Value& value) {
    // Works from a const value by building new containers, so the caller's data stays as it was.
    // Numbers, strings and other plain values fall through to the last return unchanged.
    if (const auto* date = value.date()) return date->timeIntervalSince1970();
    // The conversion is one-way: three bytes become {"bytes": 3}, and the contents cannot be read
    // back from the printed text.
    if (const auto* data = value.data()) return fnd::Value::dictionary({{"bytes", fnd::Value(data->length())}});
    if (const auto* array = value.array()) {
        fnd::Value::Array out;
        for (const auto& item : *array) out.push_back(jsonable(item));
        return out;
    }
    if (const auto* dictionary = value.dictionary()) {
        fnd::Value::Dictionary out;
        for (const auto& [key, item] : *dictionary) out[key] = jsonable(item);
        return out;
    }
    return value;
}

// Entries named "date" or "actionDate"… no: only "date" holds a date on the watch's side.
void datesIn(fnd::Value& value) {
    // Changes the value in place and walks down through arrays and dictionaries. In
    // {"transaction": {"date": 5}} the outer key recurses and the inner number becomes a date,
    // while a "date" holding a string stays a string.
    if (auto* array = value.array()) {
        for (auto& item : *array) datesIn(item);
    } else if (auto* dictionary = value.dictionary()) {
        for (auto& [key, item] : *dictionary) {
            if (key == "date" && item.isNumber()) {
                item = fnd::Date(item.doubleValue());
            } else {
                datesIn(item);
            }
        }
    }
}

// Splits on runs of whitespace with no quoting, so an argument such as a file path cannot contain
// a space.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The rest of `line` after its first word.
std::string restAfterFirstWord(const std::string& line) {
    // Cuts the raw line instead of rejoining words(), so spacing inside JSON strings survives.
    // "context set {}" gives "set {}", and a line without a space gives an empty string.
    const size_t space = line.find(' ');
    return space == std::string::npos ? std::string() : line.substr(space + 1);
}

// Accepts a text only if the whole of it is one finite number. std::stod throws on text such as
// "abc" and on out-of-range values such as "1e999"; both end as nullopt.
std::optional<double> parsedNumber(const std::string& text) {
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        // stod stops quietly at the first character it cannot use: "12x" gives 12 with used == 2
        // against a size of 3, so it is refused. It also reads "inf" and "nan", which isfinite
        // turns away.
        if (used != text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<fnd::Date> parsedDate(const std::string& text) {
    // The number form is tried first, so a bare "2020" means that many seconds and not a year.
    if (auto seconds = parsedNumber(text)) return fnd::Date(*seconds);
    return fnd::ISO8601DateFormatter().dateFromString(text);
}

// Waits for one answer of the link, for at most 60 s.
class Answer {
public:
    // Called from the link's callback. The text is stored under the lock before the notification,
    // so a waiter that wakes finds it there.
    void set(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        ready_.notify_all();
    }
    std::string wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers an answer that arrived before the wait began, which returns at
        // once, and spurious wake-ups, which go back to waiting for the rest of the 60 s.
        if (!ready_.wait_for(lock, std::chrono::seconds(60), [this] { return text_.has_value(); })) {
            return "error: no answer";
        }
        return *text_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<std::string> text_;
};

}  // namespace watch_sim_detail

namespace wsd = watch_sim_detail;

// Does not connect yet, so a simulator can be created before the program runs; the first command
// that needs the link opens it.
WatchSimulator::WatchSimulator(std::filesystem::path dataFolder, Printer print)
    : dataFolder_(std::move(dataFolder)), print_(std::move(print)) {}

WatchSimulator::~WatchSimulator() {
    // Members are destroyed in reverse order of declaration, which would end context_, pages_ and
    // mutex_ before endpoint_. Its handlers use all three through `this`, so the endpoint is
    // dropped here while they still exist.
    endpoint_.reset();
}

std::string WatchSimulator::jsonText(const fnd::Value& value) {
    auto text = OVJSONSerialization::stringWithJSONObject(wsd::jsonable(value), OVJSONSerialization::kReadingAllowFragments);
    // A value that cannot be written prints as "null", so the line still comes out.
    return text.ok() ? *text : std::string("null");
}

std::optional<fnd::Value> WatchSimulator::valueFromJSON(const std::string& text) {
    auto read = OVJSONSerialization::JSONObjectWithString(text);
    if (!read.ok()) return std::nullopt;
    fnd::Value value = *read;
    wsd::datesIn(value);
    return value;
}

// Returns at once while the link is up. Otherwise it builds fresh handlers and a new endpoint;
// pages_ and context_ belong to the simulator and so outlast a reconnection. On failure `error` is
// filled by connect() and endpoint_ ends up null, so the next command tries again.
bool WatchSimulator::ensureConnected(std::string* error) {
    if (endpoint_ && endpoint_->isConnected()) return true;
    wc::WatchEndpoint::Handlers handlers;
    handlers.context = [this](const fnd::Value::Dictionary& context) {
        {
            // The inner scope releases mutex_ before printing. The new context replaces the
            // previous one as a whole, without merging keys.
            std::lock_guard lock(mutex_);
            context_ = context;
        }
        print_(jsonText(fnd::Value::dictionary({{"arrived", "context"}, {"context", context}})));
    };
    handlers.message = [this](const fnd::Value::Dictionary& message, bool) -> std::optional<fnd::Value::Dictionary> {
        // Whether the sender wants a reply is ignored: an empty dictionary goes back in either
        // case.
        received("message", message);
        return fnd::Value::Dictionary{};
    };
    handlers.userInfo = [this](const fnd::Value::Dictionary& info, bool complication) {
        received(complication ? "complication" : "userInfo", info);
    };
    handlers.file = [this](const fnd::Data& contents, const fnd::Value::Dictionary& metadata) {
        receivedFile(contents, metadata);
    };
    handlers.closed = [this](const std::string& why) {
        print_(jsonText(fnd::Value::dictionary({{"disconnected", why}})));
    };
    endpoint_ = wc::WatchEndpoint::connect(dataFolder_, std::move(handlers), error);
    if (!endpoint_) return false;
    // A new endpoint knows nothing of earlier commands, so the kept state is handed over right
    // after connecting. This is how an "on" or "off" given while the program was away still
    // reaches it.
    endpoint_->setState(state_);
    return true;
}

bool WatchSimulator::applyState(std::string* error) {
    if (!ensureConnected(error)) return false;
    // After a fresh connection ensureConnected() has already sent the state; this call is for the
    // case where the endpoint was live and only a flag changed.
    endpoint_->setState(state_);
    return true;
}

// Sorts arrivals into two shapes. An envelope with "metadata" and a "data" entry holding bytes is
// a page to decode and keep; anything else is printed as it came, apart from its "transactions".
void WatchSimulator::received(const std::string& channel, const fnd::Value::Dictionary& envelope) {
    const auto metadata = envelope.find("metadata");
    const auto data = envelope.find("data");
    if (metadata == envelope.end() || data == envelope.end() || !data->second.data()) {
        // A notice, or the complication list handed over directly.
        fnd::Value::Dictionary line{{"arrived", channel}};
        for (const auto& [key, value] : envelope) {
            // The list can be long, so the printed line carries its count in place of it, while
            // the list itself is kept for "show complicationInfo".
            if (key != "transactions") line[key] = value;
        }
        if (const auto transactions = envelope.find("transactions"); transactions != envelope.end()) {
            std::lock_guard lock(mutex_);
            // The size is 0 because this list arrived as values, with no encoded bytes to measure.
            pages_["complicationInfo"] = {channel, 0, transactions->second};
            line["count"] = fnd::Value(transactions->second.count());
        }
        print_(jsonText(fnd::Value(line)));
        return;
    }
    const std::string name = metadata->second["name"].stringOr("");
    const auto& bytes = *data->second.data();
    auto decoded = BSONSerialization::dictionaryFromBSON(bytes);
    // Bytes that cannot be decoded leave a null value, but the page is still kept and announced
    // with its size.
    fnd::Value value = decoded.ok() ? *decoded : fnd::Value();
    // An array travels as a document keyed "0", "1", …: read back as the array it was.
    if (auto asArray = BSONSerialization::arrayFromBSON(bytes); asArray.ok() && value.dictionary() &&
                                                               (value.count() == 0 || value.find("0"))) {
        // These names keep the dictionary form, since their document may be empty or hold a key
        // "0" without being a list. For another name, {"0": a, "1": b} becomes [a, b]. rfind with
        // position 0 tests the prefix alone: "images_x" matches, "my_images_x" does not.
        if (name.rfind("images_", 0) != 0 && name != "expensesTab.plist" && name != "incomesTab.plist") value = *asArray;
    }
    {
        std::lock_guard lock(mutex_);
        // Keyed by name, so a later arrival with the same name replaces the earlier one, whichever
        // channel brought it.
        pages_[name] = {channel, bytes.length(), value};
    }
    print_(jsonText(fnd::Value::dictionary(
        {{"arrived", channel}, {"name", name}, {"size", fnd::Value(bytes.length())}})));
}

void WatchSimulator::receivedFile(const fnd::Data& contents, const fnd::Value::Dictionary& metadata) {
    // Puts the file into the same envelope shape as a message, so one path decodes both.
    fnd::Value::Dictionary envelope{{"metadata", metadata}, {"data", contents}};
    received("file", envelope);
}

// Failures come back as an "error: …" line in the return value, so the caller prints the result
// without a separate error path.
std::string WatchSimulator::request(const fnd::Value::Dictionary& message, bool wantsReply) {
    std::string error;
    if (!ensureConnected(&error)) return "error: " + error;
    // Shared with the callback because wait() can give up after 60 s and return; a reply arriving
    // later then still has a live object to write to.
    auto answer = std::make_shared<wsd::Answer>();
    endpoint_->sendMessage(message, wantsReply, [answer, wantsReply](fnd::Result<fnd::Value::Dictionary> reply) {
        if (!reply.ok()) {
            answer->set("error: the message failed (" + std::to_string(reply.error().code) + ")");
        } else {
            // Without a wanted reply, the callback's success stands for delivery alone, so a fixed
            // text is given instead of the dictionary.
            answer->set(wantsReply ? jsonText(fnd::Value::dictionary({{"reply", fnd::Value(*reply)}}))
                                   : std::string("ok delivered"));
        }
    });
    return answer->wait();
}

// Wraps the fields as {"request": "transaction", "transaction": {…}}. The "action" key is left out
// for an empty action, which is how the two add commands differ from "action" on the wire.
std::string WatchSimulator::transaction(const fnd::Value::Dictionary& transaction, const std::string& action) {
    fnd::Value::Dictionary message{{"request", "transaction"}, {"transaction", transaction}};
    if (!action.empty()) message["action"] = action;
    return request(message, true);
}

// Runs on the caller's thread and blocks while an answer is awaited. Bad arguments and failed
// sends print an error and still return true, so the caller's loop goes on.
bool WatchSimulator::handle(const std::string& line) {
    const auto word = wsd::words(line);
    if (word.empty()) return true;
    const std::string& command = word[0];
    // Shared by the four switches. The arguments are checked before the flag is touched, so "pair
    // maybe" changes nothing.
    const auto onOff = [&](bool& flag) {
        if (word.size() != 2 || (word[1] != "on" && word[1] != "off")) {
            print_("error: " + command + " on|off");
            return;
        }
        flag = word[1] == "on";
        std::string error;
        // The state is kept either way and told to the program once it is there.
        if (!applyState(&error)) {
            print_("error: " + error);
            return;
        }
        print_("ok " + command + " " + word[1]);
    };
    if (command == "quit") {
        print_("ok bye");
        return false;
    }
    if (command == "pair") {
        // A new pairing is a new watch: the application keeps a new folder for it.
        if (word.size() == 2 && word[1] == "on" && !state_.paired) state_.pairingId = fnd::makeUUIDString();
        // The id is changed before onOff(), which sends the whole state, so flag and id leave
        // together. Repeating "pair on" while paired keeps the current id.
        if (word.size() == 2 && word[1] == "off") state_.pairingId.clear();
        onOff(state_.paired);
    } else if (command == "install") {
        onOff(state_.installed);
    } else if (command == "reachable") {
        onOff(state_.reachable);
    } else if (command == "hold") {
        onOff(state_.holding);
    } else if (command == "context") {
        const std::string rest = wsd::restAfterFirstWord(line);
        // The trailing space is part of the test: "context set" with nothing after it falls to the
        // other branch and prints the stored context.
        if (rest.rfind("set ", 0) == 0) {
            auto value = valueFromJSON(rest.substr(4));
            std::string error;
            if (!value || !value->dictionary()) {
                print_("error: context set JSON-OBJECT");
            } else if (!ensureConnected(&error)) {
                print_("error: " + error);
            } else {
                // No Answer is awaited here, so the "ok" means the context was handed to the
                // endpoint, not that it was received.
                endpoint_->updateApplicationContext(*value->dictionary());
                print_("ok context set");
            }
        } else {
            // Shows the last context that arrived from the program; what "context set" sends is
            // not stored here.
            std::lock_guard lock(mutex_);
            print_(jsonText(fnd::Value::dictionary({{"context", context_}})));
        }
    } else if (command == "request" || command == "notify" || command == "userinfo") {
        auto value = valueFromJSON(wsd::restAfterFirstWord(line));
        if (!value || !value->dictionary()) {
            print_("error: " + command + " JSON-OBJECT");
        } else if (command == "userinfo") {
            std::string error;
            if (!ensureConnected(&error)) {
                print_("error: " + error);
            } else {
                auto answer = std::make_shared<wsd::Answer>();
                endpoint_->transferUserInfo(*value->dictionary(), [answer](fnd::Result<fnd::Value::Dictionary> done) {
                    answer->set(done.ok() ? "ok delivered" : "error: the user info was not taken");
                });
                // "error: no answer" means no callback came within 60 s; the transfer may still
                // complete afterwards.
                print_(answer->wait());
            }
        } else {
            // Both commands wait: "request" for the reply's contents, "notify" for word that the
            // message was delivered.
            print_(request(*value->dictionary(), command == "request"));
        }
    } else if (command == "add-expense") {
        // The word count is tested first because word[3] does not exist on a shorter line; a
        // missing amount and an unreadable one then give the same usage message.
        const auto amount = word.size() >= 4 ? wsd::parsedNumber(word[3]) : std::nullopt;
        if (word.size() < 4 || word.size() > 5 || !amount) {
            print_("error: add-expense ACCOUNT CATEGORY AMOUNT [KEY]");
        } else {
            // A given KEY lets a later "action" name this transaction. Without one a new UUID is
            // used, and it is not printed by this command.
            const std::string key = word.size() == 5 ? word[4] : fnd::makeUUIDString();
            print_(transaction({{"primaryKey", key},
                                {"transactionTypeIdentifier", 0},
                                {"cashFlowPrimaryKey", word[1]},
                                {"categoryPrimaryKey", word[2]},
                                {"date", fnd::Date::now()},
                                {"sum", *amount}},
                               ""));
        }
    } else if (command == "add-transfer") {
        // The two sums are separate numbers and neither is derived from the other, so a transfer
        // between currencies gives both: "add-transfer A B 10 9.5" sends sum 10 and secondSum 9.5.
        const auto sum = word.size() >= 5 ? wsd::parsedNumber(word[3]) : std::nullopt;
        const auto second = word.size() >= 5 ? wsd::parsedNumber(word[4]) : std::nullopt;
        if (word.size() < 5 || word.size() > 6 || !sum || !second) {
            print_("error: add-transfer FROM TO SUM SECOND [KEY]");
        } else {
            const std::string key = word.size() == 6 ? word[5] : fnd::makeUUIDString();
            print_(transaction({{"primaryKey", key},
                                {"transactionTypeIdentifier", 2},
                                {"cashFlowPrimaryKey", word[1]},
                                {"secondCashFlowPrimaryKey", word[2]},
                                {"date", fnd::Date::now()},
                                {"sum", *sum},
                                {"secondSum", *second}},
                               ""));
        }
    } else if (command == "action") {
        const auto date = word.size() == 5 ? wsd::parsedDate(word[4]) : std::nullopt;
        if (word.size() != 5 || (word[1] != "paid" && word[1] != "reshedule" && word[1] != "delete") || !date) {
            print_("error: action paid|reshedule|delete KEY PLANKEY DATE");
        } else {
            // The checked word is sent unchanged as the action, so its spelling is part of the
            // message. DATE may be a number of seconds or an ISO 8601 text.
            print_(transaction({{"primaryKey", word[2]}, {"planPrimaryKey", word[3]}, {"date", *date}}, word[1]));
        }
    } else if (command == "batch") {
        std::ifstream in(word.size() == 2 ? word[1] : std::string());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading through istreambuf_iterator does not touch the stream's state bits, so `in`
        // still tells whether the file was opened, even after reading to its end.
        auto value = in ? valueFromJSON(text) : std::nullopt;
        std::string error;
        if (word.size() != 2 || !value || !value->array()) {
            print_("error: batch FILE.json (a JSON array of requests)");
        } else if (!ensureConnected(&error)) {
            print_("error: " + error);
        } else {
            const auto bson = BSONSerialization::BSONDataFromArray(*value->array());
            auto answer = std::make_shared<wsd::Answer>();
            // Copied out so that the callback can report the number without holding on to `value`,
            // which is gone if the callback comes after the wait has ended.
            const size_t count = value->array()->size();
            endpoint_->transferFile(bson, {{"name", "transactions"}},
                                    [answer, count](fnd::Result<fnd::Value::Dictionary> done) {
                                        answer->set(done.ok() ? "ok sent " + std::to_string(count)
                                                              : std::string("error: the batch was not taken"));
                                    });
            print_(answer->wait());
        }
    } else if (command == "pages") {
        fnd::Value::Array list;
        std::lock_guard lock(mutex_);
        // The map is ordered, so pages are listed by name and not by time of arrival.
        for (const auto& [name, page] : pages_) {
            list.push_back(fnd::Value::dictionary(
                {{"name", name}, {"channel", page.channel}, {"size", fnd::Value(page.size)}}));
        }
        print_(jsonText(fnd::Value::dictionary({{"pages", std::move(list)}})));
    } else if (command == "show") {
        // Held until the line is printed, because `found` points into pages_ and an arrival could
        // replace that entry meanwhile.
        std::lock_guard lock(mutex_);
        const auto found = word.size() == 2 ? pages_.find(word[1]) : pages_.end();
        if (found == pages_.end()) {
            print_("error: no such page");
        } else {
            print_(jsonText(fnd::Value::dictionary({{"name", word[1]}, {"value", found->second.value}})));
        }
    } else {
        print_("error: unknown command " + command);
    }
    return true;
}

}  // namespace orv
