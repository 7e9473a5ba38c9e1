#!/usr/bin/env bash
# Makes the volumes the integration tests scan, with the real tools: FAT16 and FAT32 through
# mkfs.fat and mtools, NTFS through mkntfs and the ntfs-3g FUSE driver.  Each volume is
# written to tests/fixtures/generated/ as NAME.img.gz, NAME.manifest.tsv (every deleted file:
# folder, name, size, SHA-256 of what was written, flags) and NAME.fls.txt (the deleted
# entries as `fls -r -d -p` lists them).  tests/fixtures/generated/README.md explains the flags.
#
#   tools/make-test-volumes.sh                 all volumes
#   tools/make-test-volumes.sh fat16-basic …   only these
#
# The FAT volumes need no special rights; the NTFS ones need root (mkntfs on a file is fine, but
# ntfs-3g mounts through FUSE).  Nothing is left mounted, even when a step fails.

# shellcheck source=SCRIPTDIR/lib-volumes.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib-volumes.sh"

OUT="$REPO_DIR/tests/fixtures/generated"
ALL=(fat16-basic fat32-basic ntfs-basic fat32-reformatted ntfs-reformatted)

# ---------------------------------------------------------------------------------------------
# FAT16 and FAT32, one layout.  On the FAT32 volume clusters are 512 bytes, so a folder's first
# cluster holds 16 entries (the root's too); the layout keeps the files it means to be found in
# that first cluster and lets /MORE/Many overflow on purpose.

