#!/usr/bin/env bash
# The README's way to record a take in the demo, as an operator clicks it: scripts/start-demo on an X server
# of its own (with-xvfb), a fresh HOME holding one project file, a free port. In the Recording tab: select a
# camera, choose the project, press Start, wait until every camera has saved frames, press Stop; each click
# once, after the window shows what it needs.
# Every camera's take lies in the demo folder (frame files, meta.json, timestamps.txt) and the project file
# lists it.
#   DemoTakeTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
tools="$build_dir/bin"
out="${LUMORA_TEST_OUTPUT_DIR:-$(mktemp -d)}"
mkdir -p "$out"
work=$(mktemp -d -t lumora-demo-take-XXXXXX)
export HOME="$work/home" APPDATA="$work/appdata"
# Qt's runtime folder too: unset, it is made in /tmp; set by a desktop session, it is the user's own.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME/.LumoraPro/recordDatabase" "$APPDATA"
unset QT_QPA_PLATFORM LUMORAPRO_MANUAL_START
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumora-no-bus
# A project to choose with the mouse; typing a new one's name is beyond the window tool.
echo '{"projectName": "Demo"}' >"$HOME/.LumoraPro/recordDatabase/Demo.json"
# The demo folder lies on the machine's own disk, which every other test and build shares; the client refuses
# a take on a disk more used than its error level (90 % by default), so only a really full one may stop this
# small take.
echo '{"serverSettings": {"diskPercent": {"warning": 0.99, "error": 0.999}}}' >"$HOME/.LumoraPro/appSettings.json"
demo=""

fail() {
    echo "FAIL: $*" >&2
    "$tools/lumora-x-screenshot" "$out/demo-take-failure.png" || true
    echo "--- demo output" >&2
    tail -n 60 "$work/demo.out" >&2 || true
    exit 1
}
cleanup() {
    if [ -n "$demo" ]; then
        kill "$demo" 2>/dev/null || true
        wait "$demo" 2>/dev/null || true
    fi
    rm -rf "$work"
    [ -n "${lock_was_there-yes}" ] || rm -f "$lock"
}
trap cleanup EXIT

# Waits up to `tenths` tenths of a second for a line of the demo's output that matches `pattern`.
wait_for() {
    local pattern=$1 tenths=$2
    for _ in $(seq "$tenths"); do
        grep -q -- "$pattern" "$work/demo.out" && return 0
        kill -0 "$demo" 2>/dev/null || fail "the demo ended early"
        sleep 0.1 # the poll's pace
    done
    fail "no line '$pattern' in the demo's output"
}

# Waits up to `tenths` tenths of a second until the screen shows `what`: every pixel probe (window
# coordinates X,Y,#RRGGBB) matches.
wait_shown() {
    local what=$1 tenths=$2
    shift 2
    local probes=()
    for probe in "$@"; do
        IFS=, read -r x y colour <<<"$probe"
        probes+=(--probe "$((wx + x)),$((wy + y)),$colour")
    done
    for _ in $(seq "$tenths"); do
        "$tools/lumora-x-screenshot" "$work/probe.png" "${probes[@]}" 2>"$work/probe.err" && return 0
        kill -0 "$demo" 2>/dev/null || fail "the demo ended early"
        sleep 0.1 # the poll's pace
    done
    cp "$work/probe.png" "$out/demo-take-not-shown.png" || true
    fail "the window does not show $what: $(cat "$work/probe.err")"
}

# Waits up to `tenths` tenths of a second until every camera's take has a whole frame file in the demo folder:
# "frame" and its number, not the journal ("frames.journal", there from the start, before any frame) nor a
# frame still being written (".part").
wait_frames() {
    local tenths=$1 serial missing
    for _ in $(seq "$tenths"); do
        missing=0
        for serial in 21000101 21000102 21000203 21000204; do
            [ -n "$(find "$HOME/.LumoraPro/DemoRecordings/$serial" -name 'frame[0-9]*' ! -name '*.part' -print -quit 2>/dev/null)" ] ||
                missing=1
        done
        [ "$missing" -eq 0 ] && return 0
        kill -0 "$demo" 2>/dev/null || fail "the demo ended early"
        sleep 0.1 # the poll's pace
    done
    fail "not every camera has a frame in the demo folder"
}

