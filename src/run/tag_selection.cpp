#include "run/tag_selection.h"

#include <cstdint>

#include "run/tag_file_passes.h"

namespace lumeko {

void choose_tagline(RunState& state, TextFile& file, Console& console, RandomGenerator& random) {
    TagFilePasses passes;
    // Counting pass: every line counts, empty ones included.
    file.open_for_reading(state.TagFilePath, state.TagFileTyped);
    file.keep_unwritten("the tag file");
    state.TagCount = passes.count_lines(file);
    file.close_all_files();

    console.set_colour(light_cyan, black);
    console.show_text("Choosing Random Tag From");
    console.show_number(static_cast<std::int64_t>(state.TagCount), false);
    console.show_line("Possible Taglines");

    state.SelectedNumber = random.draw_line_number(state.TagCount);
    console.set_colour(light_red, black);
    console.show_text("Selected Tag Number");
    console.show_number(static_cast<std::int64_t>(state.SelectedNumber), true);

    console.set_colour(light_cyan, black);
    console.show_line("Please Wait.....Fetching Selected Tagline");

    // Fetch pass, starting from the nearest line end the count remembered
    // when the file is still the one counted. No end-of-file test: an empty
    // tag file, or one cut short since the count, reads past the end of the
    // data, and that is the failure.
    file.open_for_reading(state.TagFilePath, state.TagFileTyped);
    file.keep_unwritten("the tag file");
    state.Tagline = passes.fetch_line(file, state.SelectedNumber);
    file.close_file();

    console.set_colour(light_red, black);
    console.show_text("Tagline Is: ");
    console.show_line(state.Tagline);
}

}  // namespace lumeko
