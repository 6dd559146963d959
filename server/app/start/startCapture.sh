#!/bin/sh
# Starts the capture server for a client that reaches this machine over SSH: as startLocalCapture.sh, then
# waits (20 s at most) until the server listens on its port, prints
# "running" and ends, leaving nothing attached to the caller's output. Anything else printed means the server
# is not running; the exit status is then not 0.
#   startCapture.sh PORT
# The port is watched without connecting to it: the server serves the first client that connects.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
port=${1:-}
pid=$("$here/startLocalCapture.sh" "$@" 2>/dev/null) || {
    echo "failed: the capture server could not be started"
    exit 1
}

# True when the server started here (not some other program) listens on the port: a listening socket of the
# port in /proc/net/tcp{,6} (local port in hex in the second column, state 0A in the fourth, inode in the
# tenth) that is one of the server's open files.
listening() {
    hex=$(printf '%04X' "$port")
    for inode in $(awk -v p=":$hex" '$2 ~ p"$" && $4 == "0A" { print $10 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null); do
        if ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "socket:\[$inode\]"; then
            return 0
        fi
    done
    return 1
}

timeout=20
tries=$((timeout * 10))
while [ "$tries" -gt 0 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "failed: the capture server ended at start (is port $port taken?)"
        exit 1
    fi
    if listening; then
        echo "running"
        exit 0
    fi
    sleep 0.1
    tries=$((tries - 1))
done
echo "failed: the capture server does not listen on port $port after $timeout s"
exit 1
