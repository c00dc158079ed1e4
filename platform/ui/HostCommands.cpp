/*
 * Keeps a registry of named text commands and runs the one whose name begins a given line. Names
 * are compared word by word, and add() refuses a name that is the beginning of another, so at most
 * one command can match a line. One mutex guards both the commands and the reserved first words;
 * execute() holds it only to copy the match, and the handler runs after it is released.
 */
#include "platform/ui/HostCommands.h"

#include <algorithm>
#include <utility>

namespace ui {
namespace {

bool isCommandBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words of `text` split on runs of blanks; with `limit` words at most, the last one then
// keeps the rest of the text (its inner blanks included).
std::vector<std::string> commandWords(const std::string& text, size_t limit = std::string::npos) {
    std::vector<std::string> words;
    size_t position = 0;
    for (;;) {
        while (position < text.size() && isCommandBlank(text[position])) {
            ++position;
        }
        if (position >= text.size()) {
            break;
        }
        // With a limit of 2, "say  a  b " gives "say" and "a  b": only the outer blanks go. The
        // count starts at 1 here, so a limit of 0 never applies and splits the text fully, like
        // the default.
        if (words.size() + 1 == limit) {
            size_t end = text.size();
            while (end > position && isCommandBlank(text[end - 1])) {
                --end;
            }
            words.push_back(text.substr(position, end - position));
            break;
        }
        size_t end = position;
        while (end < text.size() && !isCommandBlank(text[end])) {
            ++end;
        }
        words.push_back(text.substr(position, end - position));
        position = end;
    }
    return words;
}

// Whether `words` begin with every word of `prefix`.
bool startsWithWords(const std::vector<std::string>& words, const std::vector<std::string>& prefix) {
    // The size test must come first, because std::equal reads as many words as the prefix has.
    return prefix.size() <= words.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

// A host's answer is one line: line breaks a handler lets through become blanks.
std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

HostCommands& HostCommands::shared() {
    static HostCommands registry;
    return registry;
}

// On refusal the registry is unchanged and the reason goes to `error`, which may be null.
bool HostCommands::add(HostCommand command, std::string* error) {
    auto fail = [error](const std::string& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    const auto words = commandWords(command.name);
    if (words.empty()) {
        return fail("a host command needs a name");
    }
    // The name as the line shows it: its words joined by single blanks.
    std::string name = words.front();
    for (size_t i = 1; i < words.size(); ++i) {
        name += " " + words[i];
    }
    if (!command.handler) {
        return fail("host command \"" + name + "\" has no handler");
    }
    if (command.minimumArguments > command.maximumArguments) {
        return fail("host command \"" + name + "\" has a minimum of arguments above its maximum");
    }
    // Held from the checks through the insertion, so that two threads cannot both register the
    // same or overlapping names.
    std::lock_guard lock(mutex_);
    if (std::find(reserved_.begin(), reserved_.end(), words.front()) != reserved_.end()) {
        return fail("\"" + words.front() + "\" is a command of the host");
    }
    for (const auto& existing : commands_) {
        const auto existingWords = commandWords(existing.name);
        // Equal names would also pass the prefix test below, so they are checked first to get
        // their own message.
        if (existingWords == words) {
            return fail("host command \"" + name + "\" is registered already");
        }
        // Tested both ways, since either name may be the shorter: with "scene" and "scene load"
        // both registered, the line "scene load" would match two commands.
        if (startsWithWords(existingWords, words) || startsWithWords(words, existingWords)) {
            return fail("host command \"" + name + "\" overlaps \"" + existing.name + "\"");
        }
    }
    command.name = std::move(name);
    commands_.push_back(std::move(command));
    return true;
}

// Compares with the stored name, whose words are joined by single blanks; a name spelled with two
// blanks between its words is not found.
bool HostCommands::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(commands_.begin(), commands_.end(),
                                    [&name](const HostCommand& command) { return command.name == name; });
    if (found == commands_.end()) {
        return false;
    }
    commands_.erase(found);
    return true;
}

// Reserved words accumulate over calls and block later add() calls. Commands already registered
// under one of them are removed, and their names are returned.
std::vector<std::string> HostCommands::reserve(const std::vector<std::string>& words) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> dropped;
    for (const auto& word : words) {
        if (std::find(reserved_.begin(), reserved_.end(), word) == reserved_.end()) {
            reserved_.push_back(word);
        }
    }
    std::erase_if(commands_, [&](const HostCommand& command) {
        // Taking front() is sound because add() refuses a name without words.
        const auto first = commandWords(command.name).front();
        if (std::find(words.begin(), words.end(), first) == words.end()) {
            return false;
        }
        dropped.push_back(command.name);
        return true;
    });
    return dropped;
}

// An empty optional means that no command matches the line; a wrong number of arguments is still
// an answer, the usage text.
std::optional<std::string> HostCommands::execute(
    const std::string& line, const std::function<void()>& settle,
    const std::function<void(const std::string&)>& print) const {
    const auto words = commandWords(line);
    HostCommand command;
    size_t nameWords = 0;
    {
        std::lock_guard lock(mutex_);
        for (const auto& candidate : commands_) {
            const auto candidateWords = commandWords(candidate.name);
            if (startsWithWords(words, candidateWords)) {
                // A copy, so that the command stays valid once the lock is gone, even if another
                // thread removes it.
                command = candidate;
                nameWords = candidateWords.size();
                break;
            }
        }
    }
    if (nameWords == 0) {
        return std::nullopt;
    }
    HostCommandCall call;
    // Split again with the command's own limit, so that a last argument keeping the rest of
    // the line keeps its inner blanks.
    call.arguments = command.lastKeepsTheRest && command.maximumArguments > 0
                         ? commandWords(line, nameWords + command.maximumArguments)
                         : words;
    // Drops the name and leaves the arguments. For a command "say" with one argument that keeps
    // the rest, "say hi  there" was split with a limit of 2 and leaves "hi  there".
    call.arguments.erase(call.arguments.begin(),
                         call.arguments.begin() + static_cast<std::ptrdiff_t>(nameWords));
    if (call.arguments.size() < command.minimumArguments ||
        call.arguments.size() > command.maximumArguments) {
        return "error: usage: " + usageLine(command);
    }
    // The handler can call settle and print without testing them, as missing ones are replaced by
    // functions that do nothing.
    call.settle = settle ? settle : [] {};
    if (print) {
        call.print = [print](const std::string& text) { print(oneLine(text)); };
    } else {
        call.print = [](const std::string&) {};
    }
    // Runs without the lock, so a handler may itself add, remove or execute commands; under the
    // lock that would block on the mutex.
    return oneLine(command.handler(call));
}

std::vector<HostCommand> HostCommands::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::string HostCommands::usageLine(const HostCommand& command) {
    return command.usage.empty() ? command.name : command.name + " " + command.usage;
}

}  // namespace ui