fat_basic() {
    local name=$1 bits=$2 kib=$3 spc=$4 serial=$5
    vol_begin "$name"
    gen_content <<'EOF'
live_first txt 16384
report     doc 5200
quarterly  doc 12000
resume     doc-fr 6000
notes_live txt 900
budget     xls 7000
oldmemo    txt 2500
minutes    pdf 9000
contract   pdf 5000
photo      jpg 200
sunset     png 120
logo       gif 64
scan       bmp 60
memo_ja    txt-ja 700
letter     doc 4000
song       mp3 24000
setup      exe 12000
helper     dll 8000
index      htm 3000
style      css 1200
app        js 1500
track      wav 30000
clip       avi 20000
trailer    avi 30000
p_a        txt 60
a1         txt 120
a2         txt 180
p_mn       txt 3500
mn1        txt 3000
mn2        txt 2500
backup     zip 6000
data       bin 3000
readme     txt 400
empty      txt 0
future     txt 300
oldphoto   jpg 160
part1      doc 3000
part2      txt 2000
part3      doc 3000
fragrep    doc 9000
EOF
    local i
    for i in $(seq -w 1 40); do echo "item$i txt $((100 + 10#$i * 7))"; done | gen_content

    fat_new "$kib" "$bits" "$spc" TESTVOL "$serial"
    # A live file first, so that no folder gets one of the first clusters.
    fat_put live_first /LIVE.TXT
    fat_put report /REPORT.DOC
    fat_put quarterly "/Quarterly report for the board, final.doc" '2026-10-30 17:45'
    fat_mkdir /Documents
    fat_mkdir /Pictures
    fat_mkdir "/Old stuff"
    fat_mkdir /MEDIA
    fat_mkdir /MORE

    fat_put resume "/Documents/Résumé 2026.doc" '2026-02-11 08:20'
    fat_put notes_live /Documents/notes.txt
    fat_put budget "/Documents/Budget 2026.xls"
    fat_mkdir /Documents/2016
    fat_put oldmemo /Documents/2016/OLDMEMO.TXT '2016-03-07 11:00'
    fat_put minutes "/Documents/2016/Minutes 2016.pdf" '2016-06-21 15:30'
    fat_put contract /Documents/Contract.pdf

    fat_put photo "/Pictures/Фото отпуска.jpg" '2026-07-14 19:05'
    fat_put sunset /Pictures/Sunset.png
    fat_put logo /Pictures/Logo.gif
    fat_put scan /Pictures/SCAN0001.BMP
    fat_put memo_ja "/Pictures/日本語メモ.txt"

    fat_put letter "/Old stuff/Letter to Anna.doc"
    fat_put song "/Old stuff/Song.mp3"
    fat_put setup "/Old stuff/Setup.exe"
    fat_put helper "/Old stuff/Helper.dll"
    fat_mkdir "/Old stuff/Web site"
    fat_put index "/Old stuff/Web site/Index.htm"
    fat_put style "/Old stuff/Web site/Style.css"
    fat_put app "/Old stuff/Web site/App.js"

    fat_put track "/MEDIA/Track 01.wav"
    fat_put clip /MEDIA/CLIP.AVI
    fat_put trailer "/MEDIA/Movie trailer.avi"

    fat_mkdir /MORE/Notes
    fat_mkdir /MORE/Archive
    fat_mkdir /MORE/Many
    fat_mkdir /MORE/Work
    fat_put p_a /MORE/Notes/P.BIN
    fat_put a1 /MORE/Notes/a.txt
    fat_mkdir /MORE/Notes/Meetings
    fat_put p_mn "/MORE/Notes/Meetings/Placeholder 1.txt"
    fat_put mn1 "/MORE/Notes/Meetings/Meeting notes.txt"

    fat_put backup "/MORE/Archive/Backup 2026.zip"
    fat_put data /MORE/Archive/DATA.BIN
    fat_put readme /MORE/Archive/README
    fat_put empty "/MORE/Archive/Empty file.txt"
    fat_put future "/MORE/Archive/Future plans.txt" '2100-06-01 12:00'
    fat_put oldphoto "/MORE/Archive/Old photo.jpg" '2016-05-01 09:00'
    for i in $(seq -w 1 40); do
        fat_put "item$i" "/MORE/Many/Item $i.txt"
    done

    fat_put part1 "/MORE/Work/Part one.doc"
    fat_put part2 "/MORE/Work/Part two.doc"
    fat_put part3 "/MORE/Work/Part three.doc"
    # mtools takes the first free cluster on FAT16 (FAT32 goes on from the free-cluster hint):
    # with "Part two" gone, the next file starts in its hole and goes on after "Part three".
    fat_del "/MORE/Work/Part two.doc"
    fat_put fragrep "/MORE/Work/Fragmented report.doc"

    # Two deleted files of one name in one folder, twice.  A new entry takes the first free
    # slots of its folder (and on FAT16 the first free clusters), so a deleted placeholder in
    # front of the first copy takes the second copy, and the first copy stays untouched.  The
    # pair with the higher clusters goes first, so the other pair's first copy is never the
    # lowest free cluster when something is written.
    fat_del "/MORE/Notes/Meetings/Meeting notes.txt"
    fat_del "/MORE/Notes/Meetings/Placeholder 1.txt"
    fat_put mn2 "/MORE/Notes/Meetings/Meeting notes.txt" "" dup
    ev_forget "/MORE/Notes/Meetings/Placeholder 1.txt"
    fat_del /MORE/Notes/a.txt
    fat_del /MORE/Notes/P.BIN
    fat_put a2 /MORE/Notes/a.txt "" dup
    ev_forget /MORE/Notes/P.BIN

    # The deletions.  Nothing is written after this, so every cluster stays as it was.
    fat_del /REPORT.DOC
    fat_del "/Quarterly report for the board, final.doc"
    fat_del "/Documents/Résumé 2026.doc"
    fat_del "/Documents/Budget 2026.xls"
    fat_del /Documents/2016/OLDMEMO.TXT
    fat_del "/Documents/2016/Minutes 2016.pdf"
    fat_del /Documents/Contract.pdf
    fat_del "/Pictures/Фото отпуска.jpg"
    fat_del /Pictures/Logo.gif
    fat_del /Pictures/SCAN0001.BMP
    fat_del "/Pictures/日本語メモ.txt"
    fat_deltree "/Old stuff"
    fat_del "/MEDIA/Track 01.wav"
    fat_del /MEDIA/CLIP.AVI
    fat_del /MORE/Notes/a.txt
    fat_del "/MORE/Notes/Meetings/Meeting notes.txt"
    fat_del "/MORE/Archive/Backup 2026.zip"
    fat_del /MORE/Archive/DATA.BIN
    fat_del /MORE/Archive/README
    fat_del "/MORE/Archive/Empty file.txt"
    fat_del "/MORE/Archive/Future plans.txt"
    fat_del "/MORE/Archive/Old photo.jpg"
    for i in $(seq -w 1 40); do
        fat_del "/MORE/Many/Item $i.txt"
    done
    fat_del "/MORE/Work/Fragmented report.doc"

    vol_finish "$name" fat "$OUT"
}

