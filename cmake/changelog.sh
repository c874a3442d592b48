#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes CHANGELOG.md as a package's changelog, which the packaging tools
# read in their own formats: "debian" for the .deb's changelog.gz (lintian
# parses it), "rpm" for the .rpm's %changelog. One entry for each
# "## VERSION - DATE" heading, its bullets as items, signed by the
# package's maintainer with the release date.
# Usage: changelog.sh debian|rpm CHANGELOG.md "Name <address>" >changelog
set -euf
format=$1
changelog=$2
maintainer=$3

case "$format" in
debian | rpm) ;;
*) echo "changelog.sh: unknown format $format" >&2; exit 2 ;;
esac

in_entry=0    # past the first heading: title and preface stay out
has_text=0    # the entry has text, so a blank line may follow
blank=0       # blank lines seen since the last text, written as one
trailer=""

begin_entry() {  # version date
    [ "$in_entry" -eq 0 ] || echo
    if [ "$format" = debian ]; then
        printf 'lumeko (%s) unstable; urgency=medium\n\n' "$1"
        trailer=" -- $maintainer  $(LC_ALL=C date -u -R -d "$2")"
    else
        # The package's release number is always 1.
        printf '* %s %s - %s-1\n' "$(LC_ALL=C date -u -d "$2" '+%a %b %d %Y')" "$maintainer" "$1"
    fi
    in_entry=1
    has_text=0
    blank=0
}
end_entry() {
    [ -z "$trailer" ] || printf '\n%s\n' "$trailer"
    trailer=""
}
text_line() {  # kind (item, more, para) text
    if [ "$format" = debian ]; then
        [ "$blank" -eq 0 ] || [ "$has_text" -eq 0 ] || echo
        case "$1" in
        item) printf '  * %s\n' "$2" ;;
        more) printf '    %s\n' "$2" ;;
        para) printf '  %s\n' "$2" ;;
        esac
    else
        # A blank line would end the entry for rpm, and % starts a macro.
        text=$(printf '%s' "$2" | sed 's/%/%%/g')
        case "$1" in
        item | para) printf -- '- %s\n' "$text" ;;
        more) printf '  %s\n' "$text" ;;
        esac
    fi
    has_text=1
    blank=0
}

while IFS= read -r line; do
    case "$line" in
    "## "*)
        end_entry
        set -- ${line#"## "}
        if [ "$#" -ne 3 ] || [ "$2" != - ] || ! date -d "$3" >/dev/null 2>&1; then
            echo "changelog.sh: $changelog: '$line' is not '## VERSION - YYYY-MM-DD'" >&2
            exit 1
        fi
        begin_entry "$1" "$3"
        ;;
    "") blank=1 ;;
    *)
        [ "$in_entry" -eq 1 ] || continue
        case "$line" in
        "- "*) text_line item "${line#"- "}" ;;
        " "*) text_line more "${line#"  "}" ;;
        *) text_line para "$line" ;;
        esac
        ;;
    esac
done <"$changelog"
end_entry
