#!/usr/bin/env bash
# Rebuilds the seed volumes of the whole-scan harnesses: a 2.25 MiB FAT16 and a 3 MiB NTFS
# volume, each with folders, live files and deleted ones. Needs mtools, dosfstools, ntfs-3g
# and root (for the NTFS mount). The results are committed compressed under corpus/.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'umount "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT

pattern() { # pattern FILE BYTES SEED: deterministic, not all zero
  python3 -c "import sys; n=int(sys.argv[2]); s=int(sys.argv[3]); open(sys.argv[1],'wb').write(bytes((s+i*7+i//251)&255 for i in range(n)))" "$@"
}
pattern "$work/a.bin" 3000 1
pattern "$work/b.txt" 700 2
pattern "$work/c.dat" 9000 3
pattern "$work/d.jpg" 1500 4

# FAT16: 2.25 MiB, 512-byte clusters (the fewest clusters FAT16 allows).
fat="$work/fat16.img"
mkfs.fat -C -F 16 -s 1 -S 512 -n SEED "$fat" 2304 >/dev/null 2>&1
export MTOOLS_SKIP_CHECK=1
mmd -i "$fat" ::/Docs ::/Docs/Old
mcopy -i "$fat" "$work/a.bin" ::/A.BIN
mcopy -i "$fat" "$work/b.txt" "::/Long name of a text.txt"
mcopy -i "$fat" "$work/c.dat" ::/Docs/C.DAT
mcopy -i "$fat" "$work/d.jpg" "::/Docs/Old/Holiday picture.jpg"
mdel -i "$fat" ::/A.BIN "::/Docs/Old/Holiday picture.jpg"
mdel -i "$fat" ::/Docs/C.DAT
mkdir -p corpus/fat_image
gzip -9n < "$fat" > corpus/fat_image/fat16-2m.img.gz

# NTFS: 3 MiB, 512-byte clusters.
ntfs="$work/ntfs.img"
truncate -s 3M "$ntfs"
mkntfs -q -F -f -c 512 -s 512 -L seed "$ntfs" >/dev/null 2>&1
mkdir "$work/mnt"
ntfs-3g "$ntfs" "$work/mnt"
mkdir -p "$work/mnt/Docs/Old"
cp "$work/a.bin" "$work/mnt/a.bin"
cp "$work/b.txt" "$work/mnt/Long name of a text.txt"
cp "$work/c.dat" "$work/mnt/Docs/c.dat"
cp "$work/d.jpg" "$work/mnt/Docs/Old/Holiday picture.jpg"
sync
rm "$work/mnt/a.bin" "$work/mnt/Docs/c.dat" "$work/mnt/Docs/Old/Holiday picture.jpg"
umount "$work/mnt"
mkdir -p corpus/ntfs_image
gzip -9n < "$ntfs" > corpus/ntfs_image/ntfs-3m.img.gz
