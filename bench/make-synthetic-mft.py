#!/usr/bin/env python3
"""Turns a fresh mkntfs volume (a sparse image) into one whose MFT holds RECORDS records: the
volume's own system records, FOLDERS folders (a tenth under the root, the rest spread below them)
and, after them, files in turn deleted and live, so that half of all records are deleted files.
Every file holds a few bytes in its record. The new MFT is written in one piece near the volume's
end (the image must be about 12 GiB for 5,000,000 records); the boot sector, record 0 (its $DATA and $BITMAP), the mirror and the MFT's bitmap are
rewritten to describe it, so that ntfs-3g's tools open the volume as it is.

usage: make-synthetic-mft.py IMAGE [RECORDS [FOLDERS]]
"""
import struct
import sys

RECORD = 1024
CLUSTER = 4096
FIRST_FOLDER = 64          # the records before are the system's, as a volume has them
FILETIME = 133000000000000000
USN = 0x0102


def fixed_up(record):
    """The record as the volume stores it: the update sequence number over each sector's end."""
    record = bytearray(record)
    usa = struct.unpack_from("<H", record, 4)[0]
    count = struct.unpack_from("<H", record, 6)[0]
    usn = struct.unpack_from("<H", record, usa)[0]
    for i in range(1, count):
        end = 512 * i - 2
        record[usa + 2 * i:usa + 2 * i + 2] = record[end:end + 2]
        struct.pack_into("<H", record, end, usn)
    return bytes(record)


def unfixed(record):
    record = bytearray(record)
    usa = struct.unpack_from("<H", record, 4)[0]
    count = struct.unpack_from("<H", record, 6)[0]
    for i in range(1, count):
        end = 512 * i - 2
        record[end:end + 2] = record[usa + 2 * i:usa + 2 * i + 2]
    return record


def resident(kind, content, attr_id, name="", indexed=0):
    encoded = name.encode("utf-16le")
    value_at = (0x18 + len(encoded) + 7) // 8 * 8
    length = (value_at + len(content) + 7) // 8 * 8
    out = bytearray(length)
    struct.pack_into("<IIBBHHHIHBB", out, 0, kind, length, 0, len(name), 0x18, 0, attr_id, len(content), value_at, indexed, 0)
    out[0x18:0x18 + len(encoded)] = encoded
    out[value_at:value_at + len(content)] = content
    return bytes(out)


