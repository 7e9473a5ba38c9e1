#!/usr/bin/env bash
# Makes the large benchmark volumes once and keeps them outside the repository:
#   ntfs-200k.img   NTFS, 200,000 files in 400 folders, half of them deleted (mkntfs + ntfs-3g)
#   fat32-100k.img  FAT32, 100,000 files in 400 folders, half of them deleted (mkfs.fat + mtools)
#   ntfs-restore.img  NTFS, 1 GiB of random bytes in 104 files (4 of 128 MiB, 96 of 4 MiB,
#                     4 of 32 MiB written interleaved so that they are fragmented), all deleted
#   ntfs-restore.files/  the same 104 files as plain files, the bytes a restore must give back
#   fat32-restore.img  FAT32, the same 104 files copied in by mtools, all deleted
#   fat32-samename.img FAT32, 40,000 deleted entries named REPORT.DOC in one folder, and a deleted
#                     node_modules tree of 20,000 folders holding an index.js each
#   fat32-depth4000.img     FAT32, 4,000 folders each inside the last (short names), a deleted
#                           file every 100 levels
#   fat32-depth3000x128.img FAT32, 3,000 folders each inside the last, every name 128 characters
#                           long, a deleted file every 100 levels
#   ntfs-5m-mft.img   NTFS, 12 GiB sparse (about 5 GiB on disk): an MFT of 5,000,000 records written
#                     by bench/make-synthetic-mft.py, half of them deleted files in 50,000 folders
# Needs root for the NTFS volumes (FUSE mount).
set -euo pipefail
cache="${TALLOWIN_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tallowin-bench}"
mkdir -p "$cache"
what="${1:-all}"

make_ntfs() {
  local img="$cache/ntfs-200k.img"
  [ -f "$img" ] && return 0
  local mnt tmp
  mnt=$(mktemp -d /tmp/tallowin-bench-mnt.XXXXXX)
  tmp="$img.partial"
  trap 'mountpoint -q "$mnt" && umount "$mnt"; rmdir "$mnt" 2>/dev/null || true' RETURN
  rm -f "$tmp"
  truncate -s 3G "$tmp"
  mkntfs -q -F -f -c 4096 -L bench "$tmp"
  ntfs-3g -o big_writes "$tmp" "$mnt"
  python3 - "$mnt" <<'PY'
import os, sys, random
root = sys.argv[1]
rng = random.Random(20261213)
exts = [".doc", ".txt", ".jpg", ".png", ".mp3", ".exe", ".htm", ".zip", ".pdf", ".dat"]
for d in range(400):
    folder = os.path.join(root, "folder%03d" % d, "sub%d" % (d % 7))
    os.makedirs(folder, exist_ok=True)
    for f in range(500):
        size = rng.choice([100, 600, 3000, 9000, 40000])
        with open(os.path.join(folder, "file%05d%s" % (d * 500 + f, rng.choice(exts))), "wb") as out:
            out.write(bytes([(d + f) & 0xFF]) * size)
PY
  # Every other file of each folder is deleted.
  python3 - "$mnt" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(400):
    folder = os.path.join(root, "folder%03d" % d, "sub%d" % (d % 7))
    for name in sorted(os.listdir(folder))[::2]:
        os.remove(os.path.join(folder, name))
PY
  umount "$mnt"
  mv "$tmp" "$img"
}