# A click at X,Y of the window, once, after the caller has seen the state it needs. The window tool stamps
# its events with no time, so two clicks within a few pixels of each other would read as a double click,
# which a button does not take; the clicks below keep apart.
click() {
    "$tools/lumora-x-window" click "$client" "$1" "$2" || fail "cannot click at $1,$2"
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The demo's lock of the port, left behind by the demo (it holds nothing then): removed at the end unless
# something else made it.
lock="/tmp/lumora-demo-$port.lock"
[ -e "$lock" ] && lock_was_there=yes || lock_was_there=""
LUMORA_DEMO_PORT=$port "$source_dir/scripts/start-demo" "$build_dir" >"$work/demo.out" 2>&1 &
demo=$!
wait_for "LumoraPro started" 300
client=$(sed -n 's/^LumoraPro started (pid \([0-9]*\)).*/\1/p' "$work/demo.out")
for serial in 21000101 21000102 21000203 21000204; do
    wait_for "\[camera:$serial\] Thumbnail started" 600
done
geometry=$("$tools/lumora-x-window" geometry "$client" | head -n 1) || fail "LumoraPro shows no window"
read -r wx wy ww wh <<<"$geometry"
[ "$ww" -eq 1280 ] && [ "$wh" -eq 720 ] || fail "the window is $ww x $wh, not 1280 x 720"

# Places in a 1280 x 720 window: the first camera's thumbnail, the project combo box under the live view and
# its only entry over it; once a project is chosen the controls grow upward, and Start stays at the right of
# the panel's foot. Each click waits for what the one before showed: the panel without a camera and Start
# still refused, the first camera's parameters and its accent frame, the open project list, then the grown
# controls with Start allowed.
wait_shown "the recording panel without a camera" 300 "1250,69,#182f45" "1000,363,#182f45" "850,617,#33475b"
click 500 240
wait_shown "the first camera selected" 300 "1250,69,#354755" "360,250,#ddea42"
click 518 544
wait_shown "the project list" 300 "560,533,#3f505e" "610,555,#3f505e"
click 455 538
wait_shown "the project chosen and Start allowed" 300 "640,585,#061c2e" "940,637,#3d4751"
click 895 627
wait_for "\[recordState:StartedRecording\]" 300
# Frames come from the cameras' common start, five seconds after the start; a take is stopped once every
# camera has saved some.
wait_frames 600
"$tools/lumora-x-screenshot" "$out/demo-take-recording.png" || true
click 872 627
wait_for "\[recordState:StoppingRecording\]" 300
wait_for "capture_take1 complete, status: success" 600
"$tools/lumora-x-screenshot" "$out/demo-take-after.png" || true

python3 - "$HOME/.LumoraPro" <<'PY' || fail "the take is not in the demo folder and the project file"
import json, os, sys
data = sys.argv[1]
project = json.load(open(os.path.join(data, "recordDatabase", "Demo.json")))
take, = project["recordTakes"]
entries = take["recordCapture"]["recordCameraData"]
assert sorted(e["cameraSerialNumber"] for e in entries) == ["21000101", "21000102", "21000203", "21000204"], entries
for entry in entries:
    path = entry["subDirectory"]
    assert entry["success"] and entry["numTotalFrames"] > 0, entry
    assert path.startswith(os.path.realpath(os.path.join(data, "DemoRecordings")) + "/"), path
    files = [name for _, _, names in os.walk(path) for name in names]
    assert "meta.json" in files and "timestamps.txt" in files, files
    frames = sum(1 for line in open(os.path.join(path, "timestamps.txt")) if line.startswith("frame"))
    assert frames == entry["numTotalFrames"], (frames, entry)
    assert len(files) > 2, files
PY
echo "PASS: a take of every camera in the demo folder"
