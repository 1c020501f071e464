#!/usr/bin/env bash
# Every relative link in README.md and the pages under docs/ leads to a file of the checkout (and
# to a heading of it, where it names one), and every path of the checkout that they name in
# backquotes is there. Prints each that is not, and fails then.
set -uo pipefail
shopt -s nullglob
top=$1
cd "$top" || exit 2
failures=0
# The heading anchors of a Markdown file, as GitHub makes them.
anchors() {
    grep -E '^#+ ' "$1" | sed -E 's/^#+ +//' | tr '[:upper:]' '[:lower:]' \
        | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}
# A page's text without its fenced code blocks, whose backquotes are no code spans.
prose() { awk '/^```/ { fenced = !fenced; next } !fenced' "$1"; }
while IFS= read -r page; do
    dir=$(dirname "$page")
    while IFS= read -r link; do
        target=${link%%#*}
        anchor=${link#"$target"}
        anchor=${anchor#\#}
        file=$page
        [ -z "$target" ] || file=$dir/$target
        if [ ! -e "$file" ]; then
            echo "$page: the link ($link) leads to nothing"
            failures=$((failures + 1))
        elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF -- "$anchor"; then
            echo "$page: the link ($link) names no heading of $file"
            failures=$((failures + 1))
        fi
    done < <(prose "$page" | grep -oE '\]\([^)]+\)' | sed -E 's/^\]\(//; s/\)$//' \
        | grep -vE '^(https?|mailto):')
    while IFS= read -r path; do
        # A pattern names at least one file; a placeholder (<room>) or command line is no path.
        matches=($path)
        if [ ! -e "${matches[0]:-}" ]; then
            echo "$page: \`$path\` is not in the checkout"
            failures=$((failures + 1))
        fi
    done < <(prose "$page" | grep -oE '`[^`]+`' | tr -d '`' \
        | grep -E '^(\.ci|branding|demo|docs|flags|icons|include|platform|qml|resources|scripts|sql|src|tests|tools)/' \
        | grep -vE '[][ <>{}$]' | sort -u)
done < <(find README.md docs -name '*.md' | sort)
echo "$failures broken"
[ "$failures" = 0 ]
