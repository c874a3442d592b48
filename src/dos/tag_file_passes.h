// SPDX-License-Identifier: MIT
#pragma once
// The tag file's two passes. Sysops keep collections of hundreds of
// megabytes, so the counting pass runs the line rules over whole blocks at
// the speed of the disk, and remembers where some lines end; the fetch pass
// then starts from the nearest of those instead of the top, but only when
// the file is still the very one that was counted. A tag file that can be
// read only once (a pipe, a FIFO, a device) is copied as it is counted, and
// the fetch pass reads the copy; so is one saved as UTF-16, as the UTF-8 it
// becomes, since its offsets are not those of its lines.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/line_scan.h"
#include "dos/text_reader.h"
#include "platform/handles.h"
#include "platform/scratch_file.h"

namespace lumeko {

class TagFilePasses {
public:
    TagFilePasses();
    ~TagFilePasses();
    TagFilePasses(const TagFilePasses&) = delete;
    TagFilePasses& operator=(const TagFilePasses&) = delete;

    // On the tag file just opened for reading: its taglines, the lines with
    // text that read_line would give up to the end of the data (an empty
    // line, or one of NULs alone, is none). Fails where read_line would, on
    // a line too long, or when the file has been read from already. A file
    // that reads only once, or reads as UTF-16, is copied on the way, up to
    // the end of its data.
    std::uint64_t count_taglines(TextReader& file);
    // Opens the tag file for the fetch pass: the copy, where the count
    // made one, or else the file at `path` again (see open_for_reading).
    enum class Opened { tag_file, copy };
    Opened open_again(TextReader& file, std::string_view path, std::string_view typed);
    // On the tag file just opened again: when it is the file counted last,
    // unchanged since (same device, inode, size, modification and change
    // time), moves past a remembered line end, at most `taglines` taglines
    // in, and returns the taglines it passed. Otherwise (or when the file
    // has been read from already) returns 0 and the reading goes on as it
    // was.
    std::uint64_t skip_counted_taglines(TextReader& file, std::uint64_t taglines);
    // On the tag file just opened again: tagline `number` (from 1), empty
    // lines passed over. A file that ends before it is a failure.
    std::string fetch_tagline(TextReader& file, std::uint64_t number);

private:
    std::uint64_t count_while_copying(TextReader& file);
    void drop_copy();

    platform::ScratchFile copy_;  // of a tag file that reads only once
    platform::FileIdentity counted_;
    bool usable_ = false;  // counted_ and ends_ describe a file that stood still
    std::unique_ptr<LineEndTable> ends_;
};

}  // namespace lumeko
