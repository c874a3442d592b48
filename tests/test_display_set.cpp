// SPDX-License-Identifier: MIT
// The display set, through its own interface on the real file system: a
// display file is replaced whole or not at all, a set with a target no
// rename can replace stops before any rename, two paths that name one file
// are refused, and a failure before the install leaves every target as it
// was. What needs POSIX to set up (permission bits, a file-size limit, a
// device) is in posix/test_display_set_posix.cpp.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/display_set.h"
#include "dos/file_work.h"
#include "dos/text_reader.h"
#include "platform/replacement.h"
#include "support/scratch.h"

using lumeko::DisplaySet;
using lumeko::RunFailure;
using lumeko_test::ScratchDir;

namespace {

constexpr std::chrono::milliseconds kLockLimit{30'000};
constexpr std::size_t kNoneBlocked = ~std::size_t{0};

void write_file_through(const std::string& path, const std::vector<std::string>& lines) {
    DisplaySet file;
    file.open_for_writing(path);
    for (const auto& line : lines) file.write_line(line);
    file.close_file();
}

// Turns a display file into a directory with a file in it, which no
// rename can replace.
void block_with_a_directory(const ScratchDir& dir, const std::string& name) {
    std::remove(dir.at(name).c_str());
    dir.make_dir(name);
    dir.write(name + "/KEEP.ME", "kept");
}

TEST(DisplaySet, BytesAsWritten) {
    ScratchDir dir;
    DisplaySet file;
    file.open_for_writing(dir.at("OUT.ASC"));
    file.write_text("x");
    file.write_line("y");
    file.close_file();
    EXPECT_EQ(dir.read("OUT.ASC"), "xy\r\n");

    file.open_for_writing(dir.at("EMPTY"));
    file.close_file();
    EXPECT_EQ(dir.read("EMPTY"), "");

    std::string big(300000, '\xc4');  // past several buffer loads
    write_file_through(dir.at("BIG"), {big});
    EXPECT_EQ(dir.read("BIG"), big + "\r\n");
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"BIG", "EMPTY", "OUT.ASC"}));
}

TEST(DisplaySet, AbandonedWriteLeavesTheOldFile) {
    ScratchDir dir;
    dir.write("T.ANS", "old picture");
    {
        DisplaySet file;
        file.open_for_writing(dir.at("T.ANS"));
        file.write_line(std::string(200000, 'n'));
#ifndef _WIN32
        // Windows names its temporary from the start.
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{"T.ANS"}))
            << "the new file is written beside the old, without a name until it is complete";
#endif
        file.close_all_files();
    }
    EXPECT_EQ(dir.read("T.ANS"), "old picture");
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"T.ANS"}));
}

TEST(DisplaySet, UnusablePathsFailOnOpening) {
    ScratchDir dir;
    dir.make_dir("D");
    dir.write("F", "plain file");
    for (const std::string& path : {dir.at("D"), dir.at("missing/T.ASC"), dir.at("F/T.ASC"), std::string("")}) {
        DisplaySet file;
        EXPECT_THROW(file.open_for_writing(path), RunFailure) << path;
    }
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"D", "F"}));
    EXPECT_EQ(dir.read("F"), "plain file");
}

// Three old pictures, a set of three new ones, and one target that turns
// into a directory, which no rename can replace, once the set is written:
// the check before the first rename finds it, and every target keeps its
// old picture, those before it in the order written too.
TEST(DisplaySet, ATargetThatCannotBeReplacedStopsTheSetBeforeAnyRename) {
    const std::vector<std::string> names = {"B.ASC", "C.ANS", "A.RIP"};  // not in byte order
    for (std::size_t blocked : {kNoneBlocked, std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        const std::string context = blocked == kNoneBlocked ? "none blocked" : names[blocked] + " blocked";
        ScratchDir dir;
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            dir.write(name, "old " + name);
            paths.push_back(dir.at(name));
        }
        DisplaySet set;
        set.begin_display_set(paths, kLockLimit);
        for (const std::string& name : names) {
            set.open_for_writing(dir.at(name));
            set.write_text("new " + name);
            set.close_file();
        }
        for (const std::string& name : names)
            EXPECT_EQ(dir.read(name), "old " + name) << context << ": nothing is seen before the install";
        if (blocked == kNoneBlocked) {
            set.install_display_set();
        } else {
            block_with_a_directory(dir, names[blocked]);
            try {
                set.install_display_set();
                ADD_FAILURE() << context << ": installed";
            } catch (const RunFailure& failure) {
                EXPECT_EQ(std::string(failure.what()), "not used: a directory holds the name") << context;
            }
            EXPECT_EQ(set.name_in_use(), dir.at(names[blocked])) << context;
        }
        EXPECT_TRUE(set.installed_already().empty()) << context;
        set.close_all_files();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i == blocked) continue;
            EXPECT_EQ(dir.read(names[i]), (blocked == kNoneBlocked ? "new " : "old ") + names[i]) << context;
        }
        std::vector<std::string> expected = {"A.RIP", "B.ASC", "C.ANS"};
        EXPECT_EQ(dir.listing(), expected) << context << ": no temporary left";
    }
}

