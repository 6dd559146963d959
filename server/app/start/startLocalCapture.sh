#!/bin/sh
# Starts the capture server for the client on this machine: LumoraProServer -p PORT, detached (a session of
# its own, so it outlives whoever started it), its console output appended to a log file next to the
# server's own logs. Prints the server's process id on standard output; messages go to standard error.
# A server already running for the port is not started twice.
#   startLocalCapture.sh PORT
# The server is taken from the bin folder beside this script, else from PATH; the modules folder beside this
# script (the NIC driver library the server loads by name) leads LD_LIBRARY_PATH when it exists. The
# environment (MELLANOX_RINGBUFF_FACTOR, APPDATA) passes to the server unchanged. LUMORA_LISTEN_ADDRESS, when
# set, is the one address the server listens on ("--listen ADDRESS"; the demo sets 127.0.0.1); unset, the
# server listens on every interface, as a capture server must for its client on the capture network.
set -eu

usage() {
    echo "usage: $0 PORT (1-65535)" >&2
    exit 2
}
[ "$#" -eq 1 ] || usage
port=$1
case "$port" in
'' | *[!0-9]*) usage ;;
esac
# Leading zeros would be read as octal by some tools; the number itself must be a port.
port=$(expr "$port" + 0) || usage
[ "$port" -ge 1 ] && [ "$port" -le 65535 ] || usage

here=$(cd "$(dirname "$0")" && pwd)
if [ -x "$here/bin/LumoraProServer" ]; then
    server="$here/bin/LumoraProServer"
elif server=$(command -v LumoraProServer); then
    :
else
    echo "LumoraProServer not found in $here/bin nor on PATH" >&2
    exit 1
fi
if [ -d "$here/modules" ]; then
    LD_LIBRARY_PATH="$here/modules${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    export LD_LIBRARY_PATH
fi

# A server already started for this port (one slower to listen than the client's connection delay) is left
# to serve: a second one could bind the port once the first has taken its client, and would then wait for a
# client forever.
if existing=$(pgrep -x -f "(.*/)?LumoraProServer -p $port( .*)?" | head -n 1) && [ -n "$existing" ]; then
    echo "LumoraProServer already runs on port $port (pid $existing)" >&2
    echo "$existing"
    exit 0
fi

data=${APPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}
logs="$data/ZYT/LumoraPro/logs"
mkdir -p "$logs"
log="$logs/console_$port.log"

set -- -p "$port"
where="port $port"
if [ -n "${LUMORA_LISTEN_ADDRESS:-}" ]; then
    set -- "$@" --listen "$LUMORA_LISTEN_ADDRESS"
    where="$LUMORA_LISTEN_ADDRESS:$port only"
fi
# A background job of a script is no process-group leader, so setsid makes it a session leader in place and
# $! stays its process id.
setsid "$server" "$@" </dev/null >>"$log" 2>&1 &
pid=$!
echo "LumoraProServer started on $where (pid $pid), console log $log" >&2
echo "$pid"
