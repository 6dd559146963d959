#!/usr/bin/env bash
# Encoder throughput side by side: AvEncoder (encoder_throughput) and the ffmpeg program encoding the same raw
# frames with the same encoder, preset ("fast"), bit rate and no B-frames, in the same run. Both encode 4:2:0:
# left to itself ffmpeg would give Mono8 to the codec as grey (4:0:0), a stream with no chroma planes at all,
# which is not what the server writes. Each line's ratio is the encoder's frames/s over those of the ffmpeg run
# right after it; the CPU milliseconds a frame of both, and of the encoder those spent on its encoding thread
# (what no helper thread takes off its path), are less at the mercy of a loaded machine.
#
# RGB8 and BGR8 are also compared with ffmpeg converting to YUV with the encoder's own swscale flags
# (bilinear+accurate_rnd, "same flags"): the encoder keeps swscale's accurate rounding, which its faster
# default path for packed RGB skips.
#
# Usage: bench/encoder_throughput.sh [build folder] [frames]
#   formats and codecs: FORMATS="Mono8 BayerRG8 RGB8 BGR8" CODECS="h264 h265" (environment)
#   CPUS="2-5": pins the encoder and ffmpeg alike to those CPUs (taskset), for a loaded machine
#   RUNS=N: N turns, then the least and the median ratio of each program, format and codec
#   PROGRAMS="old/encoder_throughput new/encoder_throughput": alternates builds within each turn (the
#   order flips every turn), to compare them in one sitting
# Runs the CPU backend on the emulated device unless LUMORA_GPU_EMULATION is set otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
frames="${2:-120}"
width=1920
height=1080
fps=30
bitrate=8000
runs="${RUNS:-1}"
read -r -a programs <<<"${PROGRAMS:-$build/bin/encoder_throughput}"
for program in "${programs[@]}"; do
    if [ ! -x "$program" ]; then
        echo "build $program first (cmake --build $build --target encoder_throughput)" >&2
        exit 1
    fi
done
pin=()
if [ -n "${CPUS:-}" ]; then
    pin=(taskset -c "$CPUS")
fi
export LUMORA_GPU_EMULATION="${LUMORA_GPU_EMULATION-1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

declare -A ffmpegPixelFormat=([Mono8]=gray [BayerRG8]=bayer_rggb8 [RGB8]=rgb24 [BGR8]=bgr24)
declare -A ffmpegEncoder=([h264]=libx264 [h265]=libx265)
# The swscale flags of the encoder's packed RGB conversion (DirectYuvInput).
sameFlags="bilinear+accurate_rnd"
declare -A ratios=() threadMs=()

# ffmpeg's frames/s on the raw file and its CPU milliseconds a frame (user and system); its -benchmark rtime is
# the transcoding time without the program's start.
ffmpegRun() { # format codec raw [video filter]
    local extra=()
    if [ "$2" = h265 ]; then
        extra+=(-x265-params log-level=error)
    fi
    if [ -n "${4:-}" ]; then
        extra+=(-vf "$4")
    fi
    "${pin[@]}" ffmpeg -hide_banner -nostdin -benchmark -f rawvideo -pix_fmt "${ffmpegPixelFormat[$1]}" \
        -s "${width}x${height}" -r "$fps" -i "$3" -c:v "${ffmpegEncoder[$2]}" -pix_fmt yuv420p -preset fast \
        -b:v "${bitrate}k" -bf 0 "${extra[@]}" -f null - 2>&1 |
        sed -n 's/.*utime=\([0-9.]*\)s stime=\([0-9.]*\)s rtime=\([0-9.]*\)s.*/\1 \2 \3/p' | tail -1 |
        awk -v n="$frames" '{ printf "%.2f %.1f", n / $3, ($1 + $2) * 1000 / n }'
}

echo "$frames frames of ${width}x${height} at $fps frames/s, $bitrate kbit/s, preset fast, $(nproc) cores," \
    "CPUs ${CPUS:-all}, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for format in ${FORMATS:-Mono8 BayerRG8 RGB8 BGR8}; do
    for codec in ${CODECS:-h264 h265}; do
        raw="$work/$format.raw"
        "${programs[0]}" --format "$format" --codec "$codec" --width "$width" --height "$height" --frames "$frames" \
            --raw "$raw" >/dev/null
        for ((turn = 0; turn < runs; ++turn)); do
            order=("${programs[@]}")
            if ((turn % 2 == 1)); then
                order=()
                for ((i = ${#programs[@]} - 1; i >= 0; --i)); do order+=("${programs[i]}"); done
            fi
            for program in "${order[@]}"; do
                line="$("${pin[@]}" "$program" --format "$format" --codec "$codec" --width "$width" \
                    --height "$height" --fps "$fps" --bitrate-kbps "$bitrate" --frames "$frames")"
                ours="$(sed -n 's/.* = \([0-9.]*\) frames\/s.*/\1/p' <<<"$line" | head -1)"
                cpu="$(sed -n 's/.*CPU a frame \([0-9.]*\) ms, \([0-9.]*\) ms of it.*/\1 ms (\2 ms on its thread)/p' <<<"$line")"
                read -r theirs theirCpu <<<"$(ffmpegRun "$format" "$codec" "$raw")"
                ratio="$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')"
                ratios["$program $format $codec default"]+="$ratio "
                threadMs["$program $format $codec"]+="$(sed 's/.*(\([0-9.]*\) ms on.*/\1/' <<<"$cpu") "
                figures="$program: $ours frames/s, CPU a frame ${cpu:-?}; ffmpeg $theirs frames/s, $theirCpu ms; ratio $ratio"
                if [ "$format" = RGB8 ] || [ "$format" = BGR8 ]; then
                    read -r same sameCpu <<<"$(ffmpegRun "$format" "$codec" "$raw" "scale=flags=$sameFlags")"
                    sameRatio="$(awk -v a="$ours" -v b="$same" 'BEGIN { printf "%.3f", a / b }')"
                    ratios["$program $format $codec same-flags"]+="$sameRatio "
                    figures+="; ffmpeg with $sameFlags $same frames/s, $sameCpu ms; ratio $sameRatio"
                fi
                echo "$format $codec turn $((turn + 1)) $figures"
            done
        done
        rm -f "$raw"
    done
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
# The least and the median of a list of figures.
spread() { # label figures
    tr ' ' '\n' <<<"$2" | sed '/^$/d' | sort -g |
        awk -v k="$1" '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
            printf "%s: least %.3f, median %.3f over %d turns\n", k, v[1], m, NR }'
}
for key in "${!ratios[@]}"; do
    spread "ratio to ffmpeg ($key)" "${ratios[$key]}"
done | sort
for key in "${!threadMs[@]}"; do
    spread "encoding thread's CPU ms a frame ($key)" "${threadMs[$key]}"
done | sort
