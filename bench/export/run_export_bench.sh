#!/bin/bash
# Export benchmark: renders a project of a generator and the three effects to WAV, Ogg Vorbis and
# MP3, then encodes the rendered WAV with oggenc and lame at the same settings and compares.
#   bench/export/run_export_bench.sh [seconds (default 3600)] [build folder (default build/)]
# The Ogg and MP3 figures include rendering the chain; "chain+wav" shows that share.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-3600}
build=${2:-$root/build}
bench="$build/bench/export_bench"
[ -x "$bench" ] || { echo "no $bench: build the export_bench target first" >&2; exit 1; }
for tool in oggenc lame; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d /tmp/sonorel-export-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Wall time of a command in seconds.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

render() {  # format file
  "$bench" "$1" "$seconds" "$2" 2>/dev/null | grep '^format=' || { echo "render to $1 failed" >&2; exit 1; }
}

wav_line=$(render wav "$work/project.wav")
ogg_line=$(render ogg "$work/project.ogg")
mp3_line=$(render mp3 "$work/project.mp3")
seconds_of() { sed -n 's/.*render_seconds=\([0-9.]*\).*/\1/p' <<<"$1"; }
t_wav=$(seconds_of "$wav_line")
t_ogg=$(seconds_of "$ogg_line")
t_mp3=$(seconds_of "$mp3_line")
# Same settings: Vorbis quality 1.0 (oggenc -q 10), LAME VBR quality 0 in joint stereo.
t_oggenc=$(timed oggenc -Q -q 10 -o "$work/reference.ogg" "$work/project.wav")
t_lame=$(timed lame --quiet -V 0 -m j "$work/project.wav" "$work/reference.mp3")

echo "$wav_line"
echo "$ogg_line"
echo "$mp3_line"
printf 'chain+wav: %.2f s for %d s of audio (%.0f times real time)\n' "$t_wav" "$seconds" "$(echo "$seconds / $t_wav" | bc -l)"
printf 'ogg: export %.2f s, oggenc %.2f s, ratio %.2f (aim <= 1.2)\n' "$t_ogg" "$t_oggenc" "$(echo "$t_ogg / $t_oggenc" | bc -l)"
printf 'mp3: export %.2f s, lame %.2f s, ratio %.2f (aim <= 1.2)\n' "$t_mp3" "$t_lame" "$(echo "$t_mp3 / $t_lame" | bc -l)"
printf 'sizes: export ogg %d, oggenc %d, export mp3 %d, lame %d bytes\n' "$(stat -c %s "$work/project.ogg")" \
  "$(stat -c %s "$work/reference.ogg")" "$(stat -c %s "$work/project.mp3")" "$(stat -c %s "$work/reference.mp3")"
