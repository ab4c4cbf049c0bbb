#!/bin/sh
# One libFuzzer campaign: fuzz/campaign.sh <build dir> <target> <seconds> <max_len> [args...]
# Needs a build configured with clang and -DDELIVERY_FUZZ=ON. Runs in one process on one core,
# starts from the committed corpus plus what earlier campaigns of the target kept in the build
# dir, and leaves crashing inputs in <build dir>/fuzz-campaigns/<target>/artifacts/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 target=$2 seconds=$3 max_len=$4
shift 4
binary=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
[ -n "$binary" ] || { echo "no fuzz binary $target in $build" >&2; exit 2; }
work="$build/fuzz-campaigns/$target"
mkdir -p "$work/corpus" "$work/artifacts"
dict=""
[ -f "$root/fuzz/dictionaries/$target.dict" ] && dict="-dict=$root/fuzz/dictionaries/$target.dict"
export QT_QPA_PLATFORM=offscreen
exec "$binary" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" $dict "$@" \
    "$work/corpus" "$root/fuzz/corpus/$target"
