#!/bin/sh
# SPDX-License-Identifier: MIT
# What the README tells a sysop to paste must paste. Every fenced block says
# what it is: sh (commands for a shell), crontab (a crontab line), bat (a
# Windows command prompt) or text (what a file or screen shows). Then:
#  - each sh block is valid shell, without prompts; the files it names
#    below /usr are ones the packages install, the scripts it runs exist;
#  - the crontab line is one line that cron takes as it stands, the same as
#    examples/lumeko.crontab's and the man page's;
#  - the Task Scheduler line is the one examples/lumeko-task.cmd runs;
#  - every version in a package's name is the project's;
#  - the links (here and in the developer pages it leads to) lead to files and
#    headings that exist;
#  - the command under "Building and testing" is what CI runs.
#   readme_commands.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
readme="$source_dir/README.md"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumeko-readme-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
faults="$scratch/faults"
: >"$faults"
fault() { printf '  %s\n' "$*" >>"$faults"; }

# The installed files, as the packages lay them out below /usr.
DESTDIR="$scratch/root" cmake --install "$build_dir" --prefix /usr >/dev/null
project=$(sed -n 's/^project(lumeko VERSION \([^ )]*\).*/\1/p' "$source_dir/CMakeLists.txt")

# Each block into blocks/N.LANG, the line it starts on into blocks/N.line.
mkdir "$scratch/blocks"
awk -v dir="$scratch/blocks" '
    /^ *```/ {
        if (!open) {
            open = 1; n++; lang = $0; sub(/^ *```/, "", lang)
            if (lang == "") lang = "none"
            file = dir "/" n "." lang; printf "" >file
            print NR >(dir "/" n ".line"); close(dir "/" n ".line")
            indent = match($0, /[^ ]/) - 1
        } else { open = 0; close(file) }
        next
    }
    open { print substr($0, indent + 1) >file }
' "$readme"

in_block() { echo "README.md line $(cat "${1%.*}.line")"; }
the_cron_line() { grep -v '^#' "$source_dir/examples/lumeko.crontab" | grep -v '^[[:space:]]*$'; }

