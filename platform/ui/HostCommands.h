#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// What a host command's handler is handed: the words after the command's name (the last one
// keeping the rest of the line when the command says so), a way to let the application settle
// as the host does between commands (queues drained, timers due soon fired), and a way to
// print lines before the answer (a listing, one line an item).
struct HostCommandCall {
    std::vector<std::string> arguments;
    std::function<void()> settle;
    std::function<void(const std::string& line)> print;
};

// A command the program adds to the host's: run on the main thread, it answers one line
// ("ok ..." or "error: ...").
struct HostCommand {
    // One or more words ("profiles", "txn add"); the line starts with them.
    std::string name;
    // The arguments as `help` shows them after the name ("AMOUNT [NOTE]"), empty for none.
    std::string usage;
    size_t minimumArguments = 0;
    size_t maximumArguments = 0;
    // Whether the last argument is the rest of the line, inner blanks included (a note, a
    // path).
    bool lastKeepsTheRest = false;
    std::function<std::string(const HostCommandCall& call)> handler;
};

// A command of `name` taking `minimum` to `maximum` arguments, with `usage` for the help.
inline HostCommand hostCommand(std::string name, std::string usage, size_t minimum, size_t maximum,
                               std::function<std::string(const HostCommandCall& call)> handler) {
    HostCommand made;
    made.name = std::move(name);
    made.usage = std::move(usage);
    made.minimumArguments = minimum;
    made.maximumArguments = maximum;
    made.handler = std::move(handler);
    return made;
}

// The commands the program registers for the hosts that take command lines (the headless host,
// and the window host through it). A host runs its own commands first, then these, and lists
// both in its help. A command is refused when its first word is one of the host's own
// (`reserve`), when a command of that name is registered already, or when one name is the
// start of another ("txn" beside "txn add"), so that every line means one command.
// Registering and looking up are safe from any thread; handlers run on the main thread.
class HostCommands {
public:
    static HostCommands& shared();

    // Adds `command`; false, with `error` set to the reason, when its name is empty, clashes
    // as above or it has no handler, or its argument counts are inverted.
    bool add(HostCommand command, std::string* error = nullptr);
    // Removes the command of that name; false when there is none.
    bool remove(const std::string& name);

    // The host's own command words, refused as first words from now on. Commands registered
    // before under such a word are dropped; their names are returned, so the host can say so.
    std::vector<std::string> reserve(const std::vector<std::string>& words);

    // Runs the command `line` starts with (its name's words, separated by blanks) and gives
    // its answer: "error: usage: NAME USAGE" when the number of arguments is wrong. None when
    // no command matches. The handler runs outside the registry's lock, so it may register.
    // `settle` and `print` are handed to the handler (each may be empty: then doing nothing).
    std::optional<std::string> execute(const std::string& line, const std::function<void()>& settle,
                                       const std::function<void(const std::string&)>& print) const;
    // The registered commands in the order they were added.
    std::vector<HostCommand> commands() const;
    // "name usage", or the name alone.
    static std::string usageLine(const HostCommand& command);
    // The words of a command line split on runs of blanks (spaces, tabs); with `limit` words at
    // most, the last one keeps the rest of the line, its inner blanks included.
    static std::vector<std::string> splitWords(const std::string& line,
                                               size_t limit = std::string::npos);

private:
    mutable std::mutex mutex_;
    std::vector<HostCommand> commands_;
    std::vector<std::string> reserved_;
};

}  // namespace ui
