#!/usr/bin/env bash
# Runs one test executable with its own HOME, XDG folders and TMPDIR, removed afterwards, and in
# English under the C locale whatever the caller's language (a test that wants another language
# sets it itself).
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/appclient-test.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/config" "$dir/data" "$dir/cache" "$dir/runtime" "$dir/tmp"
chmod 700 "$dir/runtime"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
       XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" TMPDIR="$dir/tmp"
unset LANGUAGE LC_ALL LOCPATH $(compgen -e LC_)
# Links never leave the test: no desktop portal, no opener of the host.
unset DBUS_SESSION_BUS_ADDRESS APPCLIENT_HOST_OPENER
export LANG=C.UTF-8
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$@"
