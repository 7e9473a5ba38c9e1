# shellcheck shell=bash
# Shared helpers for make-test-volumes.sh and make-demo-volumes.sh.
#
# A generator fills a volume image step by step with the real tools (mtools for FAT, mkntfs and
# the ntfs-3g FUSE driver for NTFS).  Every step is also written to an event log; when the
# image is done, tools/manifest.py replays that log, finds each file again in the image and
# writes the manifest.  Content files are made by manifest.py from a short list, so every run
# writes the same bytes.
#
# Work files live in a fresh folder under /tmp; nothing but the finished .img.gz, manifest and
# fls listing is written into the repository.  A trap unmounts whatever is still mounted.

set -euo pipefail

LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck disable=SC2034  # used by the scripts that source this file
REPO_DIR=$(cd "$LIB_DIR/.." && pwd)
MANIFEST_PY="$LIB_DIR/manifest.py"

export LC_ALL=C.UTF-8 LANG=C.UTF-8 TZ=UTC MTOOLS_SKIP_CHECK=1
# mtools stamps files copied without -m, and folders, with this time.
FIXED_DATE='2026-11-20 10:00:00'
SOURCE_DATE_EPOCH=$(date -u -d "$FIXED_DATE" +%s)
export SOURCE_DATE_EPOCH

WORK=''
MNT=''
IMG=''
SRC=''
EVENTS=''
TIMES=''
NTFS_PID=''

