# Sourced by the host-side checks: they run on the host, as a user would, and reach the build
# root only through scripts/in-env.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${APPCLIENT_BUILD_DIR:-$top/build}
work=$(mktemp -d /tmp/appclient-check.XXXXXX)
chmod 755 "$work"
started=()

cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill -- "-$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs a command in a process group of its own, in the background; its group is ended at exit.
background() {
    setsid "$@" &
    started+=("$!")
    last_pid=$!
}

# Waits up to $1 seconds for a command to succeed.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

# Starts an Xvfb display that only holders of its cookie may use (through the build root's
# Xvfb). Sets display and cookie.
# Checks running side by side take their displays one at a time (the lock is not passed on to
# Xvfb).
start_display() {
    local n=90 lock
    exec {lock}>/tmp/.appclient-check-display.lock
    flock "$lock"
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    display=:$n
    cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    xauth_file=$work/server.xauth
    touch "$xauth_file"
    "$top/scripts/in-env" xauth -q -f "$xauth_file" add "$display" . "$cookie"
    background "$top/scripts/in-env" Xvfb "$display" -auth "$xauth_file" -nolisten tcp -screen 0 1280x900x24 \
        {lock}>&-
    wait_for 120 test -S "/tmp/.X11-unix/X$n" || fail "Xvfb did not start"
    exec {lock}>&-
}

# Writes the display's cookie into an authority file owned by the given user.
give_cookie() {
    local file=$1 owner=$2
    mkdir -p "$(dirname "$file")"
    touch "$file"
    "$top/scripts/in-env" xauth -q -f "$file" add "$display" . "$cookie"
    chown "$owner" "$file"
}

# The process ids below a process, itself included.
process_tree() {
    local pid=$1 child
    echo "$pid"
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
        process_tree "$child"
    done
}

# The id of the client process (named dravelmont*) started below a launcher process.
client_pid() {
    local pid
    for pid in $(process_tree "$1"); do
        case $(cat "/proc/$pid/comm" 2>/dev/null) in dravelmont*) echo "$pid"; return 0 ;; esac
    done
    return 1
}

# Whether a process's environment holds NAME=VALUE.
has_env() {
    tr '\0' '\n' < "/proc/$1/environ" | grep -qxF "$2"
}