# ---------------------------------------------------------------------------------------------
# NTFS: names, folders, resident and large files, a fragmented file, a second data stream.

ntfs_basic() {
    local name=ntfs-basic
    vol_begin "$name"
    gen_content <<'EOF'
readme_first txt 1500
root_del     txt 300
resume       doc-fr 7000
notes_live   txt 2000
tagged       txt 400
tagged_extra txt 80
memo_ja      txt-ja 600
archive      zip 9000
data         bin 5000
quarterly    doc 20000
budget       xls 9000
report_a     pdf 12000
report_b     pdf 7000
photo        jpg 240
panorama     bmp 740
song         mp3 60000
voice        wav 40000
clip         avi 25000
live_song    mp3 30000
plan         doc 6000
proj_notes   txt 1200
logo         gif 96
main_js      js 2500
style        css 1800
index        htm 4000
tool         exe 20000
helper       dll 12000
eq           txt 50
noext        txt 200
x_tmp        txt 500
a_tmp_doc    doc 1500
report_tmpl  txt 700
upper_tmp    txt 100
dollar       txt 90
empty        txt 0
copy1        txt 230
copy2        txt 260
kept         txt 150
short_note   txt 40
photo_ru     jpg 160
sea          png 100
deep         txt 350
fragrep      doc 150000
EOF
    for i in $(seq -w 1 24); do echo "hole$i pattern 16384"; done | gen_content

    ntfs_new 32 -L TESTNTFS
    ntfs_mount
    nt_put readme_first "/Read me first.txt"
    nt_put root_del "/Deleted in root.txt"
    nt_put short_note "/Short note.txt"
    nt_mkdir /docs
    nt_mkdir /docs/2016
    nt_mkdir /media
    nt_mkdir /names
    nt_mkdir "/Old project"
    nt_mkdir "/Old project/src"
    nt_mkdir /Фото
    nt_mkdir /deep
    local deep="/deep/level one folder/level two folder/level three folder/level four folder/level five folder"
    local d=/deep p
    for p in "level one folder" "level two folder" "level three folder" "level four folder" "level five folder"; do
        d="$d/$p"
        nt_mkdir "$d"
    done
    nt_mkdir /work
    nt_mkdir /fill

    nt_put resume "/docs/Résumé 2026.doc" '2026-02-11 08:20'
    nt_put notes_live /docs/notes.txt
    nt_put tagged /docs/Tagged.txt
    nt_stream tagged_extra /docs/Tagged.txt extra
    nt_put memo_ja "/docs/日本語メモ.txt"
    nt_put archive /docs/Archive.zip
    nt_put data /docs/data.bin
    nt_put quarterly "/docs/2016/Quarterly report.doc" '2016-03-07 11:00'
    nt_put budget /docs/2016/Budget.xls '2016-04-01 09:00'
    nt_put report_a /docs/2016/report.pdf '2016-06-21 15:30'
    nt_put photo /docs/2016/Photo.jpg '2016-08-15 18:10'

    nt_put panorama /media/Panorama.bmp
    nt_put song /media/Song.mp3
    nt_put voice "/media/Voice memo.wav"
    nt_put clip /media/Clip.avi
    nt_put live_song "/media/Live song.mp3"

    nt_put plan "/Old project/Plan.doc"
    nt_put proj_notes "/Old project/notes.txt"
    nt_put report_b "/Old project/report.pdf"
    nt_put logo "/Old project/Logo.gif"
    nt_put main_js "/Old project/src/main.js"
    nt_put style "/Old project/src/style.css"
    nt_put index "/Old project/src/index.htm"
    nt_put tool "/Old project/src/tool.exe"
    nt_put helper "/Old project/src/helper.dll"

    nt_put eq /names/a=b.txt
    nt_put noext /names/readme
    nt_put x_tmp /names/x.tmp
    nt_put a_tmp_doc /names/a.tmp.doc
    nt_put report_tmpl /names/report.tmpl
    nt_put upper_tmp /names/A.TMP
    # shellcheck disable=SC2016  # a literal "$" in the name
    nt_put dollar '/names/$Extend.dat'
    nt_put empty /names/Empty.txt
    nt_put copy1 /names/copy.txt
    nt_put copy2 /names/copy-2.txt
    # When ntfs-3g empties a folder whose index had grown into an index block, it cuts the block
    # loose with the last entry still in it, and fls then lists that entry as a live file.  A
    # live file keeps the index of /names in one piece.
    nt_put kept /names/Kept.txt

    nt_put photo_ru "/Фото/Фото отпуска.jpg" '2026-07-14 19:05'
    nt_put sea /Фото/Море.png '2026-07-15 12:00'
    nt_put deep "$deep/Deep file.txt"

    # A fragmented file.  ntfs-3g places new data after the last allocation, so holes are only
    # taken when nothing else is free: reserve the file's record, write 24 small files, fill
    # the rest of the volume, delete every other small file, and only then write the data.
    nt_reserve fragrep "/work/Fragmented report.doc" fragmented
    for i in $(seq -w 1 24); do
        nt_put "hole$i" "/fill/hole$i.tmp"
    done
    nt_fill /fill/space.bin
    for i in $(seq -w 1 2 24); do
        nt_del "/fill/hole$i.tmp"
    done
    nt_write_reserved fragrep "/work/Fragmented report.doc"
    nt_fix_times

    # Two deleted copy.txt in /names.  A freed record is handed out again to the next new
    # file, so the second copy is made by renaming a file that already has its own record.
    nt_del /names/copy.txt
    nt_rename /names/copy-2.txt /names/copy.txt

    # The deletions.  No file is created after this point.
    nt_del "/Deleted in root.txt"
    nt_del "/Short note.txt"
    nt_del "/docs/Résumé 2026.doc"
    nt_del /docs/Tagged.txt
    nt_del "/docs/日本語メモ.txt"
    nt_del /docs/Archive.zip
    nt_del /docs/data.bin
    nt_del "/docs/2016/Quarterly report.doc"
    nt_del /docs/2016/Budget.xls
    nt_del /docs/2016/report.pdf
    nt_del /docs/2016/Photo.jpg
    nt_del /media/Panorama.bmp
    nt_del /media/Song.mp3
    nt_del "/media/Voice memo.wav"
    nt_del /media/Clip.avi
    nt_rmtree "/Old project"
    # shellcheck disable=SC2016  # a literal "$" in the name
    for p in a=b.txt readme x.tmp a.tmp.doc report.tmpl A.TMP '$Extend.dat' Empty.txt copy.txt; do
        nt_del "/names/$p"
    done
    nt_del "/Фото/Фото отпуска.jpg"
    nt_del /Фото/Море.png
    nt_del "$deep/Deep file.txt"
    nt_del "/work/Fragmented report.doc"
    ntfs_umount

    vol_finish "$name" ntfs "$OUT"
}