// A failure while the set is prepared, at any file, and the set abandoned
// as the run's error trap abandons it: every target keeps its old picture
// and nothing new is left beside them.
TEST(DisplaySet, AFailureBeforeTheInstallLeavesEveryTargetAsItWas) {
    const std::vector<std::string> names = {"T.ASC", "T.ANS", "T.RIP"};
    for (std::size_t failing = 0; failing < names.size(); ++failing) {
        ScratchDir dir;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < names.size(); ++i) {
            dir.write(names[i], "old " + names[i]);
            // The failing one's directory is missing.
            paths.push_back(i == failing ? dir.at("NONE/" + names[i]) : dir.at(names[i]));
        }
        DisplaySet set;
        set.begin_display_set(paths, kLockLimit);
        bool failed = false;
        for (const std::string& path : paths) {
            try {
                set.open_for_writing(path);
            } catch (const RunFailure&) {
                failed = true;
                break;
            }
            set.write_line(std::string(70000, 'n'));
            set.close_file();
        }
        EXPECT_TRUE(failed) << failing;
        set.close_all_files();
        for (const std::string& name : names) EXPECT_EQ(dir.read(name), "old " + name) << failing;
        EXPECT_EQ(dir.listing(), (std::vector<std::string>{"T.ANS", "T.ASC", "T.RIP"})) << failing;
    }
}

// DOS took two names that differ only in letter case for one file, so two
// paths of a set that name one entry (one directory, one name whatever its
// letters) would leave one picture where the run announced two: the first
// such pair, by the later path, is refused before any file is begun. A
// device takes each picture in turn.
TEST(DisplaySet, OneFileNamedTwiceIsRefusedBeforeAnyFileIsBegun) {
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    constexpr std::size_t none = ~std::size_t{0};
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::vector<std::string> paths;  // in the scratch directory, but a device
        std::size_t earlier, later;      // the pair refused, or none
    };
    const std::vector<Case> cases = {
        {"one name twice", {}, {"T.ASC", "T.ASC"}, 0, 1},
        {"a new name in two letter cases", {}, {"tagline.asc", "TAGLINE.ASC"}, 0, 1},
        {"the first and the last", {}, {"Tag.Asc", "TAG.ANS", "tag.asc"}, 0, 2},
        {"the second and the third", {}, {"A.ASC", "B.ANS", "b.ans"}, 1, 2},
        {"all three: the first pair", {}, {"T.X", "t.x", "T.X"}, 0, 1},
        {"an old file under a third name", {"TagLine.Asc"}, {"tagline.asc", "TAGLINE.ASC"}, 0, 1},
        {"one name in two directories", {}, {"T.ASC", "SUB/T.ASC"}, none, none},
        {"the same directory by two ways", {}, {"SUB/T.ASC", "SUB/../SUB/t.asc"}, 0, 1},
        {"a device twice", {}, {device, "T.ANS", device}, none, none},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.make_dir("SUB");
        for (const std::string& name : c.existing) dir.write(name, "old");
        const std::vector<std::string> before = dir.listing();
        std::vector<std::string> paths;
        for (const std::string& name : c.paths) paths.push_back(name == device ? name : dir.at(name));
        std::size_t earlier = none, later = none;
        DisplaySet set;
        try {
            set.begin_display_set(paths, kLockLimit, [&](std::size_t a, std::size_t b) {
                earlier = a;
                later = b;
                lumeko::fail("refused");
            });
        } catch (const RunFailure&) {
        }
        EXPECT_EQ(earlier, c.earlier) << c.name;
        EXPECT_EQ(later, c.later) << c.name;
        set.close_all_files();
        EXPECT_EQ(dir.listing(), before) << c.name;
    }
}

