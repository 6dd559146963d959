#!/usr/bin/env bash
# The README's demo command as an operator runs it, minus the build: scripts/start-demo on an X server of
# its own (with-xvfb), a fresh HOME and a free port. First run: the demo writes its system file, the client
# starts the local capture server itself (the demo starts none) and its four simulated cameras stream; the
# window shows the main view, a close from the window system leaves it open (the close question), and "No"
# ends the window and the server. Second run, on an operator's edited systemInfo.json: the file is kept as it
# is, the client starts the server it names, and closing ends both again.
#   ClientDemoTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
tools="$build_dir/bin"
out="${LUMORA_TEST_OUTPUT_DIR:-$(mktemp -d)}"
mkdir -p "$out"
work=$(mktemp -d -t lumora-demo-test-XXXXXX)
export HOME="$work/home" APPDATA="$work/appdata"
# Qt's runtime folder too: unset, it is made in /tmp; set by a desktop session, it is the user's own.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME" "$APPDATA"
unset QT_QPA_PLATFORM LUMORAPRO_MANUAL_START
# No secret store of the developer's desktop is reached.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumora-no-bus
system="$HOME/.LumoraPro/systemInfo.json"
demo=""

fail() {
    echo "FAIL: $*" >&2
    echo "--- demo output" >&2
    cat "$work/demo.out" >&2 || true
    echo "--- client log" >&2
    cat "$APPDATA"/ZYT/LumoraPro/logs/vela/* 2>/dev/null | tail -n 40 >&2 || true
    # What the client was doing, if it still runs: a stall shows as a thread's state and wait channel.
    if [ -n "${client:-}" ] && kill -0 "$client" 2>/dev/null; then
        echo "--- client $client threads" >&2
        ps -L -o tid,stat,etime,time,wchan:32,comm -p "$client" >&2 || true
    fi
    echo "--- log files" >&2
    ls -l "$APPDATA"/ZYT/LumoraPro/logs "$APPDATA"/ZYT/LumoraPro/logs/vela >&2 2>&1 || true
    exit 1
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The demo's lock of the port, left behind by the demo (it holds nothing then): removed at the end unless
# something else made it.
lock="/tmp/lumora-demo-$port.lock"
[ -e "$lock" ] && lock_was_there=yes || lock_was_there=""
cleanup() {
    if [ -n "$demo" ]; then
        kill "$demo" 2>/dev/null || true
        wait "$demo" 2>/dev/null || true
    fi
    rm -rf "$work"
    [ -n "${lock_was_there-yes}" ] || rm -f "$lock"
}
trap cleanup EXIT

# Starts the demo; sets client (its pid) and server (the pid of the capture server the client started).
start_demo() {
    # Emptied here, not by the background start's own redirection: that may come after the loop below has
    # read the last run's "LumoraPro started" line, and with it a client that has already ended.
    : >"$work/demo.out"
    LUMORA_DEMO_PORT=$port "$source_dir/scripts/start-demo" "$build_dir" >>"$work/demo.out" 2>&1 &
    demo=$!
    for _ in $(seq 300); do
        grep -q "LumoraPro started" "$work/demo.out" && break
        kill -0 "$demo" 2>/dev/null || fail "the demo ended early"
        sleep 0.1 # the poll's pace
    done
    client=$(sed -n 's/^LumoraPro started (pid \([0-9]*\)).*/\1/p' "$work/demo.out")
    [ -n "$client" ] || fail "the demo did not name the client"
    # The client starts the server through the build folder's start script, a second after its start.
    server=""
    for _ in $(seq 300); do
        server=$(pgrep -f "^$(cd "$build_dir" && pwd)/bin/LumoraProServer -p $port( |\$)" | head -n 1 || true)
        [ -n "$server" ] && [ -n "$(ss -Hltn "sport = :$port")$(ss -Htn "sport = :$port")" ] && break
        kill -0 "$client" 2>/dev/null || fail "the client ended early"
        sleep 0.1 # the poll's pace
    done
    [ -n "$server" ] || fail "the client started no capture server on port $port"
    # It serves this machine's window alone.
    local command
    command=$(tr '\0' ' ' <"/proc/$server/cmdline")
    [[ "$command" == *" -p $port --listen 127.0.0.1 " ]] || fail "the demo's server is '$command', not the loopback's"
}