for block in "$scratch"/blocks/*.*; do
    case "$block" in *.line) continue ;; esac
    where=$(in_block "$block")
    case "${block##*.}" in
    sh)
        sh -n "$block" 2>"$scratch/syntax" || fault "$where: not valid shell: $(cat "$scratch/syntax")"
        grep -q '^[$>] ' "$block" && fault "$where: a prompt before a command"
        for path in $(grep -o '/usr/[^ ;)"]*' "$block"); do
            installed="$scratch/root$(echo "$path" | sed 's#^/usr/local\(/\|$\)#/usr\1#')"
            [ -e "$installed" ] || fault "$where: $path is not installed"
        done
        for script in $(grep -o '^\(scripts\|bench\)/[a-z-]*' "$block"); do
            [ -x "$source_dir/$script" ] || fault "$where: $script is not a script of the project"
        done
        ;;
    crontab)
        [ "$(wc -l <"$block")" -eq 1 ] || fault "$where: a crontab entry must be one line"
        line=$(cat "$block")
        echo "$line" | grep -Eq '^([^ ]+ ){5}[^ ]' || fault "$where: not five time fields and a command"
        case "$line" in *%*) fault "$where: cron turns % into a new line" ;; esac
        echo "$line" | cut -d ' ' -f 6- >"$scratch/cron-command"
        sh -n "$scratch/cron-command" 2>/dev/null || fault "$where: its command is not valid shell"
        [ "$line" = "$(the_cron_line)" ] || fault "$where: not the line of examples/lumeko.crontab"
        ;;
    bat)
        grep '^schtasks ' "$block" | while IFS= read -r line; do
            tr -d '\r' <"$source_dir/examples/lumeko-task.cmd" | grep -qxF "$line" ||
                fault "$where: not the task examples/lumeko-task.cmd makes: $line"
        done
        ;;
    text) ;;
    *) fault "$where: say what the block holds (sh, crontab, bat or text)" ;;
    esac
    for name in $(grep -o 'lumeko[-_][0-9][0-9.]*[0-9]' "$block"); do
        [ "${name#lumeko?}" = "$project" ] || fault "$where: $name, but the version is $project"
    done
done

# The files the text names: installed ones below /usr/share/doc, and the
# examples as they are in the source and the Windows zip.
for path in $(grep -o '/usr/\(local/\)\{0,1\}share/doc/lumeko/[^ `;)"]*' "$readme" | sort -u); do
    [ -e "$scratch/root$(echo "$path" | sed 's#^/usr/local/#/usr/#')" ] || fault "README.md names $path, which is not installed"
done
for name in $(grep -o 'examples[/\\][A-Za-z0-9._-]*' "$readme" | sed 's#^examples.##' | sort -u); do
    [ -e "$source_dir/examples/$name" ] || fault "README.md names examples/$name, which is not there"
done

# The examples hold one crontab line, the one the man page shows too (and
# its /usr/local twin), each on one line of the page however wide.
[ "$(the_cron_line | wc -l)" -eq 1 ] || fault "examples/lumeko.crontab: not exactly one crontab line"
LC_ALL=C groff -man -Tascii -P-cbou -rLL=400n "$build_dir/doc/lumeko.1" 2>/dev/null |
    sed -n 's/^ *\(5 0 .*\)/\1/p' >"$scratch/man-cron"
grep -qxF "$(the_cron_line)" "$scratch/man-cron" || fault "the man page does not show the crontab line whole"
while IFS= read -r line; do
    [ "$line" = "$(the_cron_line)" ] ||
        [ "$line" = "$(the_cron_line | sed 's|/usr/bin/|/usr/local/bin/|')" ] ||
        fault "the man page's crontab line differs from examples/lumeko.crontab's: $line"
done <"$scratch/man-cron"
grep -q '^ExecStart=/usr/bin/lumeko$' "$source_dir/examples/lumeko.service" ||
    fault "examples/lumeko.service: ExecStart= is not the packaged /usr/bin/lumeko"
[ -x "$scratch/root/usr/bin/lumeko" ] || fault "the packages do not install /usr/bin/lumeko"

# Links, in the README and in the developer pages it leads to: files
# of the source tree, and headings of the same page. A heading's anchor is
# its text in lower case, punctuation dropped, spaces as dashes.
check_links() {  # PAGE, relative to the source tree
    grep -o '^#\{1,6\} .*' "$source_dir/$1" | sed 's/^#* //' | tr 'A-Z' 'a-z' |
        sed 's/[^a-z0-9 -]//g; s/ /-/g' >"$scratch/anchors"
    for link in $(grep -o '](\([^)]*\))' "$source_dir/$1" | sed 's/^](//; s/)$//'); do
        case "$link" in
        http*) ;;
        '#'*) grep -qxF "${link#\#}" "$scratch/anchors" || fault "$1: no heading for the link $link" ;;
        *) [ -e "$source_dir/$(dirname "$1")/${link%%#*}" ] || fault "$1: the link $link leads nowhere" ;;
        esac
    done
}
check_links README.md
for page in docs/development.md docs/architecture.md docs/testing.md bench/README.md; do
    check_links "$page"
done

# The quick start's test command is the one CI starts with.
test_command=$(awk '/^## Building and testing/ { inside = 1; next } /^## / { inside = 0 }
                    inside && /^```sh/ { getline; last = $0 } END { print last }' "$readme")
[ -n "$test_command" ] || fault "README.md: no test command under a heading \"Building and testing\""
grep -qxF "$test_command" "$source_dir/.ci/run" || fault ".ci/run does not run the README's test command: $test_command"

if [ -s "$faults" ]; then
    echo "the README's commands would not paste as they are:" >&2
    cat "$faults" >&2
    exit 1
fi
echo "$(ls "$scratch"/blocks/*.line | wc -l) blocks of README.md checked"
