#!/usr/bin/env bash
# Makes the two demo volumes shipped in resources/demo/: a small FAT32 volume (mkfs.fat and
# mtools) and a small NTFS volume (mkntfs and ntfs-3g), each with live files, deleted files of
# every category, a deleted folder with files in it, and a few long and non-ASCII names.  They
# are what a first-time user can scan without a spare disk, and what the screenshots show.
#
#   tools/make-demo-volumes.sh          both volumes
#   tools/make-demo-volumes.sh fat32    only one of them (fat32 or ntfs)
#
# Writes resources/demo/demo-fat32.img.gz and demo-ntfs.img.gz, each with a .manifest.tsv (the
# format of tests/fixtures/generated/README.md) and a .fls.txt.  The NTFS volume needs root.

# shellcheck source=SCRIPTDIR/lib-volumes.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib-volumes.sh"

OUT="$REPO_DIR/resources/demo"

# What goes on the volumes, in the order it is written.
#   keep: stays;  del: deleted;  tree: deleted with its whole top folder
# Sizes are bytes, except for pictures, where they are the width in pixels.
demo_files() {
    cat <<'EOF'
welcome   txt    1800   2026-01-05T09:00  keep  /Welcome.txt
shopping  txt    80     2026-11-28T18:30  del   /Shopping list.txt
resume    doc-fr 24000  2026-02-11T08:20  del   /Documents/Résumé 2026.doc
budget    xls    18000  2026-03-02T21:15  del   /Documents/Budget 2026.xls
annual    pdf    60000  2026-04-17T10:00  del   /Documents/Annual report.pdf
memo_ja   txt-ja 900    2026-05-09T14:45  del   /Documents/日本語メモ.txt
notes     txt    3000   2026-06-01T12:00  keep  /Documents/Notes.txt
holiday   jpg    320    2026-07-14T19:05  del   /Pictures/Фото отпуска.jpg
sunset    png    200    2026-07-15T20:40  del   /Pictures/Sunset.png
party     gif    160    2026-08-22T23:10  del   /Pictures/Party.gif
scan      bmp    300    2026-09-03T11:25  del   /Pictures/Scan.bmp
family    jpg    240    2026-09-20T16:00  keep  /Pictures/Family.jpg
song      mp3    120000 2026-03-30T07:50  del   /Media/Song.mp3
voice     wav    16000  2026-10-02T08:05  del   /Media/Voice memo.wav
clip      avi    40000  2026-10-11T17:30  del   /Media/Clip.avi
concert   mp3    40000  2026-10-12T22:00  keep  /Media/Concert.mp3
setup     exe    40000  2026-02-20T13:00  del   /Downloads/Setup.exe
helper    dll    20000  2026-02-20T13:01  del   /Downloads/Helper.dll
photos    zip    10000  2026-08-30T09:30  del   /Downloads/Photos.zip
firmware  bin    4096   2026-06-18T15:45  del   /Downloads/firmware.bin
license   txt    1100   2026-06-18T15:46  del   /Downloads/License
index     htm    6000   2026-05-21T10:10  del   /Downloads/Web page/Index.htm
style     css    2500   2026-05-21T10:11  del   /Downloads/Web page/Style.css
script    js     3500   2026-05-21T10:12  del   /Downloads/Web page/Script.js
letter    doc    9000   2026-01-25T19:00  tree  /Old backup/Letter.doc
oldphoto  jpg    280    2026-01-26T12:00  tree  /Old backup/Holiday.jpg
oldnotes  txt    2500   2026-01-27T08:00  tree  /Old backup/Old notes.txt
backup    zip    8000   2026-01-28T20:00  tree  /Old backup/Backup.zip
EOF
}

content_line() { echo "$1 $2 $3 demo/$1"; }

# The folders a path needs that are not there yet.
declare -A MADE=()
parents_of() {
    local path=$1 dir='' part
    local IFS=/
    for part in ${path%/*}; do
        [[ -n "$part" ]] || continue
        dir="$dir/$part"
        printf '%s\n' "$dir"
    done
}

put_all() {
    local mkdir_fn=$1 put_fn=$2 id kind size when action path d
    while read -r id kind size when action path; do
        while read -r d; do
            [[ -n "$d" && -z "${MADE[$d]:-}" ]] || continue
            "$mkdir_fn" "$d"
            MADE[$d]=1
        done < <(parents_of "$path")
        "$put_fn" "$id" "$path" "${when/T/ }"
    done < <(demo_files)
}

delete_all() {
    local del_fn=$1 tree_fn=$2 id kind size when action path
    declare -A trees=()
    while read -r id kind size when action path; do
        case $action in
            del) "$del_fn" "$path" ;;
            tree) local top=${path#/}; trees[/${top%%/*}]=1 ;;
        esac
    done < <(demo_files)
    for top in "${!trees[@]}"; do
        "$tree_fn" "$top"
    done
}

check_all_reachable() {
    # every deleted demo file is meant to be found by a quick scan
    if awk -F'\t' 'NR > 1 && $5 ~ /deleted/ && $5 !~ /dir/ && ($5 ~ /late-entry/ || $5 !~ /intact/)' "$1" | grep -q .; then
        die "some deleted demo files are out of reach: $(awk -F'\t' 'NR > 1 && $5 ~ /deleted/ && $5 !~ /dir/ && ($5 ~ /late-entry/ || $5 !~ /intact/) {print $2}' "$1" | tr '\n' ' ')"
    fi
}

demo_fat32() {
    vol_begin demo-fat32
    demo_files | while read -r id kind size _; do content_line "$id" "$kind" "$size"; done | gen_content
    MADE=()
    # 36 MiB is about the least FAT32 can be with 512-byte clusters (65525 clusters at least).
    fat_new 36864 32 1 DEMO 2026d032
    put_all fat_mkdir fat_put
    delete_all fat_del fat_deltree
    vol_finish demo-fat32 fat "$OUT"
    check_all_reachable "$OUT/demo-fat32.manifest.tsv"
}

demo_ntfs() {
    vol_begin demo-ntfs
    demo_files | while read -r id kind size _; do content_line "$id" "$kind" "$size"; done | gen_content
    MADE=()
    ntfs_new 20 -L DEMO
    ntfs_mount
    put_all nt_mkdir nt_put
    nt_fix_times
    delete_all nt_del nt_rmtree
    ntfs_umount
    vol_finish demo-ntfs ntfs "$OUT"
    check_all_reachable "$OUT/demo-ntfs.manifest.tsv"
}

main() {
    local want=("$@")
    [[ ${#want[@]} -gt 0 ]] || want=(fat32 ntfs)
    vol_setup mkfs.fat mcopy mmd mdel mdeltree mshowfat fsck.fat fls icat fsstat python3 gzip
    local v
    for v in "${want[@]}"; do
        case $v in
            fat32) demo_fat32 ;;
            ntfs)
                need_root
                demo_ntfs
                ;;
            *) die "unknown demo volume $v (fat32 or ntfs)" ;;
        esac
    done
    log "made in ${OUT#"$REPO_DIR"/}: ${want[*]}"
}

main "$@"
