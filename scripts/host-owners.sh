# Sourced by scripts/in-env and scripts/test. Inside a user namespace of a normal user, files of
# other users show the overflow id ("nobody"); a reader on the host's side names their real
# owner. A request is one line "<reply pipe><TAB><path>" written to the pipe named by
# APPCLIENT_HOST_OWNERS; the answer, written to the reply pipe, is "<device> <inode> <owner>" of
# the path as the host sees it (empty when it cannot be seen), so the asker can tell that both
# mean the same file. The reader ends with the process given as $1.
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
serve_host_owners() {
    local parent=$1 dir
    [ -z "${APPCLIENT_HOST_OWNERS:-}" ] || return 0
    dir=$(make_scratch_dir appclient-owners "${0##*/}") || exit 1
    mkfifo -m 600 "$dir/ask"
    (
        # A signal to the whole process group (a service manager's stop, timeout) ends the
        # reader too: its folder goes with it.
        trap 'rm -rf "$dir"' EXIT
        trap 'exit 0' TERM HUP INT
        exec 3<>"$dir/ask" </dev/null >/dev/null 2>&1
        while kill -0 "$parent" 2>/dev/null; do
            IFS=$'\t' read -r -t 1 reply path <&3 || continue
            [ -p "$reply" ] && [ -O "$reply" ] || continue
            answer=$(stat -L -c '%d %i %U' -- "$path" 2>/dev/null) || answer=
            timeout 2 sh -c 'printf "%s\n" "$1" > "$2"' sh "$answer" "$reply" &
        done
    ) &
    export APPCLIENT_HOST_OWNERS=$dir/ask
}