// Without a caller to word it, the refusal names the later path.
TEST(DisplaySet, OneFileNamedTwiceNamesTheLaterPath) {
    ScratchDir dir;
    DisplaySet set;
    try {
        set.begin_display_set({dir.at("T.ASC"), dir.at("T.ANS"), dir.at("t.asc")}, kLockLimit);
        ADD_FAILURE() << "not refused";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.subject(), dir.at("t.asc"));
        EXPECT_EQ(std::string(failure.what()), "names the same file as " + dir.at("T.ASC"));
    }
}

// What a directory held when the run read its inputs never decides a
// display name once the set holds the directory's lock: the file another
// run put there in between is the one replaced, not passed by.
TEST(DisplaySet, NamesUnderTheLockAreLookedUpAfresh) {
    ScratchDir dir;
    dir.write("Config.Tag", "TAGLINE.ASC\r\n");
    lumeko::FileWork work;
    lumeko::TextReader reader(work);
    DisplaySet set(work);
    reader.open_for_reading(dir.at("CONFIG.TAG"));  // found in other letters: the directory is listed
    reader.close_file();
    dir.write("tagline.asc", "another run's picture");
    set.begin_display_set({dir.at("TAGLINE.ASC")}, kLockLimit);
    set.open_for_writing(dir.at("TAGLINE.ASC"));
    set.write_text("new picture");
    set.close_file();
    set.install_display_set();
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"Config.Tag", "tagline.asc"}));
    EXPECT_EQ(dir.read("tagline.asc"), "new picture");
}

// Told without doing it: each path gets what the set would do with it, or
// the failure it would meet, by the set's own look-ups and refusals (every
// pair named twice, not only the first), with nothing locked, made or
// removed. What needs POSIX to set up (another user's entries, links,
// permission bits) is in posix/test_configuration_check.cpp.
TEST(DisplaySet, APlanOfTheSetMakesNothing) {
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    using Plan = lumeko::platform::ReplacementPlan;
    struct Case {
        const char* name;
        std::vector<std::string> paths;  // in the scratch directory, but a device
        // The plan of each, or what the refusal says (the later path
        // named twice, with the earlier one's row), or "fails" for a
        // failure in the system's words.
        std::vector<std::string> planned;
    };
    const auto plan_of = [](const DisplaySet::PathPlan& plan) -> std::string {
        if (!plan.failure) {
            switch (*plan.plan) {
            case Plan::new_file: return "new";
            case Plan::over_link: return "over a link";
            case Plan::over_file: return "over a file";
            case Plan::in_place: return "in place";
            case Plan::device: return "device";
            }
        }
        try {
            std::rethrow_exception(plan.failure);
        } catch (const RunFailure& failure) {
            const std::string said = failure.what();
            return said.rfind("twice after ", 0) == 0 || said.rfind("the same file as ", 0) == 0 ? said : "fails";
        }
        return "";
    };
    const std::vector<Case> cases = {
        {"new names and an old file in other letters",
         {"T.ASC", "tagline.ans", "SUB/T.RIP"},
         {"new", "over a file", "new"}},
        {"a missing directory, then the same name twice",
         {"NODIR/T.ASC", "T.ANS", "t.ans"},
         {"fails", "new", "twice after 1"}},
        {"all three one file: each later path refused",
         {"T.X", "t.x", "SUB/../T.X"},
         {"new", "twice after 0", "twice after 0"}},
        {"a device, three times", {device, device, device}, {"device", "device", "device"}},
        {"the file kept unwritten", {"CONFIG.TAG", "T.ANS", "T.RIP"}, {"the same file as CONFIG.TAG", "new", "new"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.make_dir("SUB");
        dir.write("TagLine.Ans", "old");
        dir.write("CONFIG.TAG", "T.ASC\r\n");
        const std::vector<std::string> before = dir.listing();
        std::vector<std::string> paths;
        for (const std::string& name : c.paths) paths.push_back(name == device ? name : dir.at(name));
        lumeko::FileWork work;
        lumeko::TextReader reader(work);
        DisplaySet set(work);
        reader.open_for_reading(dir.at("CONFIG.TAG"));
        set.keep_unwritten(reader.opened_identity(), "CONFIG.TAG");
        reader.close_file();
        const std::vector<DisplaySet::PathPlan> planned = set.plan_display_set(paths, [](std::size_t earlier,
                                                                                         std::size_t) {
            lumeko::fail("twice after " + std::to_string(earlier));
        });
        std::vector<std::string> said;
        for (const DisplaySet::PathPlan& plan : planned) said.push_back(plan_of(plan));
        EXPECT_EQ(said, c.planned) << c.name;
        EXPECT_EQ(dir.listing(), before) << c.name;
        EXPECT_EQ(dir.read("TagLine.Ans"), "old") << c.name;
    }
}

}  // namespace
