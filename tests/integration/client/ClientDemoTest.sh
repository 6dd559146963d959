#!/usr/bin/env bash
# The README's demo command as an operator runs it, minus the build: scripts/start-demo on an X server of
# its own (with-xvfb) with a free port. The server must listen and name the simulated cameras in its log,
# the window must show the main view, a close from the window system must leave it open (the close
# question), and answering "No" must end the window and the server.
#   ClientDemoTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
tools="$build_dir/bin"
out="${LUMORA_TEST_OUTPUT_DIR:-$(mktemp -d)}"
mkdir -p "$out"
work=$(mktemp -d -t lumora-demo-test-XXXXXX)
export HOME="$work/home" APPDATA="$work/appdata" LUMORA_PRO_DIR="$work/lumora-pro"
mkdir -p "$HOME" "$APPDATA" "$LUMORA_PRO_DIR"
unset QT_QPA_PLATFORM

fail() {
    echo "FAIL: $*" >&2
    echo "--- demo output" >&2
    cat "$work/demo.out" >&2 || true
    exit 1
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
LUMORA_DEMO_PORT=$port "$source_dir/scripts/start-demo" "$build_dir" >"$work/demo.out" 2>&1 &
demo=$!
cleanup() {
    kill "$demo" 2>/dev/null || true
    wait "$demo" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 300); do
    grep -q "LumoraPro started" "$work/demo.out" && break
    kill -0 "$demo" 2>/dev/null || fail "the demo ended early"
    sleep 0.1
done
server=$(sed -n 's/.*listens on 127.0.0.1:[0-9]* (pid \([0-9]*\)).*/\1/p' "$work/demo.out")
client=$(sed -n 's/^LumoraPro started (pid \([0-9]*\)).*/\1/p' "$work/demo.out")
log=$(sed -n 's/.*; log: \(.*\)$/\1/p' "$work/demo.out")
[ -n "$server" ] && [ -n "$client" ] && [ -n "$log" ] || fail "the demo did not name the server, the client and the log"

[ -n "$(ss -Hltn "sport = :$port")" ] || fail "nothing listens on port $port"
cameras=$(grep -c "Simulated camera" "$log" || true)
[ "$cameras" -eq 4 ] || fail "the server's log names $cameras simulated cameras, not 4"

# The window, once shown: its place on the screen, then the main view's colours.
geometry=""
for _ in $(seq 200); do
    geometry=$("$tools/lumora-x-window" geometry "$client" 2>/dev/null | head -n 1) && [ -n "$geometry" ] && break
    sleep 0.1
done
read -r wx wy ww wh <<<"$geometry" || fail "LumoraPro shows no window"
[ "$ww" -eq 1280 ] && [ "$wh" -eq 720 ] || fail "the window is $ww x $wh, not 1280 x 720"
# The header's background shows in the gap between the four settings buttons (40 wide each) and the logo.
probes=(--probe "$((wx + 640)),$((wy + 380)),#182f45" --probe "$((wx + 164)),$((wy + 25)),#061c2e"
        --probe "$((wx + 640)),$((wy + 700)),#061c2e")
shown=""
for _ in $(seq 50); do
    if "$tools/lumora-x-screenshot" "$out/demo-screen.png" "${probes[@]}" 2>"$work/probe.err"; then
        shown=yes
        break
    fi
    sleep 0.2
done
[ -n "$shown" ] || fail "the screen does not show the main view: $(cat "$work/probe.err")"

# A close from the window system asks first: the window stays, and so does the server.
"$tools/lumora-x-window" close "$client" || fail "cannot ask the window to close"
sleep 1
kill -0 "$client" 2>/dev/null || fail "the window closed without asking"
kill -0 "$server" 2>/dev/null || fail "the server ended while the window is open"
"$tools/lumora-x-screenshot" "$out/demo-close-question.png" || true

# "No" closes the window; the demo then stops the server it started, by its pid. The close question is
# centred in the window; "No" lies right of and just below its middle (Debian's DejaVu fonts).
"$tools/lumora-x-window" click "$client" "$((ww / 2 + 178))" "$((wh / 2 + 12))"
for _ in $(seq 100); do
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
done
! kill -0 "$client" 2>/dev/null || fail "the window stayed open after No"
for _ in $(seq 100); do
    kill -0 "$demo" 2>/dev/null || break
    sleep 0.1
done
! kill -0 "$demo" 2>/dev/null || fail "the demo goes on after the window closed"
wait "$demo" || fail "the demo ended with status $?"
! kill -0 "$server" 2>/dev/null || fail "the server outlived the window"
echo "demo: server on port $port with $cameras cameras, window $ww x $wh at $wx,$wy; stopped together"