log() { printf '%s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

vol_cleanup() {
    local rc=$?
    if [[ -n "$MNT" ]] && mountpoint -q "$MNT" 2>/dev/null; then
        umount "$MNT" 2>/dev/null || umount -l "$MNT" 2>/dev/null || true
    fi
    if [[ -n "$NTFS_PID" ]]; then
        wait "$NTFS_PID" 2>/dev/null || true
        NTFS_PID=''
    fi
    if [[ -n "$WORK" && -d "$WORK" ]]; then
        rm -rf -- "$WORK"
    fi
    return $rc
}

# vol_setup: one work folder per script run; call once, before anything else.
vol_setup() {
    WORK=$(mktemp -d /tmp/tallowin-volumes.XXXXXX)
    trap vol_cleanup EXIT
    trap 'exit 130' INT TERM
    MNT="$WORK/mnt"
    mkdir -p "$MNT"
    for tool in "$@"; do
        command -v "$tool" >/dev/null || die "$tool is not installed"
    done
}

need_root() {
    [[ $(id -u) -eq 0 ]] || die "the NTFS volumes need root (mkntfs and the ntfs-3g FUSE mount)"
    [[ -e /dev/fuse ]] || die "/dev/fuse is missing; ntfs-3g cannot mount"
}

# vol_begin NAME: a fresh image path, content folder and event log for one volume.
vol_begin() {
    local name=$1
    IMG="$WORK/$name.img"
    SRC="$WORK/$name.src"
    EVENTS="$WORK/$name.events"
    TIMES="$WORK/$name.times"
    rm -rf -- "$IMG" "$SRC" "$EVENTS" "$TIMES"
    mkdir -p "$SRC"
    : >"$EVENTS"
    : >"$TIMES"
}

# gen_content: read "id kind size [seed]" lines on stdin, make the files in $SRC.
gen_content() {
    local list="$WORK/content.list"
    cat >"$list"
    python3 "$MANIFEST_PY" content "$list" "$SRC"
}

ev() {
    local IFS=$'\t'
    printf '%s\n' "$*" >>"$EVENTS"
}

ev_forget() { ev forget "$1"; }
ev_format() { ev format; }

# ---------------------------------------------------------------------------------------------
# FAT through mtools.  Paths are volume paths such as "/Documents/2016/Report.doc".

# fat_new SIZE_KIB FAT_BITS SECTORS_PER_CLUSTER LABEL SERIAL
fat_new() {
    local kib=$1 bits=$2 spc=$3 label=$4 serial=$5
    rm -f -- "$IMG"
    # --invariant fixes what mkfs.fat would otherwise take from the clock.
    mkfs.fat --invariant -C -F "$bits" -s "$spc" -S 512 -i "$serial" -n "$label" "$IMG" "$kib" >/dev/null
}

# fat_format_again FAT_BITS SECTORS_PER_CLUSTER LABEL SERIAL: format over the existing image.
fat_format_again() {
    local bits=$1 spc=$2 label=$3 serial=$4
    mkfs.fat --invariant -F "$bits" -s "$spc" -S 512 -i "$serial" -n "$label" "$IMG" >/dev/null
    ev_format
}

# fat_mkdir PATH [untracked]
fat_mkdir() {
    mmd -i "$IMG" "::$1"
    ev mkdir "$1" - "${2:-}"
}

# fat_put ID PATH [DATE [MARKS]]: copy content ID to PATH; DATE (any `date -d` text) becomes its
# modification time, otherwise the fixed date applies.  MARKS are flags the manifest must come
# out with, or "untracked" for a file the manifest leaves out.
fat_put() {
    local id=$1 path=$2 when=${3:-} marks=${4:-}
    [[ -f "$SRC/$id" ]] || die "no content $id"
    if [[ -n "$when" ]]; then
        touch -d "$when" "$SRC/$id"
        mcopy -m -i "$IMG" "$SRC/$id" "::$path"
    else
        mcopy -i "$IMG" "$SRC/$id" "::$path"
    fi
    # mshowfat prints "::PATH <3-4> <9-12>", or words instead of ranges for an empty file
    local ref
    ref=$(mshowfat -i "$IMG" "::$path")
    ref=${ref#"::$path "}
    ref=${ref// /}
    [[ $ref == \<* ]] || ref=-
    ev put "$path" "$id" "$ref" "$marks"
}

fat_del() {
    mdel -i "$IMG" "::$1"
    ev del "$1"
}

fat_deltree() {
    mdeltree -i "$IMG" "::$1"
    ev rmtree "$1"
}

# ---------------------------------------------------------------------------------------------
# NTFS through mkntfs and ntfs-3g.

# ntfs_new SIZE_MIB [MKNTFS OPTIONS...]
ntfs_new() {
    local mib=$1
    shift
    rm -f -- "$IMG"
    truncate -s "${mib}M" "$IMG"
    mkntfs -F -f -q "$@" "$IMG" >/dev/null 2>&1 || die "mkntfs failed"
}

# ntfs_quick_format [MKNTFS OPTIONS...]: a quick format over the existing volume.
ntfs_quick_format() {
    mkntfs -Q -F -q "$@" "$IMG" >/dev/null 2>&1 || die "mkntfs failed"
    ev_format
}

ntfs_mount() {
    # no_detach keeps ntfs-3g in the foreground, so unmounting can wait for it to finish
    # writing the image.
    ntfs-3g -o no_detach,streams_interface=windows "$IMG" "$MNT" >"$WORK/ntfs-3g.log" 2>&1 &
    NTFS_PID=$!
    local _
    for _ in $(seq 100); do
        mountpoint -q "$MNT" && return 0
        kill -0 "$NTFS_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$WORK/ntfs-3g.log" >&2
    die "ntfs-3g did not mount $IMG"
}

ntfs_umount() {
    sync
    umount "$MNT"
    wait "$NTFS_PID" || true
    NTFS_PID=''
}

nt_ino() { stat -c %i "$MNT$1"; }

# nt_mkdir PATH [untracked]
nt_mkdir() {
    mkdir "$MNT$1"
    ev mkdir "$1" "$(nt_ino "$1")" "${2:-}"
}

# nt_put ID PATH [DATE [MARKS]]: DATE becomes the file's creation and write time.
nt_put() {
    local id=$1 path=$2 when=${3:-} marks=${4:-}
    [[ -f "$SRC/$id" ]] || die "no content $id"
    cp "$SRC/$id" "$MNT$path"
    [[ -n "$when" ]] && printf '%s\t%s\n' "$path" "$when" >>"$TIMES"
    ev put "$path" "$id" "$(nt_ino "$path")" "$marks"
}

# nt_stream ID PATH STREAM: write content ID as the named data stream PATH:STREAM.
nt_stream() {
    local id=$1 path=$2 stream=$3
    cp "$SRC/$id" "$MNT$path:$stream"
    ev stream "$path" "$stream" "$id"
}

nt_del() {
    rm -- "$MNT$1"
    ev del "$1"
}

nt_rmtree() {
    rm -rf -- "$MNT$1"
    ev rmtree "$1"
}

# nt_rename OLD NEW: the record keeps its number; only its name changes.
nt_rename() {
    local ino
    ino=$(nt_ino "$1")
    mv -- "$MNT$1" "$MNT$2"
    [[ $(nt_ino "$2") == "$ino" ]] || die "rename moved $1 to another record"
    ev rename "$1" "$2"
}

# nt_fill PATH: write one file that takes every free cluster left (the write ends on a full
# volume).  It is left out of the manifest.
nt_fill() {
    python3 - "$MNT$1" <<'PY'
import errno, sys
block = (b"space filler, not part of any test " * 32)[:1024] * 64
with open(sys.argv[1], "wb", buffering=0) as f:
    try:
        while True:
            f.write(block)
    except OSError as e:
        if e.errno != errno.ENOSPC:
            raise
PY
    ev put "$1" - "$(nt_ino "$1")"
}

# nt_reserve ID PATH: create PATH empty now (its record is taken now); nt_write_reserved
# writes content ID into it later, when the free space has the shape we want.
nt_reserve() {
    local id=$1 path=$2 marks=${3:-}
    [[ -f "$SRC/$id" ]] || die "no content $id"
    : >"$MNT$path"
    ev put "$path" "$id" "$(nt_ino "$path")" "$marks"
}

nt_write_reserved() {
    local id=$1 path=$2
    cat "$SRC/$id" >>"$MNT$path"
}

# nt_fix_times: give every file and folder on the mounted volume fixed times (the listed
# dates for the files named in the times list, the fixed date for the rest).
nt_fix_times() {
    python3 - "$MNT" "$TIMES" "$FIXED_DATE" <<'PY'
import os, struct, subprocess, sys
mnt, times, default = sys.argv[1:4]
def filetime(text):
    secs = int(subprocess.check_output(["date", "-u", "-d", text, "+%s"]))
    return (secs + 11644473600) * 10**7
dflt = filetime(default)
want = {}
for line in open(times, encoding="utf-8"):
    p, d = line.rstrip("\n").split("\t")
    want[p] = filetime(d)
for root, dirs, files in os.walk(mnt):
    for n in dirs + files:
        full = os.path.join(root, n)
        t = want.get(full[len(mnt):], dflt)
        # creation, last write, last access, change
        os.setxattr(full, "system.ntfs_times", struct.pack("<4Q", t, t, t, t))
PY
}

# ---------------------------------------------------------------------------------------------
# Finishing: checks, manifest, compressed image.

# vol_finish NAME fat|ntfs OUTDIR [--before IMAGE]
vol_finish() {
    local name=$1 fs=$2 out=$3
    shift 3
    mkdir -p "$out"
    fsstat "$IMG" >"$WORK/$name.fsstat" || die "fsstat cannot read $name"
    if [[ $fs == fat ]]; then
        fsck.fat -n "$IMG" >"$WORK/$name.fsck" 2>&1 || { cat "$WORK/$name.fsck" >&2; die "fsck.fat finds faults in $name"; }
    else
        ntfsfix -n "$IMG" >"$WORK/$name.fsck" 2>&1 || { cat "$WORK/$name.fsck" >&2; die "ntfsfix finds faults in $name"; }
    fi
    log "$name:"
    # The three files are made aside and moved in together, so an interrupted run never
    # leaves an image beside the manifest of another.
    local tmp="$WORK/$name.out"
    mkdir -p "$tmp"
    python3 "$MANIFEST_PY" build --fs "$fs" --image "$IMG" --events "$EVENTS" --src "$SRC" \
        --out "$tmp/$name.manifest.tsv" --fls "$tmp/$name.fls.txt" "$@" >&2 \
        || die "the manifest of $name does not match the image"
    gzip -n -9 -c "$IMG" >"$tmp/$name.img.gz"
    local raw gz f
    raw=$(stat -c %s "$IMG")
    gz=$(stat -c %s "$tmp/$name.img.gz")
    log "  image $((raw / 1048576)) MiB, compressed $((gz / 1024)) KiB, $(grep -c . "$tmp/$name.fls.txt") deleted entries listed by fls"
    for f in img.gz manifest.tsv fls.txt; do
        mv -f "$tmp/$name.$f" "$out/$name.$f"
        printf '%s\n' "$out/$name.$f"
    done
}
