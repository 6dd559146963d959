#!/usr/bin/env bash
# Encoder throughput side by side: AvEncoder (encoder_throughput) and the ffmpeg program encoding the same raw
# frames with the same encoder, preset ("fast"), bit rate and no B-frames, in the same run. Both encode 4:2:0:
# left to itself ffmpeg would give Mono8 to the codec as grey (4:0:0), a stream with no chroma planes at all,
# which is not what the server writes.
#
# Usage: bench/encoder_throughput.sh [build folder] [frames]
#   formats and codecs: FORMATS="Mono8 BayerRG8 RGB8 BGR8" CODECS="h264 h265" (environment)
# Runs the CPU backend on the emulated device unless LUMORA_GPU_EMULATION is set otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
frames="${2:-120}"
width=1920
height=1080
fps=30
bitrate=8000
program="$build/bin/encoder_throughput"
if [ ! -x "$program" ]; then
    echo "build $program first (cmake --build $build --target encoder_throughput)" >&2
    exit 1
fi
export LUMORA_GPU_EMULATION="${LUMORA_GPU_EMULATION-1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

declare -A ffmpegPixelFormat=([Mono8]=gray [BayerRG8]=bayer_rggb8 [RGB8]=rgb24 [BGR8]=bgr24)
declare -A ffmpegEncoder=([h264]=libx264 [h265]=libx265)

echo "$frames frames of ${width}x${height} at $fps frames/s, $bitrate kbit/s, preset fast, $(nproc) cores"
for format in ${FORMATS:-Mono8 BayerRG8 RGB8 BGR8}; do
    for codec in ${CODECS:-h264 h265}; do
        raw="$work/$format.raw"
        "$program" --format "$format" --codec "$codec" --width "$width" --height "$height" --fps "$fps" \
            --bitrate-kbps "$bitrate" --frames "$frames" --raw "$raw"
        encoder="${ffmpegEncoder[$codec]}"
        extra=()
        if [ "$codec" = h265 ]; then
            extra=(-x265-params log-level=error)
        fi
        # -benchmark's rtime is the transcoding time without the program's start.
        bench="$(ffmpeg -hide_banner -nostdin -benchmark -f rawvideo -pix_fmt "${ffmpegPixelFormat[$format]}" \
            -s "${width}x${height}" -r "$fps" -i "$raw" -c:v "$encoder" -pix_fmt yuv420p -preset fast -b:v "${bitrate}k" -bf 0 \
            "${extra[@]}" -f null - 2>&1 | sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' | tail -1)"
        awk -v e="$encoder" -v f="$format" -v n="$frames" -v t="$bench" \
            'BEGIN { printf "ffmpeg    %s %s: %d frames in %.2f s = %.1f frames/s\n", e, f, n, t, n / t }'
        rm -f "$raw"
    done
done
