#!/usr/bin/env bash
# Side-by-side measurements of Tallowin and its peers on the same large volumes, in one run.
# Prints the median wall time of each command over several runs (ours and its peer in turn), the
# ratio to the peer, and the peak memory (maximum resident set). The volumes are made once and cached outside the
# repository (bench/make-bench-volumes.sh); the page cache is warm for every command.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${BENCH_RUNS:-5}"
# BENCH_VOLUMES: which volumes to make and measure (words of make-bench-volumes.sh), all by default.
for volumes in ${BENCH_VOLUMES:-all}; do
  cache=$(bench/make-bench-volumes.sh "$volumes" | tail -1)
done
cli="$PWD/build/src/tallowin-cli"
[ -x "$cli" ] || { echo "build first: ./test.sh or cmake --build build" >&2; exit 1; }
export XDG_CONFIG_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d)

# run_timed COMMAND...: runs it once (after $before_each, outside the timed part, when set) and
# prints "seconds peak_kib".
run_timed() {
  local stats
  stats=$(mktemp)
  if [ -n "${before_each:-}" ]; then eval "$before_each"; fi
  /usr/bin/time -o "$stats" -f "%e %M" "$@" >/dev/null 2>&1 || true
  tail -1 "$stats"
  rm -f "$stats"
}

