# What the measure_*.sh scripts share, sourced by each from the top of the
# tree: a scratch folder removed on exit ($work), the release tool ($tool),
# the optional CPU pinning ($PIN, a taskset CPU list such as 0-7, into the
# array $pin), and the median and ratio of timings.
# shellcheck shell=bash

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2034 # $tool and $pin are for the scripts that source this
tool=./build/release/tools/volprofile/volprofile
pin=()
if [[ -n ${PIN:-} ]]; then
  pin=(taskset -c "$PIN")
fi

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

# Prints $2 / $1 to two decimals: a timing's ratio to a base.
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", b / a}'; }

# Runs the command after $1 and $2 (pinned when $PIN is set) under GNU time
# with format $2, and appends what time wrote to the file $1.
time_into() {
  local times=$1 format=$2
  shift 2
  /usr/bin/time -f "$format" -o "$work/time" "${pin[@]}" "$@"
  cat "$work/time" >>"$times"
}