# Every camera of the system streams: the client's log names each one's thumbnail start.
wait_streaming() {
    local streaming=0
    for _ in $(seq 300); do
        streaming=$(cat "$APPDATA"/ZYT/LumoraPro/logs/vela/* 2>/dev/null |
            sed -n 's/.*\[camera:\([0-9]*\)\] Thumbnail started.*/\1/p' | sort -u | wc -l)
        [ "$streaming" -ge 4 ] && return 0
        sleep 0.1 # the poll's pace
    done
    fail "$streaming of 4 cameras stream"
}

# Asks the window to close (it must ask first), then answers "No": window, demo and server end.
close_with_no() {
    local ww=$1 wh=$2
    "$tools/lumora-x-window" close "$client" || fail "cannot ask the window to close"
    # The close question is centred in the window over the dimmed window; "No" lies right of and just below
    # its middle (Debian's DejaVu fonts). It is clicked once the question shows, button and all.
    local question=(--probe "$((wx + ww / 2 + 152)),$((wy + wh / 2 + 24)),#353f47"
                    --probe "$((wx + ww / 2)),$((wy + wh / 2 + 35)),#061c2e"
                    --probe "$((wx + ww - 80)),$((wy + wh - 120)),#a0a9b2")
    local shown=""
    for _ in $(seq 300); do
        kill -0 "$client" 2>/dev/null || fail "the window closed without asking"
        if "$tools/lumora-x-screenshot" "$out/demo-close-question.png" "${question[@]}" 2>"$work/probe.err"; then
            shown=yes
            break
        fi
        sleep 0.1 # the poll's pace
    done
    [ -n "$shown" ] || fail "the window shows no close question: $(cat "$work/probe.err")"
    kill -0 "$server" 2>/dev/null || fail "the server ended while the window is open"
    "$tools/lumora-x-window" click "$client" "$((ww / 2 + 178))" "$((wh / 2 + 12))"
    for _ in $(seq 100); do
        kill -0 "$client" 2>/dev/null || break
        sleep 0.1 # the poll's pace
    done
    ! kill -0 "$client" 2>/dev/null || fail "the window stayed open after No"
    for _ in $(seq 100); do
        kill -0 "$demo" 2>/dev/null || break
        sleep 0.1 # the poll's pace
    done
    ! kill -0 "$demo" 2>/dev/null || fail "the demo goes on after the window closed"
    wait "$demo" || fail "the demo ended with status $?"
    demo=""
    for _ in $(seq 50); do
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1 # the poll's pace
    done
    ! kill -0 "$server" 2>/dev/null || fail "the server outlived the window"
    grep -q "Stopping the capture server left running" "$work/demo.out" &&
        fail "the client left its server to the demo to stop"
    return 0
}

# First run: a fresh HOME gets the demo system.
start_demo
grep -q "Wrote the demo system" "$work/demo.out" || fail "the demo wrote no system file"
python3 - "$system" "$port" <<'PY' || fail "the demo's system file is not the local server with four cameras"
import json, sys
system = json.load(open(sys.argv[1]))
server, = system["servers"]
assert server["ip"] == "127.0.0.1" and server["port"] == int(sys.argv[2]), server
assert [c["serialNumber"] for c in server["cameras"]] == [21000101, 21000102, 21000203, 21000204]
group, = system["displayGroups"]
assert group["name"] == "default" and len(group["serialNumbers"]) == 4, group
PY
console="$APPDATA/ZYT/LumoraPro/logs/console_$port.log"
for _ in $(seq 100); do
    [ "$(grep -c "Simulated camera" "$console" 2>/dev/null || true)" -ge 4 ] && break
    sleep 0.1 # the poll's pace
done
cameras=$(grep -c "Simulated camera" "$console" || true)
[ "$cameras" -eq 4 ] || fail "the server's console log names $cameras simulated cameras, not 4"
wait_streaming

# The window, once shown: its place on the screen, then the main view's colours.
geometry=""
for _ in $(seq 200); do
    geometry=$("$tools/lumora-x-window" geometry "$client" 2>/dev/null | head -n 1) && [ -n "$geometry" ] && break
    sleep 0.1 # the poll's pace
done
read -r wx wy ww wh <<<"$geometry" || fail "LumoraPro shows no window"
[ "$ww" -eq 1280 ] && [ "$wh" -eq 720 ] || fail "the window is $ww x $wh, not 1280 x 720"
# The header's background shows in the gap between the four settings buttons (40 wide each) and the logo; the
# Recording tab's parameter side bar shows its own background while no camera is selected.
probes=(--probe "$((wx + 1200)),$((wy + 600)),#182f45" --probe "$((wx + 164)),$((wy + 25)),#061c2e"
        --probe "$((wx + 640)),$((wy + 700)),#061c2e")
shown=""
for _ in $(seq 50); do
    if "$tools/lumora-x-screenshot" "$out/demo-screen.png" "${probes[@]}" 2>"$work/probe.err"; then
        shown=yes
        break
    fi
    sleep 0.2 # the poll's pace
done
[ -n "$shown" ] || fail "the screen does not show the main view: $(cat "$work/probe.err")"
first_server=$server

# A second demo on the same port is refused before it starts anything, and the first keeps its server, its
# window and its streaming cameras.
started_before=$(cat "$APPDATA"/ZYT/LumoraPro/logs/vela/* | grep -c "Thumbnail started" || true)
if LUMORA_DEMO_PORT=$port timeout 60 "$source_dir/scripts/start-demo" "$build_dir" >"$work/second.out" 2>&1; then
    fail "a second demo on port $port started: $(cat "$work/second.out")"
fi
grep -q "A LumoraPro demo already runs on port $port" "$work/second.out" ||
    fail "the second demo did not say why it stopped: $(cat "$work/second.out")"
! grep -q "LumoraPro started" "$work/second.out" || fail "the second demo started a client"
kill -0 "$server" 2>/dev/null || fail "the second demo ended the first one's server"
kill -0 "$client" 2>/dev/null || fail "the second demo ended the first one's window"
# Only windows of this test count (its own HOME): other tests may run the same build's client meanwhile.
clients=""
for pid in $(pgrep -f "^$(cd "$build_dir" && pwd)/bin/LumoraPro\$" || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "HOME=$HOME"; then
        clients+="$pid "
    fi
done
[ "$clients" = "$client " ] || fail "LumoraPro processes after the second demo: $clients (only $client expected)"
started_after=$(cat "$APPDATA"/ZYT/LumoraPro/logs/vela/* | grep -c "Thumbnail started" || true)
[ "$started_after" -eq "$started_before" ] || fail "the first demo's cameras restarted their streams"
close_with_no "$ww" "$wh"

# Second run: the operator has edited the file; the demo keeps it byte for byte.
python3 - "$system" <<'PY'
import json, sys
system = json.load(open(sys.argv[1]))
system["servers"][0]["serverAlias"] = "Operator's rig"
system["displayGroups"][0]["name"] = "Operator's group"
json.dump(system, open(sys.argv[1], "w"), indent=2)
PY
cp "$system" "$work/edited.json"
rm -f "$APPDATA"/ZYT/LumoraPro/logs/vela/*
start_demo
grep -q "Using the existing system configuration" "$work/demo.out" || fail "the demo did not keep the file"
[ "$server" != "$first_server" ] || fail "the second run found the first run's server"
wait_streaming
cmp -s "$system" "$work/edited.json" || fail "the operator's systemInfo.json was changed"
close_with_no "$ww" "$wh"
cmp -s "$system" "$work/edited.json" || fail "the operator's systemInfo.json was changed at close"
echo "demo: the client started its server on port $port with $cameras streaming cameras, window $ww x $wh" \
    "at $wx,$wy; stopped together; an operator's file kept"
