# Sourced by scripts/in-env and scripts/host-owners.sh: where their pipes go.

# Makes a private folder (mode 0700) named $1.XXXXXX for pipes and prints its path: in TMPDIR,
# else in /tmp, else in the user's runtime folder, whichever can be written first. Where none
# can, says so (as $2) and fails.
make_scratch_dir() {
    local name=$1 who=$2 parent
    for parent in "${TMPDIR:-}" /tmp "${XDG_RUNTIME_DIR:-}"; do
        [ -n "$parent" ] && [ -d "$parent" ] && [ -w "$parent" ] || continue
        mktemp -d "$parent/$name.XXXXXX" 2>/dev/null && return 0
    done
    echo "$who: needs a folder it can write for its pipes, and neither TMPDIR (${TMPDIR:-not set})," \
         "/tmp nor XDG_RUNTIME_DIR (${XDG_RUNTIME_DIR:-not set}) can be written; set XDG_RUNTIME_DIR" \
         "(or TMPDIR) to a folder of yours" >&2
    return 1
}