def run_list(first, clusters):
    def signed(v):
        n = 1
        while not -(1 << (8 * n - 1)) <= v < (1 << (8 * n - 1)):
            n += 1
        return v.to_bytes(n, "little", signed=True)
    length = clusters.to_bytes((clusters.bit_length() + 8) // 8, "little")
    offset = signed(first)
    return bytes([len(offset) << 4 | len(length)]) + length + offset + b"\0"


def non_resident(kind, attr_id, first, clusters, size):
    runs = run_list(first, clusters)
    length = (0x40 + len(runs) + 7) // 8 * 8
    out = bytearray(length)
    struct.pack_into("<IIBBHHHQQHHIQQQ", out, 0, kind, length, 1, 0, 0x40, 0, attr_id, 0, clusters - 1, 0x40, 0, 0,
                     clusters * CLUSTER, size, size)
    out[0x40:0x40 + len(runs)] = runs
    return bytes(out)


def record(number, sequence, flags, attributes):
    out = bytearray(RECORD)
    body = b"".join(attributes)
    used = 0x38 + len(body) + 8
    assert used <= 510, used
    struct.pack_into("<4sHHQHHHHIIQHHI", out, 0, b"FILE", 0x30, 3, 0, sequence, 1, 0x38, flags, used, RECORD, 0,
                     len(attributes), 0, number)
    struct.pack_into("<H", out, 0x30, USN)
    out[0x38:0x38 + len(body)] = body
    struct.pack_into("<I", out, 0x38 + len(body), 0xFFFFFFFF)
    return fixed_up(out)


def standard_information(attributes=0):
    return resident(0x10, struct.pack("<QQQQI", FILETIME, FILETIME, FILETIME, FILETIME, attributes) + bytes(0x48 - 36), 0)


def file_name(parent, name, size, folder):
    encoded = name.encode("utf-16le")
    content = struct.pack("<QQQQQQQIIBB", parent, FILETIME, FILETIME, FILETIME, FILETIME, (size + 7) // 8 * 8, size,
                          0x10000000 if folder else 0x20, 0, len(name), 1) + encoded
    return resident(0x30, content, 1, indexed=1)


# An empty $I30 index root: the entries header and the end entry.
INDEX_ROOT = struct.pack("<IIIB3x", 0x30, 1, 4096, 1) + struct.pack("<IIIB3x", 0x10, 0x20, 0x20, 0) + \
    struct.pack("<QHHI", 0, 0x10, 0, 2)


def main():
    image = sys.argv[1]
    records = int(sys.argv[2]) if len(sys.argv) > 2 else 5_000_000
    folders = int(sys.argv[3]) if len(sys.argv) > 3 else 50_000
    top = max(1, folders // 10)
    with open(image, "r+b") as f:
        boot = bytearray(f.read(512))
        bps, spc = struct.unpack_from("<HB", boot, 0x0B)
        assert bps * spc == CLUSTER, "make the volume with -c 4096"
        total_sectors, mft_lcn, mirror_lcn = struct.unpack_from("<QQQ", boot, 0x28)
        mft_clusters = records * RECORD // CLUSTER
        bitmap_bytes = (records + 7) // 8
        bitmap_clusters = (bitmap_bytes + CLUSTER - 1) // CLUSTER
        # mkntfs puts the mirror in the middle of the volume and the log file just after it: the
        # new MFT and its bitmap go near the end, 64 MiB before it.
        clusters = total_sectors * bps // CLUSTER
        new_lcn = clusters - mft_clusters - bitmap_clusters - (64 << 20) // CLUSTER
        bitmap_lcn = new_lcn + mft_clusters
        assert new_lcn > clusters // 2 + (128 << 20) // CLUSTER, "the image is too small: make it 12 GiB"

        # The system's own records, and the in-use bits of the first 64.
        f.seek(mft_lcn * CLUSTER)
        system = bytearray(f.read(FIRST_FOLDER * RECORD))
        old0 = unfixed(system[:RECORD])
        at = struct.unpack_from("<H", old0, 0x14)[0]
        old_bitmap = None
        attributes = []
        while True:
            kind, length = struct.unpack_from("<II", old0, at)
            if kind == 0xFFFFFFFF:
                break
            attr_id = struct.unpack_from("<H", old0, at + 0x0E)[0]
            if kind == 0x80:
                attributes.append(non_resident(0x80, attr_id, new_lcn, mft_clusters, records * RECORD))
            elif kind == 0xB0:
                runs_at = struct.unpack_from("<H", old0, at + 0x20)[0]
                header = old0[at + runs_at]
                count = header & 0x0F
                offset_bytes = header >> 4
                first = int.from_bytes(old0[at + runs_at + 1 + count:at + runs_at + 1 + count + offset_bytes], "little")
                f.seek(first * CLUSTER)
                old_bitmap = f.read(8)
                attributes.append(non_resident(0xB0, attr_id, bitmap_lcn, bitmap_clusters, bitmap_bytes))
            else:
                attributes.append(bytes(old0[at:at + length]))
            at += length
        new0 = bytearray(old0[:0x38]) + b"".join(attributes) + struct.pack("<II", 0xFFFFFFFF, 0)
        struct.pack_into("<I", new0, 0x18, len(new0))
        new0 += bytes(RECORD - len(new0))
        system[:RECORD] = fixed_up(new0)
        # Records past the system's that mkntfs left unwritten stay free and empty.
        for n in range(FIRST_FOLDER):
            if system[n * RECORD:n * RECORD + 4] != b"FILE":
                system[n * RECORD:(n + 1) * RECORD] = bytes(RECORD)

        bitmap = bytearray(bitmap_bytes)
        bitmap[:8] = old_bitmap

        def in_use(n):
            bitmap[n >> 3] |= 1 << (n & 7)

        # The folders, then files in turn deleted and live.
        step = 4096
        f.seek(new_lcn * CLUSTER)
        f.write(system)
        folder_refs = []
        for n in range(FIRST_FOLDER, FIRST_FOLDER + folders):
            folder_refs.append(n | 1 << 48)
        data = bytes(range(37))
        chunk = []
        written = FIRST_FOLDER
        for n in range(FIRST_FOLDER, records):
            k = n - FIRST_FOLDER
            if k < folders:
                parent = 5 | 5 << 48 if k < top else folder_refs[k % top]
                name = "folder%05d" % k if k < top else "sub%05d" % k
                chunk.append(record(n, 1, 0x03, [standard_information(0x10), file_name(parent, name, 0, True),
                                                 resident(0x90, INDEX_ROOT, 2, "$I30")]))
                in_use(n)
            else:
                f_index = k - folders
                deleted = f_index % 2 == 0
                parent = folder_refs[f_index % folders]
                name = "file%07d.%s" % (f_index, ("doc", "txt", "jpg", "pdf")[f_index % 4])
                chunk.append(record(n, 2 if deleted else 1, 0x00 if deleted else 0x01,
                                    [standard_information(), file_name(parent, name, len(data), False),
                                     resident(0x80, data, 2)]))
                if not deleted:
                    in_use(n)
            if len(chunk) == step:
                f.write(b"".join(chunk))
                written += len(chunk)
                chunk = []
        f.write(b"".join(chunk))
        f.seek(bitmap_lcn * CLUSTER)
        f.write(bitmap)

        # The mirror's first record, and the boot sectors (the backup lies past the last sector).
        f.seek(mirror_lcn * CLUSTER)
        f.write(system[:RECORD])
        struct.pack_into("<Q", boot, 0x30, new_lcn)
        f.seek(0)
        f.write(boot)
        f.seek(total_sectors * bps)
        backup = bytearray(f.read(512))
        if backup[3:7] == b"NTFS":
            struct.pack_into("<Q", backup, 0x30, new_lcn)
            f.seek(total_sectors * bps)
            f.write(backup)


if __name__ == "__main__":
    main()