# summary NAME "seconds peak" ...: prints "NAME median_seconds peak_kib".
summary() {
  local name=$1; shift
  local median peak
  median=$(printf '%s\n' "$@" | awk '{print $1}' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  peak=$(printf '%s\n' "$@" | awk 'BEGIN {m = 0} $2 > m {m = $2} END {print m}')
  echo "$name $median $peak"
}

# measure NAME RUNS COMMAND...: prints "NAME median_seconds peak_kib".
measure() {
  local name=$1 n=$2; shift 2
  local results=()
  for _ in $(seq "$n"); do results+=("$(run_timed "$@")"); done
  summary "$name" "${results[@]}"
}

# measure_pair NAME-A NAME-B RUNS: runs the commands in the arrays cmd_a and cmd_b in turn, RUNS
# times each, so that whatever drifts on the machine during the run (page cache, memory the
# system hands out) falls on both alike; prints the two summaries, one per line.
measure_pair() {
  local a=() b=()
  for _ in $(seq "$3"); do
    a+=("$(run_timed "${cmd_a[@]}")")
    b+=("$(run_timed "${cmd_b[@]}")")
  done
  summary "$1" "${a[@]}"
  summary "$2" "${b[@]}"
}

row() {  # row LABEL "name median peak" "peer-name median peak"
  local a=($2) b=($3)
  awk -v l="$1" -v an="${a[0]}" -v at="${a[1]}" -v am="${a[2]}" -v bn="${b[0]}" -v bt="${b[1]}" -v bm="${b[2]}" \
    'BEGIN { printf "| %-28s | %-14s %8.3f s %8.1f MiB | %-14s %8.3f s %8.1f MiB | %6.2f x |\n", l, an, at, am/1024, bn, bt, bm/1024, (at > 0 ? bt/at : 0) }'
}

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(uname -sr)"
echo "| measurement                  | tallowin                              | peer                                  | peer/ours |"
echo "|------------------------------|---------------------------------------|---------------------------------------|-----------|"

ntfs="$cache/ntfs-200k.img"
if [ -f "$ntfs" ]; then
  cat "$ntfs" >/dev/null
  cmd_a=("$cli" --no-auto-drives scan "$ntfs") cmd_b=(ntfsundelete -f "$ntfs")
  pair=$(measure_pair tallowin ntfsundelete "$runs")
  ours=$(head -1 <<<"$pair")
  row "NTFS quick scan, 200k files" "$ours" "$(tail -1 <<<"$pair")"
  fls_row=$(measure fls 1 fls -r -d -p "$ntfs")
  row "NTFS quick scan, 200k files" "$ours" "$fls_row"
  # The JSON array is written from the results one object at a time.
  cmd_a=("$cli" --no-auto-drives scan --json "$ntfs") cmd_b=(ntfsundelete -f "$ntfs")
  pair=$(measure_pair tallowin ntfsundelete "$runs")
  json=$(head -1 <<<"$pair")
  row "NTFS scan --json, 200k files" "$json" "$(tail -1 <<<"$pair")"
  row "NTFS scan --json, 200k files" "$json" "$fls_row"
  cmd_a=("$cli" --no-auto-drives scan --json "$ntfs") cmd_b=("$cli" --no-auto-drives scan "$ntfs")
  pair=$(measure_pair json plain "$runs")
  row "NTFS --json vs plain scan" "$(head -1 <<<"$pair")" "$(tail -1 <<<"$pair")"
  finds=$("$cli" --no-auto-drives scan "$ntfs" | wc -l)
  awk -v f="$finds" -v m="$(awk '{print $3}' <<<"$ours")" \
    'BEGIN { printf "| NTFS 200k: %d finds, peak %.1f MiB; bar 64 MiB + 300 B per find = %.1f MiB | | | |\n", f, m/1024, 64 + f*300/1048576 }'
fi

# A synthetic MFT of 5,000,000 records (half of them deleted files in 50,000 folders): every
# deleted record is listed, in memory that grows with the finds, not with the MFT.
synthetic="$cache/ntfs-5m-mft.img"
if [ -f "$synthetic" ]; then
  cat "$synthetic" >/dev/null
  cmd_a=("$cli" --no-auto-drives scan "$synthetic") cmd_b=(ntfsundelete -f "$synthetic")
  pair=$(measure_pair tallowin ntfsundelete "$(( runs < 3 ? runs : 3 ))")
  ours=$(head -1 <<<"$pair")
  row "NTFS quick scan, 5M-record MFT" "$ours" "$(tail -1 <<<"$pair")"
  finds=$("$cli" --no-auto-drives scan "$synthetic" | wc -l)
  theirs=$(ntfsundelete -f "$synthetic" 2>/dev/null | awk '/potentially recoverable/ {print $NF}')
  awk -v f="$finds" -v t="$theirs" -v m="$(awk '{print $3}' <<<"$ours")" \
    'BEGIN { printf "| NTFS 5M MFT: %d finds (ntfsundelete %d), peak %.1f MiB; bar 64 MiB + 300 B per find = %.1f MiB | | | |\n", f, t, m/1024, 64 + f*300/1048576 }'
fi

fat="$cache/fat32-100k.img"
if [ -f "$fat" ]; then
  cat "$fat" >/dev/null
  ours=$(measure tallowin "$runs" "$cli" --no-auto-drives scan "$fat")
  row "FAT32 quick scan, 100k files" "$ours" "$(measure fls 1 fls -r -d -p "$fat")"
  if "$cli" scan --help 2>/dev/null | grep -q -- --deep; then
    cmd_a=("$cli" --no-auto-drives scan --deep "$fat") cmd_b=(dd if="$fat" of=/dev/null bs=1M)
    pair=$(measure_pair tallowin dd "$runs")
    row "FAT32 deep scan vs read" "$(head -1 <<<"$pair")" "$(tail -1 <<<"$pair")"
    # The image is sparse (made by truncate and mkfs.fat): the deep scan passes over its holes.
    # A copy with every byte written out, as dd makes one of a disk, has none: there every
    # cluster that is not a live file's is read.
    dense="$cache/fat32-100k-dense.img"
    [ -f "$dense" ] || cp --sparse=never "$fat" "$dense"
    cat "$dense" >/dev/null
    cmd_a=("$cli" --no-auto-drives scan --deep "$dense") cmd_b=(dd if="$dense" of=/dev/null bs=1M)
    pair=$(measure_pair tallowin dd "$runs")
    row "FAT32 deep scan vs read, no holes" "$(head -1 <<<"$pair")" "$(tail -1 <<<"$pair")"
  fi
fi

# Many finds of one name: 40,000 deleted REPORT.DOC in one folder and 20,000 index.js of a deleted
# node_modules tree. Each needs a key of its own in the results and a file name of its own in the
# save folder; the recovery must write every find.
same="$cache/fat32-samename.img"
if [ -f "$same" ]; then
  cat "$same" >/dev/null
  cmd_a=("$cli" --no-auto-drives scan "$same") cmd_b=(fls -r -d -p "$same")
  pair=$(measure_pair tallowin fls 1)
  row "FAT32 60k finds of 2 names" "$(head -1 <<<"$pair")" "$(tail -1 <<<"$pair")"
  finds=$("$cli" --no-auto-drives scan "$same" | wc -l)
  target="$cache/samename-target"
  rm -rf "$target"
  ours=$(measure tallowin 1 "$cli" --no-auto-drives recover --to "$target" "$same")
  written=$(find "$target" -type f ! -name 'tallowin-report-*' | wc -l)
  echo "| recover the same, $finds finds | $(awk '{printf "%.3f s %.1f MiB", $2, $3/1024}' <<<"$ours") | $written files written | |"
  [ "$written" -eq "$finds" ] || echo "WARNING: $finds finds, but $written files were written"
  rm -rf "$target"
fi

# Deep nesting: 4,000 folders each inside the last (short names), and 3,000 with names of 128
# characters; a deleted file every hundred levels. A scan's cost grows with the total length of
# the folder paths it lists, not with the square of the depth. fls stops descending long before
# the bottom, so its time is for a small part of the tree: the finds of both are counted.
for depth in "fat32-depth4000:4,000 levels" "fat32-depth3000x128:3,000 x 128 characters"; do
  img="$cache/${depth%%:*}.img"
  label="${depth#*:}"
  [ -f "$img" ] || continue
  cat "$img" >/dev/null
  cmd_a=("$cli" --no-auto-drives scan "$img") cmd_b=(fls -r -d -p "$img")
  pair=$(measure_pair tallowin fls "$runs")
  row "FAT32 quick scan, $label" "$(head -1 <<<"$pair")" "$(tail -1 <<<"$pair")"
  cmd_a=("$cli" --no-auto-drives scan --deep "$img") cmd_b=(dd if="$img" of=/dev/null bs=1M)
  pair=$(measure_pair tallowin dd "$runs")
  row "FAT32 deep scan, $label" "$(head -1 <<<"$pair")" "$(tail -1 <<<"$pair")"
  echo "| finds, $label | quick $("$cli" --no-auto-drives scan "$img" | wc -l), deep $("$cli" --no-auto-drives scan --deep "$img" | wc -l) | fls $(fls -r -d -p "$img" | wc -l) | |"
done

# Restores: the 1 GiB of deleted files on each restore volume is copied out, against a copy of
# the same bytes by cp (from plain files kept when the volumes were made) and by icat of each
# deleted file's inode. All targets are one folder beside the volumes (one file system); it is emptied
# and synced before every run, outside the timed part, since a recovery never replaces a file.
files="$cache/ntfs-restore.files"
target="$cache/restore-target"
hashes() { (cd "$1" && find . -type f ! -name 'tallowin-report-*' -exec sha256sum {} + | awk '{print $1}' | sort); }
check_same() {  # check_same LABEL REFERENCE-HASHES: the target must hold the same bytes
  local got
  got=$(hashes "$target")
  [ "$got" = "$2" ] ||
    echo "WARNING: $1: the restored files differ from the originals ($(wc -l <<<"$got") files, $(wc -l <<<"$2") expected)"
}
if [ -d "$files" ]; then
  trap 'rm -rf "$target"' EXIT
  before_each='rm -rf "$target"; mkdir "$target"; sync'
  find "$files/" -type f -exec cat {} + >/dev/null
  reference=$(hashes "$files")
  for kind in ntfs fat32; do
    img="$cache/$kind-restore.img"
    [ -f "$img" ] || continue
    cat "$img" >/dev/null
    label="restore 1 GiB, $([ $kind = ntfs ] && echo NTFS || echo FAT32)"
    # The report's hashes are the work of hashing cp's copies: the peer hashes them with
    # OpenSSL (the processor's SHA instructions, as ours), the fastest hash at hand here.
    cmd_a=(bash -c 'cp -r "$0/." "$1" && find "$1" -type f -exec openssl dgst -sha256 {} + >/dev/null' "$files" "$target")
    cmd_b=("$cli" --no-auto-drives recover --to "$target" "$img")
    pair=$(measure_pair cp+openssl tallowin "$runs")
    ours=$(tail -1 <<<"$pair")
    check_same "tallowin $kind" "$reference"  # the last run of the pair was the restore
    row "$label, hashed" "$ours" "$(head -1 <<<"$pair")"
    cmd_a=(cp -r "$files/." "$target") cmd_b=("$cli" --no-auto-drives recover --no-hashes --to "$target" "$img")
    pair=$(measure_pair cp tallowin "$runs")
    check_same "tallowin --no-hashes $kind" "$reference"
    row "$label, --no-hashes" "$(tail -1 <<<"$pair")" "$(head -1 <<<"$pair")"
    # icat of each deleted file (fls lists them with their inode), one output file each.
    list=$(mktemp)
    fls -r -d -p -F "$img" | awk -F'\t' '$1 ~ /\* / && $2 !~ /^\$OrphanFiles/ {
      split($1, f, " "); sub(":", "", f[3]); n = split($2, p, "/"); print f[3] "\t" p[n] }' >"$list"
    icat_row=$(measure icat "$runs" bash -c \
      'while IFS=$'"'"'\t'"'"' read -r inode name; do icat "$0" "$inode" >"$1/$name"; done <"$2"' \
      "$img" "$target" "$list")
    check_same "icat $kind" "$reference"
    row "$label" "$ours" "$icat_row"
    rm -f "$list"
  done
  unset before_each
fi