# ---------------------------------------------------------------------------------------------
# Volumes formatted over: the earlier files are only reachable by reading the whole volume.

fat32_reformatted() {
    local name=fat32-reformatted
    vol_begin "$name"
    gen_content <<'EOF'
pad       pattern 65536
plan      doc 6000
schedule  xls 4000
design    txt 2200
diagram   png 90
build     exe 9000
beach     jpg 180
family    bmp 50
video     avi 15000
newnotes  txt 700
fresh     doc 3000
EOF
    fat_new 36864 32 1 OLDVOL 2026a001
    # The new volume's first files land on this one, not on what the tests look for.
    fat_put pad /PAD.BIN "" untracked
    fat_mkdir /Projects
    fat_mkdir /Projects/Alpha
    fat_mkdir "/Photos 2026"
    fat_put plan /Projects/Plan.doc
    fat_put schedule /Projects/Schedule.xls
    fat_put design "/Projects/Alpha/Design notes.txt"
    fat_put diagram /Projects/Alpha/Diagram.png
    fat_put build /Projects/Alpha/Build.exe
    fat_put beach "/Photos 2026/Beach.jpg"
    fat_put family "/Photos 2026/Family.bmp"
    fat_put video "/Photos 2026/Video clip.avi"
    fat_del /Projects/Plan.doc
    fat_del "/Projects/Alpha/Design notes.txt"
    fat_del /Projects/Alpha/Diagram.png
    fat_del /Projects/Alpha/Build.exe
    fat_del "/Photos 2026/Beach.jpg"
    fat_del "/Photos 2026/Family.bmp"
    cp --sparse=always "$IMG" "$WORK/$name.before.img"

    fat_format_again 32 1 NEWVOL 2026b002
    fat_put newnotes "/New notes.txt"
    fat_put fresh "/Fresh start.doc"
    fat_del "/Fresh start.doc"

    vol_finish "$name" fat "$OUT" --before "$WORK/$name.before.img"
}

