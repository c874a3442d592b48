// A whole run from tag-file bytes to the three display files: choose the
// tagline, centre it, write ASCII, ANSI and RIP. Whatever the bytes, the
// run either fails before any display file is written (an empty tag file,
// a line too long) or writes all three with the fixed frame around exactly
// the line that was drawn.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "display/ansi_file.h"
#include "display/ascii_file.h"
#include "display/centring.h"
#include "display/rip_file.h"
#include "fuzz_input.h"
#include "run/console.h"
#include "run/error_trap.h"
#include "run/random_generator.h"
#include "run/tag_selection.h"

using namespace lumeko_fuzz;

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The frame is the same for every tagline: what one short tagline gives
// around its row is what every tagline must get.
struct Frame {
    std::string ascii_before, ascii_after, ansi_before, ansi_after, rip_before, rip_after;
};

void write_all(lumeko::RunState& state, const std::string& dir) {
    state.AsciiPath = dir + "/T.ASC";
    state.AnsiPath = dir + "/T.ANS";
    state.RipPath = dir + "/T.RIP";
    lumeko::centre_tagline(state);
    lumeko::TextFile file;
    lumeko::write_ascii_file(state, file);
    lumeko::write_ansi_file(state, file);
    lumeko::write_rip_file(state, file);
}

Frame frame_of_plain_tagline(const std::string& dir) {
    lumeko::RunState state;
    state.Tagline = "x";
    write_all(state, dir);
    const std::string ascii = read_whole(state.AsciiPath), ansi = read_whole(state.AnsiPath),
                      rip = read_whole(state.RipPath);
    const std::string row = " \xB3" + state.PaddedTagline + state.ClosingPiece + "\r\n";
    const std::string line11 = "\x1b[9;3H" + state.PaddedTagline;
    const std::string rip_text = "x\r\n";
    Frame frame;
    frame.ascii_before = ascii.substr(0, ascii.find(row));
    frame.ascii_after = ascii.substr(ascii.find(row) + row.size());
    frame.ansi_before = ansi.substr(0, ansi.find(line11) + 6);
    frame.ansi_after = ansi.substr(ansi.find(line11) + line11.size());
    frame.rip_before = rip.substr(0, rip.find("|@1437") + 6);
    frame.rip_after = rip.substr(rip.find("|@1437") + 6 + rip_text.size());
    return frame;
}

// The RIP text read back: "\" + CR LF continues the line, "\" + a byte is
// that byte. No physical line may pass 79 bytes.
std::string rip_text_read_back(const std::string& middle, std::size_t first_line_used) {
    std::string text;
    std::size_t line_length = first_line_used;
    for (std::size_t i = 0; i < middle.size(); ++i) {
        if (middle[i] == '\\' && middle.compare(i + 1, 2, "\r\n") == 0) {
            if (line_length + 1 > 79) oracle_failed("RIP line too long");
            line_length = 0;
            i += 2;
            continue;
        }
        if (middle[i] == '\\') {
            if (i + 1 >= middle.size()) oracle_failed("RIP escape at the end");
            line_length += 2;
            text += middle[++i];
            continue;
        }
        line_length += 1;
        text += middle[i];
    }
    if (line_length > 79 + 2) oracle_failed("RIP line too long");  // counting its own CR LF
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = scratch_directory();
    static const Frame frame = frame_of_plain_tagline(dir);
    static InputFile input;
    static int console_fd = open("/dev/null", O_WRONLY);

    // The first four bytes pick the time of day, the rest is the tag file.
    std::uint32_t clock = 0;
    if (size >= 4) std::memcpy(&clock, data, 4);
    const std::string bytes = size >= 4 ? std::string(reinterpret_cast<const char*>(data) + 4, size - 4) : "";
    input.set(bytes);
    const ReferenceLines expected = reference_lines(bytes);

    lumeko::TimeOfDay time;
    time.hundredths = static_cast<int>(clock % 100);
    time.seconds = static_cast<int>(clock / 100 % 60);
    time.minutes = static_cast<int>(clock / 6000 % 60);
    time.hours = static_cast<int>(clock / 360000 % 24);
    lumeko::RandomGenerator random;
    random.seed_random(time);

    for (const char* name : {"/T.ASC", "/T.ANS", "/T.RIP"}) unlink((dir + name).c_str());
    lumeko::RunState state;
    state.TagFilePath = input.path();
    lumeko::Console console(console_fd, -1, false);
    lumeko::TextFile file;
    try {
        lumeko::choose_tagline(state, file, console, random);
    } catch (const lumeko::RunFailure&) {
        if (!expected.too_long && !expected.texts.empty()) oracle_failed("choosing failed on a good file");
        return 0;
    }
    if (expected.too_long || expected.texts.empty()) oracle_failed("a tagline from a file that has none");
    if (state.TagCount != expected.count()) oracle_failed("count differs");
    if (state.SelectedNumber < 1 || state.SelectedNumber > state.TagCount) oracle_failed("number out of range");
    if (state.Tagline != expected.texts[state.SelectedNumber - 1]) oracle_failed("not the drawn line");
    file.close_all_files();

    write_all(state, dir);
    const std::string ascii = read_whole(state.AsciiPath), ansi = read_whole(state.AnsiPath),
                      rip = read_whole(state.RipPath);
    if (ascii != frame.ascii_before + " \xB3" + state.PaddedTagline + state.ClosingPiece + "\r\n" + frame.ascii_after)
        oracle_failed("ASCII frame broken");
    if (ansi != frame.ansi_before + state.PaddedTagline + frame.ansi_after) oracle_failed("ANSI frame broken");
    if (!starts_with(rip, frame.rip_before) || !ends_with(rip, frame.rip_after)) oracle_failed("RIP frame broken");
    const std::string middle = rip.substr(frame.rip_before.size(),
                                          rip.size() - frame.rip_before.size() - frame.rip_after.size());
    if (!ends_with(middle, "\r\n")) oracle_failed("RIP text line without its end");
    const std::size_t prefix_length = frame.rip_before.size() - frame.rip_before.rfind("\r\n") - 2;
    if (rip_text_read_back(middle.substr(0, middle.size() - 2), prefix_length) != state.Tagline.substr(0, 63))
        oracle_failed("RIP text is not the tagline's first 63 bytes");
    return 0;
}
