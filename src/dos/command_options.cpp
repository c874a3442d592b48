// SPDX-License-Identifier: MIT
#include "dos/command_options.h"

#include <cstddef>
#include <string_view>

#include "dos/command_tail.h"

namespace lumeko {

namespace {

constexpr std::string_view kDirectoryGiven = "--directory=";

// The words of the options as a POSIX shell split them, quotes gone.
class ArgumentWords {
public:
    static constexpr bool kSlashHelp = false;

    explicit ArgumentWords(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    // The next word, or false at the end.
    bool next(std::string& word) {
        if (next_ == arguments_.size()) return false;
        word = arguments_[next_++];
        return true;
    }
    // The word just read is no option: the tail starts with it.
    void give_back() { --next_; }
    // A directory as it stands in its word: the shell took its quotes.
    bool unquoted(std::string_view word, std::string& directory) const {
        directory = word;
        return true;
    }
    void take_tail(CommandOptions& options) const {
        const std::vector<std::string> rest(arguments_.begin() + static_cast<std::ptrdiff_t>(next_), arguments_.end());
        options.tag_file_path = command_tail(rest);
        options.tag_file_typed = typed_command_tail(rest);
    }

private:
    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The words at the start of a command line handed over whole: each runs
// to the next blank outside double quotes, so that a quoted directory
// with spaces is one word.
class LineWords {
public:
    static constexpr bool kSlashHelp = true;

    explicit LineWords(const std::string& whole) : whole_(whole) {}

    bool next(std::string& word) {
        while (next_ < whole_.size() && is_blank(whole_[next_])) ++next_;
        if (next_ == whole_.size()) return false;
        start_ = next_;
        for (bool quoted = false; next_ < whole_.size() && (quoted || !is_blank(whole_[next_])); ++next_)
            if (whole_[next_] == '"') quoted = !quoted;
        word = whole_.substr(start_, next_ - start_);
        ++taken_;
        return true;
    }
    void give_back() {
        next_ = start_;
        --taken_;
    }
    // The directory with its double quotes gone, as cmd's `cd` reads it; a
    // quote without its pair is a fault.
    bool unquoted(std::string_view word, std::string& directory) const {
        directory.clear();
        bool quoted = false;
        for (char c : word) {
            if (c == '"') quoted = !quoted;
            else directory += c;
        }
        return !quoted;
    }
    // With no option taken, the line exactly as it came, so that a tail
    // keeps today's rules to the byte (a leading tab stays, say).
    void take_tail(CommandOptions& options) const {
        std::size_t rest = next_;
        while (rest < whole_.size() && is_blank(whole_[rest])) ++rest;
        const std::string tail = taken_ == 0 ? whole_ : whole_.substr(rest);
        options.tag_file_path = command_tail(tail);
        options.tag_file_typed = typed_command_tail(tail);
    }

private:
    const std::string& whole_;
    std::size_t next_ = 0;
    std::size_t start_ = 0;
    std::size_t taken_ = 0;
};

// A lone "-" names a file, as it does for other tools.
template <typename Words>
bool is_option(const std::string& word) {
    return (word.size() > 1 && word[0] == '-') || (Words::kSlashHelp && word == "/?");
}

// What the options asked for so far: the first answer and the first
// fault are kept, the later ones dropped.
struct Reading {
    CommandOptions options;
    bool answered = false;
    bool faulted = false;
    bool check = false;
    bool directory_given = false;

    void answer(CommandRequest request) {
        if (answered) return;
        options.request = request;
        answered = true;
    }
    void fault(const std::string& word, const char* what) {
        if (faulted) return;
        options.fault_word = word;
        options.fault = what;
        faulted = true;
    }
    // The word is the directory's option, the directory given with it or
    // after it as `value`, or `value` null when nothing followed.
    template <typename Words>
    void directory(const Words& words, const std::string& word, const std::string* value) {
        if (directory_given) fault(word, "given twice");
        directory_given = true;
        if (value == nullptr) fault(word, "needs a directory");
        else if (!words.unquoted(*value, options.directory)) fault(word, "a double quote without its pair");
        else if (options.directory.empty()) fault(word, "needs a directory");
    }
    CommandOptions result() {
        if (answered) {
            options.fault_word.clear();
            options.fault.clear();
        } else if (faulted) {
            options.request = CommandRequest::usage_error;
        } else if (check) {
            options.request = CommandRequest::check;
        }
        return options;
    }
};

template <typename Words>
CommandOptions read_options(Words words) {
    Reading reading;
    std::string word;
    while (words.next(word)) {
        if (word == "--") break;
        if (!is_option<Words>(word)) {
            words.give_back();
            break;
        }
        if (word == "-h" || word == "--help" || word == "/?") {
            reading.answer(CommandRequest::help);
        } else if (word == "--version") {
            reading.answer(CommandRequest::version);
        } else if (word == "--check") {
            if (reading.check) reading.fault(word, "given twice");
            reading.check = true;
        } else if (word == "-C" || word == "--directory") {
            std::string value;
            reading.directory(words, word, words.next(value) ? &value : nullptr);
        } else if (word.compare(0, kDirectoryGiven.size(), kDirectoryGiven) == 0) {
            const std::string value = word.substr(kDirectoryGiven.size());
            reading.directory(words, word, &value);
        } else {
            reading.fault(word, "unknown option");
        }
    }
    words.take_tail(reading.options);
    return reading.result();
}

}  // namespace

CommandOptions options_from_arguments(const std::vector<std::string>& arguments) {
    return read_options(ArgumentWords(arguments));
}

CommandOptions options_from_command_line(const std::string& whole) { return read_options(LineWords(whole)); }

}  // namespace lumeko
