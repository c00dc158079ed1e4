/*
 * Keeps an ordered list of armed faults and hands them out to matching requests. A fault enters as
 * JSON, is checked in full, gets an id and joins the end of the list; each match then uses up one
 * of its times until it drops out. The list and the id counter are shared under one mutex, so
 * arming, listing, removing and taking may come from different threads.
 */
#include "server/common/FaultControl.h"

#include <fnmatch.h>
#include <strings.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orvc {

// Parsing and every check run before the lock is taken, so a rejected fault uses no id and leaves
// the list as it was.
std::string FaultControl::add(const std::string& json) {
    // With exceptions off, bad JSON comes back as a discarded value, which the next test turns
    // into the same error as a non-object.
    const auto body = nlohmann::json::parse(json, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        throw std::invalid_argument("the fault must be a JSON object");
    }
    Fault fault;
    try {
        // Without "match" the three filters stay empty and the fault fits any request. A "match"
        // that is not an object makes value() throw, which ends in the wrong type error below.
        if (const auto match = body.find("match"); match != body.end()) {
            fault.method = match->value("method", "");
            fault.pathGlob = match->value("path", "");
            fault.service = match->value("service", "");
        }
        fault.action = body.value("action", "");
        fault.timesLeft = body.value("times", 1);
        fault.status = body.value("status", 500);
        fault.body = body.value("body", "");
        // "ms" wins over "delayMs" when both are given, but both are read, so a wrongly typed
        // "delayMs" fails even then.
        fault.delayMs = body.value("ms", body.value("delayMs", 0));
        fault.dropAfterBytes = body.value("afterBytes", std::int64_t{0});
        if (const auto error = body.find("error"); error != body.end()) {
            fault.serviceError = error->dump();
        }
    } catch (const nlohmann::json::exception&) {
        throw std::invalid_argument("a fault field has the wrong type");
    }
    if (fault.action == "api-error") {
        // An error reply of the interface's envelope, served by the "sync" service:
        // {"errorType", "status" (the envelope's, default 1), "message", "fields": {...}}.
        if (!body.contains("errorType") || !body["errorType"].is_string() ||
            body["errorType"].get<std::string>().empty()) {
            throw std::invalid_argument("an api-error names its errorType");
        }
        if (body.contains("fields") && !body["fields"].is_object()) {
            throw std::invalid_argument("fields must be an object");
        }
        if (body.contains("message") && !body["message"].is_string()) {
            throw std::invalid_argument("message must be a string");
        }
        // The extra fields are copied first, so errorType and message overwrite entries named
        // "ErrorType" and "Message" in them.
        nlohmann::json error = body.contains("fields") ? body["fields"] : nlohmann::json::object();
        error["ErrorType"] = body["errorType"];
        if (body.contains("message")) error["Message"] = body["message"];
        const auto envelopeStatus = body.find("status");
        // The int read above would cut 1.5 down to 1 without complaint; this test looks at the
        // original JSON value and rejects it.
        if (envelopeStatus != body.end() && !envelopeStatus->is_number_integer()) {
            throw std::invalid_argument("status must be a whole number");
        }
        fault.serviceError =
            nlohmann::json{{"Status", envelopeStatus != body.end() ? *envelopeStatus : nlohmann::json(1)},
                           {"Error", error}}
                .dump();
        // For this action "status" belongs to the envelope, so the HTTP status is set to 200.
        // Without that, an envelope status of 1 would fail the 100 to 599 check below.
        fault.status = 200;
        if (fault.service.empty()) fault.service = "sync";
    }
    if (fault.action != "status" && fault.action != "delay" && fault.action != "drop" &&
        fault.action != "service" && fault.action != "api-error") {
        throw std::invalid_argument("action must be status, delay, drop, service or api-error");
    }
    if (fault.timesLeft < 1) throw std::invalid_argument("times must be at least 1");
    if (fault.status < 100 || fault.status > 599) {
        throw std::invalid_argument("status must be from 100 to 599");
    }
    if (fault.delayMs < 0 || fault.delayMs > 60000) {
        throw std::invalid_argument("ms must be from 0 to 60000");
    }
    if (fault.dropAfterBytes < 0) throw std::invalid_argument("afterBytes must be at least 0");
    // serviceError is empty only when the body had no "error", since even an empty JSON string is
    // dumped as two quote characters.
    if (fault.action == "service" && (fault.service.empty() || fault.serviceError.empty())) {
        throw std::invalid_argument("a service fault names match.service and an error");
    }
    std::lock_guard lock(mutex_);
    // The counter only grows, so the id of a removed fault is not given to a later one.
    fault.id = std::to_string(next_++);
    faults_.push_back(fault);
    return fault.id;
}

// "times" shows the uses still left, not the number first asked for.
std::string FaultControl::listJson() const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const Fault& fault : faults_) {
        list.push_back({{"id", fault.id},
                        {"match",
                         {{"method", fault.method},
                          {"path", fault.pathGlob},
                          {"service", fault.service}}},
                        {"action", fault.action},
                        {"times", fault.timesLeft}});
    }
    return nlohmann::json{{"faults", list}}.dump();
}

bool FaultControl::remove(const std::optional<std::string>& id) {
    std::lock_guard lock(mutex_);
    if (!id) {
        const bool any = !faults_.empty();
        faults_.clear();
        return any;
    }
    return std::erase_if(faults_, [&](const Fault& fault) { return fault.id == *id; }) > 0;
}

// Searches in the order the faults were armed, so an earlier broad fault hides a later narrow one
// until its uses run out.
std::optional<Fault> FaultControl::take(const std::string& method, const std::string& path,
                                        const std::string& service) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // Methods compare without regard to case, while the service below must be equal exactly.
        if (!it->method.empty() && ::strcasecmp(it->method.c_str(), method.c_str()) != 0) continue;
        if (!it->service.empty() && it->service != service) continue;
        if (!it->pathGlob.empty() && ::fnmatch(it->pathGlob.c_str(), path.c_str(), 0) != 0) {
            continue;
        }
        // Copied before the count drops, because erase destroys the element. With times 2, the
        // first call returns a copy showing 2 and leaves 1; the second returns a copy showing 1
        // and erases the fault.
        Fault used = *it;
        if (--it->timesLeft <= 0) faults_.erase(it);
        return used;
    }
    return std::nullopt;
}

}  // namespace orvc