ntfs_reformatted() {
    local name=ntfs-reformatted
    vol_begin "$name"
    gen_content <<'EOF'
plan      doc 6000
schedule  xls 4000
design    txt 500
diagram   png 90
build     exe 9000
beach     jpg 180
family    bmp 50
video     avi 15000
readme    txt 300
newnotes  txt 700
fresh     doc 3000
EOF
    for i in $(seq -w 1 40); do echo "old$i txt 120"; done | gen_content

    ntfs_new 16 -L OLDNTFS
    ntfs_mount
    # The records a new format hands out first (from 64 on) go to these, so the files the
    # tests look for sit further into the old MFT.
    nt_mkdir "/Old padding" untracked
    for i in $(seq -w 1 40); do
        nt_put "old$i" "/Old padding/Old file $i.txt" "" untracked
    done
    nt_mkdir /Projects
    nt_mkdir /Projects/Alpha
    nt_mkdir /Photos
    nt_put plan /Projects/Plan.doc
    nt_put schedule /Projects/Schedule.xls
    nt_put design "/Projects/Alpha/Design notes.txt"
    nt_put diagram /Projects/Alpha/Diagram.png
    nt_put build /Projects/Alpha/Build.exe
    nt_put beach /Photos/Beach.jpg
    nt_put family /Photos/Family.bmp
    nt_put video "/Photos/Video clip.avi"
    nt_put readme /Photos/readme
    nt_fix_times
    nt_del /Projects/Plan.doc
    nt_del "/Projects/Alpha/Design notes.txt"
    nt_del /Projects/Alpha/Diagram.png
    nt_del /Projects/Alpha/Build.exe
    nt_del /Photos/Beach.jpg
    nt_del /Photos/Family.bmp
    nt_del /Photos/readme
    ntfs_umount
    cp --sparse=always "$IMG" "$WORK/$name.before.img"

    ntfs_quick_format -L NEWNTFS
    ntfs_mount
    nt_put newnotes "/New notes.txt"
    nt_put fresh "/Fresh start.doc"
    nt_fix_times
    nt_del "/Fresh start.doc"
    ntfs_umount

    vol_finish "$name" ntfs "$OUT" --before "$WORK/$name.before.img"
}

# ---------------------------------------------------------------------------------------------

main() {
    local want=("$@")
    [[ ${#want[@]} -gt 0 ]] || want=("${ALL[@]}")
    vol_setup mkfs.fat mcopy mmd mdel mdeltree mshowfat fsck.fat fls icat fsstat python3 gzip
    local made=() skipped=() v
    for v in "${want[@]}"; do
        case $v in
            ntfs-*)
                if [[ $(id -u) -ne 0 ]]; then
                    log "$v: skipped, the NTFS volumes need root"
                    skipped+=("$v")
                    continue
                fi
                need_root
                if ! command -v mkntfs >/dev/null || ! command -v ntfs-3g >/dev/null; then
                    die "mkntfs and ntfs-3g are needed for $v"
                fi
                ;;
        esac
        case $v in
            fat16-basic) fat_basic fat16-basic 16 16384 4 20261601 ;;
            fat32-basic) fat_basic fat32-basic 32 40960 1 20263201 ;;
            ntfs-basic) ntfs_basic ;;
            fat32-reformatted) fat32_reformatted ;;
            ntfs-reformatted) ntfs_reformatted ;;
            *) die "unknown volume $v (known: ${ALL[*]})" ;;
        esac
        made+=("$v")
    done
    log "made in ${OUT#"$REPO_DIR"/}: ${made[*]:-nothing}"
    [[ ${#skipped[@]} -eq 0 ]] || { log "not made: ${skipped[*]}"; exit 2; }
}

main "$@"
