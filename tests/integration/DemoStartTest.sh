#!/usr/bin/env bash
# scripts/start-demo's guards, with a stand-in for the LumoraPro window (the window itself is
# client_demo_test's): a second demo on the same port, with a HOME of its own, started while the first one's
# window has not started its server yet (no process check can see the first demo then), is refused with the
# usual message and starts nothing. The first one's server, started by the stand-in through the real start
# script as the client starts it, listens on the loopback only. Once the first demo has closed, the port is
# free for the next one although the lock file stays; and the first one's exit says nothing of a server that
# ended while it looked for its own. The server alone (scripts/start-server) holds the port the same way, and a
# second one leaves the first one's log file alone. A FIFO or a dangling link in place of the lock file is
# refused at once.
#   DemoStartTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d -t lumora-demo-start-XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
lock="/tmp/lumora-demo-$port.lock"
[ -e "$lock" ] && lock_was_there=yes || lock_was_there=""
demos=()

fail() {
    echo "FAIL: $*" >&2
    for out in "$work"/*.out; do
        echo "--- $out" >&2
        cat "$out" >&2
    done
    exit 1
}
cleanup() {
    local pid
    for pid in "${demos[@]}" $(cat "$work"/home-*/server.pid 2>/dev/null); do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${demos[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    [ -n "$lock_was_there" ] || rm -f "$lock"
    rm -rf "$work"
}
trap cleanup EXIT

# The build folder as start-demo expects it: the start scripts at the top, the server and the window in bin/.
install="$work/install"
mkdir -p "$install/bin"
cp "$source_dir/server/app/start/startLocalCapture.sh" "$source_dir/server/app/start/startCapture.sh" "$install/"
ln -s "$build_dir/bin/LumoraProServer" "$install/bin/LumoraProServer"
ln -s "$build_dir/modules" "$install/modules"
# The window's stand-in: notes its pid; on "serve" starts the local server as the client does for 127.0.0.1
# (the start script with the port, in the client's environment); on "close" ends that server and itself.
cat >"$install/bin/LumoraPro" <<'STUB'
#!/usr/bin/env bash
set -eu
echo "$$" >"$HOME/client.pid"
for _ in $(seq 600); do
    if [ -e "$HOME/serve" ] && [ ! -e "$HOME/server.pid" ]; then
        "$LUMORA_PRO_DIR/startLocalCapture.sh" "$LUMORA_DEMO_PORT" >"$HOME/server.pid.new"
        mv "$HOME/server.pid.new" "$HOME/server.pid"
    fi
    if [ -e "$HOME/close" ]; then
        if [ -e "$HOME/server.pid" ]; then
            server=$(cat "$HOME/server.pid")
            kill -9 "$server"
            # Gone, or a zombie until whoever adopted it reaps it: either way its files, the lock among them,
            # are closed.
            for _ in $(seq 100); do
                state=$(sed -n 's/^State:\s*\(.\).*/\1/p' "/proc/$server/status" 2>/dev/null || true)
                [ -n "$state" ] && [ "$state" != Z ] || break
                sleep 0.05 # the poll's pace
            done
        fi
        exit 0
    fi
    sleep 0.1 # the poll's pace
done
exit 1
STUB
chmod +x "$install/bin/LumoraPro"

# pgrep as the system's, except that when the demo looks for its own servers at its exit, it also names a
# process that has ended: what it sees of a server that ends while the demo reads its environment.
mkdir "$work/fakebin"
cat >"$work/fakebin/pgrep" <<STUB
#!/bin/sh
$(command -v pgrep) "\$@"
status=\$?
if [ "\$1" = "-f" ]; then
    cat /proc/sys/kernel/pid_max
    exit 0
fi
exit \$status
STUB
chmod +x "$work/fakebin/pgrep"

# No window is shown, but the demo wants a desktop to show it on.
unset DISPLAY QT_QPA_PLATFORM LUMORA_LISTEN_ADDRESS LUMORAPRO_MANUAL_START
export WAYLAND_DISPLAY=lumora-test-no-display LUMORA_DEMO_PORT=$port

# Starts a demo in the background with HOME (and APPDATA) of its own: start_demo NAME [PATH]
start_demo() {
    local home="$work/home-$1"
    mkdir -p "$home"
    HOME="$home" APPDATA="$home/appdata" PATH="${2:-$PATH}" "$source_dir/scripts/start-demo" "$install" \
        >"$work/$1.out" 2>&1 &
    demos+=($!)
}
# Waits until the file exists while the demo whose pid is given runs.
wait_file() {
    for _ in $(seq 300); do
        [ -e "$1" ] && return 0
        kill -0 "$2" 2>/dev/null || fail "the demo ended before $1 appeared"
        sleep 0.1 # the poll's pace
    done
    fail "no $1"
}
# Waits up to 30 s until process PID ends, running the command after WHY at every turn; fails with WHY when it
# goes on. Its exit status is left in $ended: wait_end PID WHY COMMAND...
wait_end() {
    local pid=$1 why=$2
    shift 2
    for _ in $(seq 300); do
        "$@"
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1 # the poll's pace
    done
    ! kill -0 "$pid" 2>/dev/null || fail "$why"
    ended=0
    wait "$pid" || ended=$?
}
# Waits until the demo ends; fails unless it ended with status 0.
wait_demo() {
    wait_end "$1" "demo $1 goes on after its window closed" true
    [ "$ended" -eq 0 ] || fail "demo $1 ended with status $ended"
}
# Fails when a window was started in HOME: no_window HOME WHAT
no_window() {
    [ ! -e "$1/client.pid" ] || fail "$2 started a window"
}
# A refused demo: wait_refused PID HOME WHAT. It ends unsuccessfully within 30 s and starts no window in HOME.
wait_refused() {
    wait_end "$1" "$3 neither ended nor started a window" no_window "$2" "$3"
    [ "$ended" -ne 0 ] || fail "$3 started"
    no_window "$2" "$3"
}
# The local addresses of the sockets listening on the port, from /proc/net/tcp.
listening_on() {
    python3 - "$port" <<'PY'
import socket, struct, sys
port = int(sys.argv[1])
for line in open("/proc/net/tcp").readlines()[1:]:
    local, state = line.split()[1], line.split()[3]
    address, local_port = local.split(":")
    if state == "0A" and int(local_port, 16) == port:
        print(socket.inet_ntoa(struct.pack("=I", int(address, 16))))
PY
}

# The first demo's window is up; its server is not started yet.
start_demo first "$work/fakebin:$PATH"
first=${demos[0]}
wait_file "$work/home-first/client.pid" "$first"

# A second demo on the port, with another HOME, is refused and starts no window.
start_demo second
second=${demos[1]}
wait_refused "$second" "$work/home-second" "a second demo on port $port"
grep -q "A LumoraPro demo already runs on port $port" "$work/second.out" ||
    fail "the second demo did not say why it stopped"
kill -0 "$first" 2>/dev/null || fail "the second demo ended the first one"

# The first demo's server listens on the loopback alone.
touch "$work/home-first/serve"
addresses=""
for _ in $(seq 300); do
    addresses=$(listening_on)
    [ -n "$addresses" ] && break
    kill -0 "$first" 2>/dev/null || fail "the first demo ended"
    sleep 0.1 # the poll's pace
done
[ "$addresses" = "127.0.0.1" ] || fail "the demo's server listens on '${addresses//$'\n'/ }', not 127.0.0.1 alone"

# Closing the first demo: it ends quietly, although a server it looked at vanished meanwhile.
touch "$work/home-first/close"
wait_demo "$first"
if grep -q "environ\|No such" "$work/first.out"; then
    fail "the demo's exit reported a vanished process: $(grep "environ\|No such" "$work/first.out")"
fi

# The port is free again for the next demo, whatever HOME it has: the lock file left behind holds nothing.
[ -e "$lock" ] || fail "no lock file $lock"
start_demo third
wait_file "$work/home-third/client.pid" "${demos[2]}"
touch "$work/home-third/close"
wait_demo "${demos[2]}"

# The server alone (scripts/start-server, what scripts/run --serve runs) holds the port as a window demo does.
# A second one on the port, writing to the same log folder, is refused and leaves the first one's log file
# alone (a second server would move it to LumoraProServer.1.log as it starts); so is a window demo.
serve_home="$work/home-serve"
log_dir="$serve_home/appdata/ZYT/LumoraPro/logs/captureServer"
mkdir -p "$serve_home"
# Starts a server alone in the background with the shared HOME: start_server NAME
start_server() {
    HOME="$serve_home" APPDATA="$serve_home/appdata" "$source_dir/scripts/start-server" "$install" -p "$port" \
        >"$work/$1.out" 2>&1 &
    demos+=($!)
}
start_server serve-first
served=${demos[-1]}
for _ in $(seq 300); do
    grep -qs "Listening on 127.0.0.1:$port only" "$log_dir/LumoraProServer.log" && break
    kill -0 "$served" 2>/dev/null || fail "the server alone ended"
    sleep 0.1 # the poll's pace
done
grep -qs "Listening on 127.0.0.1:$port only" "$log_dir/LumoraProServer.log" ||
    fail "the server alone wrote no listening line to $log_dir/LumoraProServer.log"
grep -qF "log file: $log_dir/LumoraProServer.log" "$work/serve-first.out" ||
    fail "the server alone did not name its log file on the console"
! flock -n "$lock" true || fail "the server alone does not hold the lock $lock"
cp "$log_dir/LumoraProServer.log" "$work/first-server.log"
start_server serve-second
wait_refused "${demos[-1]}" "$serve_home" "a second server alone on port $port"
grep -q "A LumoraPro demo already runs on port $port" "$work/serve-second.out" ||
    fail "the second server alone did not say why it stopped"
kill -0 "$served" 2>/dev/null || fail "the second server alone ended the first one"
[ ! -e "$log_dir/LumoraProServer.1.log" ] || fail "the second server alone rotated the first one's log"
cmp -s "$log_dir/LumoraProServer.log" "$work/first-server.log" ||
    fail "the second server alone wrote to the first one's log"
start_demo window-beside-server
wait_refused "${demos[-1]}" "$work/home-window-beside-server" "a window demo beside the server alone"
kill "$served"
wait "$served" 2>/dev/null || true

if [ -z "$lock_was_there" ]; then
    # A FIFO in place of the lock file (another user may put one there) is refused at once, not opened: the
    # open would wait for a writer for ever.
    rm -f "$lock"
    mkfifo "$lock"
    start_demo fourth
    wait_refused "${demos[-1]}" "$work/home-fourth" "a demo whose lock is a FIFO"
    grep -q "The demo lock $lock of port $port is no regular file" "$work/fourth.out" ||
        fail "the demo whose lock is a FIFO did not say why it stopped"
    # A dangling link in its place is refused too, and nothing is made where it points.
    rm -f "$lock"
    ln -s "$work/lock-target" "$lock"
    start_server serve-linked
    wait_refused "${demos[-1]}" "$serve_home" "a server alone whose lock is a dangling link"
    grep -q "The demo lock $lock of port $port is no regular file" "$work/serve-linked.out" ||
        fail "the server alone whose lock is a dangling link did not say why it stopped"
    [ ! -e "$work/lock-target" ] || fail "the lock's dangling link made $work/lock-target"
    rm -f "$lock"
fi
echo "demo start: a second demo on port $port refused while the first's window had no server; its server on" \
    "127.0.0.1 alone; the port free again after the first closed; a second server alone refused, the first's" \
    "log untouched; a FIFO or a dangling link as its lock refused"
