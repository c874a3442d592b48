// SPDX-License-Identifier: MIT
#include "check_run.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/printable_name.h"
#include "display/tagline_rows.h"
#include "dos/file_work.h"
#include "dos/text_reader.h"
#include "phases/check_finding.h"
#include "phases/configuration_check.h"
#include "phases/display_files.h"
#include "phases/run_state.h"
#include "phases/tag_file_check.h"
#include "platform/console.h"
#include "platform/handles.h"

namespace lumeko {

namespace {

constexpr int kExitNothingLost = 0;
constexpr int kExitRunWouldFail = 1;
constexpr int kExitSomethingLost = 3;

// The tag file a run reads when the command line names none.
constexpr const char* kDefaultTagFile = "lumeko.def";

// Standard output, gathered into writes of a good size: a tag file of
// gibibytes may have a finding on every line.
class Report {
public:
    Report() : out_(platform::standard_output()) {}
    ~Report() { flush(); }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // "NAME:N: text", or "NAME: text" for the file as a whole, LF-ended as
    // compilers end theirs, so that an editor can jump to the line.
    void finding(const CheckFinding& finding) { this->finding(finding.file, finding.line, finding.text); }
    void finding(const std::string& file, std::uint64_t line, std::string_view text) {
        // The same few names over and over: each made printable once.
        if (file != named_) {
            named_ = file;
            shown_ = printable_name(file);
        }
        char number[24];
        std::size_t digits = 0;
        if (line != 0) {
            number[0] = ':';
            digits = static_cast<std::size_t>(std::to_chars(number + 1, number + sizeof number, line).ptr - number);
        }
        // One growth of the buffer for the whole line.
        const std::size_t at = pending_.size();
        pending_.resize(at + shown_.size() + digits + 2 + text.size() + 1);
        char* out = &pending_[at];
        out = std::copy(shown_.begin(), shown_.end(), out);
        out = std::copy(number, number + digits, out);
        *out++ = ':';
        *out++ = ' ';
        out = std::copy(text.begin(), text.end(), out);
        *out = '\n';
        if (pending_.size() >= kGathered) flush();
    }
    void line(std::string_view text) {
        pending_ += text;
        pending_ += '\n';
        if (pending_.size() >= kGathered) flush();
    }
    // False where standard output would not take it all.
    bool flush() {
        std::string_view left = pending_;
        while (!left.empty() && !failed_) {
            const platform::ConsoleWrite wrote = platform::write_console(out_, left);
            if (wrote.written == 0 && !wrote.interrupted) failed_ = true;
            left.remove_prefix(wrote.written);
        }
        pending_.clear();
        return !failed_;
    }

private:
    static constexpr std::size_t kGathered = 64 * 1024;
    platform::FileHandle out_;
    std::string pending_;
    bool failed_ = false;
    std::string named_, shown_;
};

}  // namespace

LaidOutTagline laid_out_as_written(std::string_view drawn) {
    const TaglineFit fit = fit_of_tagline(drawn);
    LaidOutTagline tagline;
    tagline.rows = fit.box_rows;
    if (fit.cut) {
        tagline.cut = true;
        tagline.kept = fit.cut->kept;
        tagline.cut_row = fit.cut->row;
        tagline.cut_row_text = fit.cut->row_text;
        tagline.cut_in_rip_text = fit.cut->in_rip_text;
    }
    return tagline;
}

namespace {

std::string counted(std::uint64_t count, const char* one, const char* more) {
    return std::to_string(count) + " " + (count == 1 ? one : more);
}

// One line: what the tag file holds, then what a run would do with each
// display path CONFIG.TAG names.
std::string summary_line(const std::string& name, const TagFileSummary& tags, const ConfigurationCheck& configuration) {
    std::string line = printable_name(name) + ": " + counted(tags.taglines, "tagline", "taglines") + ", " +
                       counted(tags.empty_lines, "empty line skipped", "empty lines skipped") + ", " +
                       std::to_string(tags.wrapped) + " wrapped, " + std::to_string(tags.cut) + " cut, " +
                       std::to_string(tags.with_question_mark) + " with a \"?\"";
    for (std::size_t row = 0; row < configuration.plans.size() && row < kDisplayFileCount; ++row) {
        const DisplayPathPlan& plan = configuration.plans[row];
        line += "; " + std::string(kDisplayFiles[row].field) + " display path " + printable_name(plan.path);
        // What it was found to name, where the look-up got that far.
        if (!plan.names.empty()) line += " (" + printable_name(plan.names) + ")";
        line += ": " + plan.plan;
    }
    return line;
}

}  // namespace

// In a run's order as far as it can be: the tag file is opened first only
// so that CONFIG.TAG's check knows which file no display path may name.
int check_lumeko(const std::string& tag_file_path, const std::string& tag_file_typed) {
    RunState state;
    state.TagFilePath = tag_file_path.empty() ? kDefaultTagFile : tag_file_path;
    state.TagFileTyped = tag_file_path.empty() ? kDefaultTagFile : tag_file_typed;
    const std::string& name = state.TagFileTyped.empty() ? state.TagFilePath : state.TagFileTyped;

    FileWork work;
    TextReader reader(work);
    std::optional<std::string> unopened;
    std::optional<platform::FileIdentity> tag_file;
    try {
        reader.open_for_reading(state.TagFilePath, state.TagFileTyped);
        tag_file = reader.opened_identity();
    } catch (const RunFailure& failure) {
        unopened = failure.subject().empty() || failure.subject() == name ? failure.what() : failure_text(failure, {});
    }
    const ConfigurationCheck configuration = check_configuration(state, tag_file);

    Report report;
    for (const CheckFinding& finding : configuration.findings) report.finding(finding);
    TagFileSummary tags;
    if (unopened) {
        report.finding({name, 0, *unopened});
        tags.run_would_fail = true;
    } else {
        TagFileCheckHooks hooks;
        hooks.finding = [&](std::uint64_t line, std::string_view text) { report.finding(name, line, text); };
        tags = check_tag_file(reader, laid_out_as_written, hooks);
    }
    reader.close_file();
    report.line(summary_line(name, tags, configuration));
    if (!report.flush() || configuration.run_would_fail || tags.run_would_fail) return kExitRunWouldFail;
    const bool lost = tags.cut > 0 || tags.with_question_mark > 0 || tags.unmarked_utf16 ||
                      configuration.unmarked_utf16;
    return lost ? kExitSomethingLost : kExitNothingLost;
}

}  // namespace lumeko
