// SPDX-License-Identifier: MIT
#include "phases/tag_selection.h"

#include <cstdint>
#include <string>

#include "base/failure.h"
#include "dos/code_page_437.h"
#include "dos/tag_file_passes.h"
#include "phases/tagline_as_drawn.h"

namespace lumeko {

void choose_tagline(RunState& state, TextReader& file, DisplaySet& display, Console& console, RandomGenerator& random) {
    TagFilePasses passes;
    // Counting pass: the lines with text are the taglines; the blank line
    // an editor leaves at the end, or between groups, is never drawn.
    file.open_for_reading(state.TagFilePath, state.TagFileTyped);
    display.keep_unwritten(file.opened_identity(), "the tag file");
    state.TagCount = passes.count_taglines(file);
    file.close_file();

    console.set_colour(light_cyan, black);
    console.show_text("Choosing Random Tag From");
    console.show_number(static_cast<std::int64_t>(state.TagCount), false);
    console.show_line("Possible Taglines");
    // Nothing to draw from: no number is shown for a tagline that is not there.
    if (state.TagCount == 0) fail_about(state.TagFileTyped, "no taglines");

    state.SelectedNumber = random.draw_line_number(state.TagCount);
    console.set_colour(light_red, black);
    console.show_text("Selected Tag Number");
    console.show_number(static_cast<std::int64_t>(state.SelectedNumber), true);

    console.set_colour(light_cyan, black);
    console.show_line("Please Wait.....Fetching Selected Tagline");

    // Fetch pass, starting from the nearest line end the count remembered
    // when the file is still the one counted. A file cut short since the
    // count runs out before the tagline: a failure.
    // The copy is the run's own, which no display path can name: the tag
    // file itself stays the one kept unwritten.
    if (passes.open_again(file, state.TagFilePath, state.TagFileTyped) == TagFilePasses::Opened::tag_file)
        display.keep_unwritten(file.opened_identity(), "the tag file");
    // From here on the tagline is in code page 437, as callers are shown
    // it, whatever character set its file was saved in; the console too
    // shows the sysop what they will see, control bytes made harmless.
    state.Tagline = tagline_as_drawn(tagline_in_code_page_437(passes.fetch_tagline(file, state.SelectedNumber)));
    file.close_file();

    console.set_colour(light_red, black);
    console.show_text("Tagline Is: ");
    console.show_line(state.Tagline);
}

}  // namespace lumeko