make_fat() {
  local img="$cache/fat32-100k.img"
  [ -f "$img" ] && return 0
  local tmp="$img.partial" src
  src=$(mktemp -d /tmp/tallowin-bench-src.XXXXXX)
  rm -f "$tmp"
  truncate -s 2G "$tmp"
  mkfs.fat -F 32 -s 8 -i 20261213 -n BENCH "$tmp" >/dev/null
  python3 - "$src" <<'PY'
import os, sys, random
root = sys.argv[1]
rng = random.Random(1213)
exts = [".doc", ".txt", ".jpg", ".png", ".mp3", ".exe", ".htm", ".zip", ".pdf", ".dat"]
for d in range(400):
    folder = os.path.join(root, "folder%03d" % d)
    os.makedirs(folder)
    for f in range(250):
        size = rng.choice([100, 3000, 9000, 40000])
        with open(os.path.join(folder, "file%05d%s" % (d * 250 + f, rng.choice(exts))), "wb") as out:
            out.write(bytes([(d + f) & 0xFF]) * size)
PY
  export MTOOLS_SKIP_CHECK=1
  mcopy -s -Q -i "$tmp" "$src"/* ::/
  # Half of each folder's files are deleted.
  for d in $(seq -f "%03g" 0 399); do
    mdir -b -i "$tmp" "::/folder$d" | sort | awk 'NR % 2 == 1' | sed 's|^::/|::/|' > "$src/del.list"
    xargs -a "$src/del.list" -d '\n' mdel -i "$tmp"
  done
  rm -rf "$src"
  mv "$tmp" "$img"
}

make_restore() {
  local img="$cache/ntfs-restore.img" files="$cache/ntfs-restore.files"
  [ -f "$img" ] && [ -d "$files" ] && return 0
  local mnt tmp tmpfiles
  mnt=$(mktemp -d /tmp/tallowin-bench-mnt.XXXXXX)
  tmp="$img.partial" tmpfiles="$files.partial"
  trap 'mountpoint -q "$mnt" && umount "$mnt"; rmdir "$mnt" 2>/dev/null || true' RETURN
  rm -rf "$tmp" "$tmpfiles" "$files"
  mkdir "$tmpfiles"
  truncate -s 1536M "$tmp"
  mkntfs -q -F -f -c 4096 -L restore "$tmp"
  ntfs-3g -o big_writes "$tmp" "$mnt"
  # Each file goes both onto the volume and into the plain copy. The four "frag" files are
  # written a mebibyte at a time in turn, so their clusters interleave on the volume.
  python3 - "$mnt" "$tmpfiles" <<'PY'
import os, sys, random
mnt, plain = sys.argv[1], sys.argv[2]
rng = random.Random(20261214)
MiB = 1 << 20
def open_both(folder, name):
    for root in (mnt, plain):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    return [open(os.path.join(root, folder, name), "wb") for root in (mnt, plain)]
def put(outs, data):
    for out in outs:
        out.write(data)
for i in range(4):
    outs = open_both("big", "video%d.mkv" % i)
    for _ in range(128):
        put(outs, rng.randbytes(MiB))
    for out in outs:
        out.close()
for i in range(96):
    outs = open_both("photos", "img%03d.jpg" % i)
    put(outs, rng.randbytes(4 * MiB - rng.randrange(4096)))  # sizes that end inside a cluster
    for out in outs:
        out.close()
frag = [open_both("frag", "archive%d.zip" % i) for i in range(4)]
for _ in range(32):
    for outs in frag:
        put(outs, rng.randbytes(MiB))
        for out in outs:
            out.flush()
            os.fsync(out.fileno())
for outs in frag:
    for out in outs:
        out.close()
PY
  rm -rf "$mnt/big" "$mnt/photos" "$mnt/frag"
  umount "$mnt"
  mv "$tmpfiles" "$files"
  mv "$tmp" "$img"
}

make_fat_restore() {
  local img="$cache/fat32-restore.img" files="$cache/ntfs-restore.files"
  [ -f "$img" ] && return 0
  make_restore
  local tmp="$img.partial" folder
  rm -f "$tmp"
  truncate -s 1536M "$tmp"
  mkfs.fat -F 32 -s 8 -i 20261214 -n RESTORE "$tmp" >/dev/null
  export MTOOLS_SKIP_CHECK=1
  mcopy -s -Q -i "$tmp" "$files"/* ::/
  for folder in big photos frag; do
    mdel -i "$tmp" "::/$folder/*"
  done
  mv "$tmp" "$img"
}

make_samename() {
  local img="$cache/fat32-samename.img"
  [ -f "$img" ] && return 0
  local tmp="$img.partial" src
  src=$(mktemp -d /tmp/tallowin-bench-src.XXXXXX)
  rm -f "$tmp"
  truncate -s 1G "$tmp"
  mkfs.fat -F 32 -s 8 -i 20261215 -n SAMENAME "$tmp" >/dev/null
  # 40,000 small files of distinct 8.3 names in one folder, and the node_modules tree.
  python3 - "$src" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, "reports"))
for i in range(40000):
    with open(os.path.join(root, "reports", "R%07d.DOC" % i), "wb") as out:
        out.write(b"report %d\n" % i)
for i in range(20000):
    folder = os.path.join(root, "node_modules", "pkg%03d" % (i // 100), "m%05d" % i)
    os.makedirs(folder)
    with open(os.path.join(folder, "index.js"), "wb") as out:
        out.write(b"module.exports = %d;\n" % i)
PY
  export MTOOLS_SKIP_CHECK=1
  mcopy -s -Q -i "$tmp" "$src"/* ::/
  mdel -i "$tmp" "::/reports/*"
  mdeltree -i "$tmp" "::/node_modules"
  # The deleted entries of the reports folder all take one name, as after a program saved
  # REPORT.DOC and deleted it forty thousand times: the name bytes after the deletion mark.
  python3 - "$tmp" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    boot = f.read(512)
    bps, spc = struct.unpack_from("<HB", boot, 11)
    reserved, fats = struct.unpack_from("<HB", boot, 14)
    fat_size = struct.unpack_from("<I", boot, 36)[0]
    root_cluster = struct.unpack_from("<I", boot, 44)[0]
    fat_at = reserved * bps
    data_at = (reserved + fats * fat_size) * bps
    cluster_bytes = spc * bps
    f.seek(fat_at)
    fat = f.read(fat_size * bps)
    def chain(c):
        out = []
        while 2 <= c < 0x0FFFFFF7 and c not in out:
            out.append(c)
            c = struct.unpack_from("<I", fat, 4 * c)[0] & 0x0FFFFFFF
        return out
    def entries(c):
        for cl in chain(c):
            base = data_at + (cl - 2) * cluster_bytes
            f.seek(base)
            data = f.read(cluster_bytes)
            for k in range(0, cluster_bytes, 32):
                yield base + k, data[k:k + 32]
    reports = None
    for at, e in entries(root_cluster):
        if e[0:11] == b"REPORTS    ":
            reports = struct.unpack_from("<H", e, 20)[0] << 16 | struct.unpack_from("<H", e, 26)[0]
    renamed = 0
    for at, e in entries(reports):
        if e[0] == 0xE5 and e[11] != 0x0F and e[8:11] == b"DOC":
            f.seek(at + 1)
            f.write(b"EPORT  DOC")
            renamed += 1
    assert renamed == 40000, renamed
PY
  rm -rf "$src"
  mv "$tmp" "$img"
}

# make_depth LEVELS NAME-LENGTH IMAGE: mkfs.fat makes the volume; mtools cannot name paths this
# deep, so a small script writes the folders: one 512-byte cluster each, the next folder's
# entry (its long name in front) in it, and every hundredth level a deleted file.
make_depth() {
  local levels=$1 length=$2 img="$cache/$3"
  [ -f "$img" ] && return 0
  local tmp="$img.partial"
  rm -f "$tmp"
  truncate -s 64M "$tmp"
  mkfs.fat -F 32 -s 1 -i 20261216 -n DEPTH "$tmp" >/dev/null
  python3 - "$tmp" "$levels" "$length" <<'PY'
import struct, sys
path, levels, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "r+b") as f:
    boot = f.read(512)
    bps, spc = struct.unpack_from("<HB", boot, 11)
    reserved, fats = struct.unpack_from("<HB", boot, 14)
    fat_size = struct.unpack_from("<I", boot, 36)[0]
    root = struct.unpack_from("<I", boot, 44)[0]
    assert spc == 1 and bps == 512
    data_at = (reserved + fats * fat_size) * bps
    def at(c):
        return data_at + (c - 2) * bps
    def short(name11, attr, cluster, size, deleted=False):
        assert len(name11) == 11
        e = bytearray(32)
        e[0:11] = name11
        e[11] = attr
        struct.pack_into("<HHHHI", e, 20, cluster >> 16, 0x5000, 0x5A74, cluster & 0xFFFF, size)
        if deleted:
            e[0] = 0xE5
        return bytes(e)
    def named(name, name11, attr, cluster):
        s = 0
        for b in name11:
            s = (((s & 1) << 7) + (s >> 1) + b) & 0xFF
        units = [ord(ch) for ch in name] + [0]
        units += [0xFFFF] * (-len(units) % 13)
        parts = [units[i:i + 13] for i in range(0, len(units), 13)]
        out = b""
        for n in range(len(parts), 0, -1):
            p, e = parts[n - 1], bytearray(32)
            e[0] = n | (0x40 if n == len(parts) else 0)
            e[11], e[13] = 0x0F, s
            for k, off in enumerate([1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30]):
                struct.pack_into("<H", e, off, p[k])
            out += bytes(e)
        return out + short(name11, attr, cluster, 0)
    def set_fat(c, v):
        for k in range(fats):
            f.seek((reserved + k * fat_size) * bps + 4 * c)
            f.write(struct.pack("<I", v))
    first, files = root + 1, root + 1 + levels
    entries = {}
    for i in range(levels):
        parent = root if i == 0 else first + i - 1
        name11 = b"L%07d   " % i
        if length > 0:
            entry = named(("Level %d " % i).ljust(length, "x"), name11, 0x10, first + i)
        else:
            entry = short(name11, 0x10, first + i, 0)
        entries[parent] = entries.get(parent, b"") + entry
        set_fat(first + i, 0x0FFFFFFF)
    for i in range(levels):
        c = first + i
        e = short(b".          ", 0x10, c, 0) + short(b"..         ", 0x10, 0 if i == 0 else c - 1, 0)
        if i % 100 == 99:
            e += short(b"FILE%04dTXT" % i, 0x20, files + i // 100, 100, deleted=True)
            f.seek(at(files + i // 100))
            f.write(b"deleted file at level %d\n" % i)
        e += entries.get(c, b"")
        assert len(e) <= bps
        f.seek(at(c))
        f.write(e.ljust(bps, b"\0"))
    f.seek(at(root))
    f.write(entries[root].ljust(bps, b"\0"))
PY
  mv "$tmp" "$img"
}

make_synthetic() {
  local img="$cache/ntfs-5m-mft.img"
  [ -f "$img" ] && return 0
  local tmp="$img.partial"
  rm -f "$tmp"
  truncate -s 12G "$tmp"
  mkntfs -Q -q -F -c 4096 -L synthetic "$tmp" >/dev/null 2>&1
  python3 "$(dirname "$0")/make-synthetic-mft.py" "$tmp" 5000000 50000
  mv "$tmp" "$img"
}

case "$what" in
  ntfs) make_ntfs ;;
  fat) make_fat ;;
  restore) make_restore; make_fat_restore ;;
  samename) make_samename ;;
  depth) make_depth 4000 0 fat32-depth4000.img; make_depth 3000 128 fat32-depth3000x128.img ;;
  synthetic) make_synthetic ;;
  all) make_ntfs; make_fat; make_restore; make_fat_restore; make_samename
       make_depth 4000 0 fat32-depth4000.img; make_depth 3000 128 fat32-depth3000x128.img; make_synthetic ;;
esac
echo "$cache"
