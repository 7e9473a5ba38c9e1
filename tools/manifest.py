#!/usr/bin/env python3
"""Helpers for the volume generators in tools/make-*-volumes.sh.

  manifest.py content LIST OUTDIR
      Make the content files named in LIST (lines "id kind size [seed]") in OUTDIR.
      Every file is deterministic: the same line gives the same bytes on every run.

  manifest.py build --fs fat|ntfs --image IMG --events EVENTS --src DIR --out TSV
                    [--before IMG] [--fls FLS]
      Replay the event log that the shell helpers wrote while filling the volume,
      find every file again in the finished image with our own small FAT / NTFS
      readers, check the result against The Sleuth Kit (fls, icat), and write the
      manifest.  --before names a copy of the image taken just before it was
      formatted over; the files of that earlier volume are then looked for in
      the regions the new format left alone.

  manifest.py fat-list IMG / ntfs-list IMG
      Print what the readers see (for debugging a generator).

Python 3 standard library only.
"""

import hashlib
import math
import os
import random
import struct
import subprocess
import sys
import time
import types
import zipfile
import zlib
import io

# ----------------------------------------------------------------------------
# Text material.  Content is built from these sentences so that text previews
# show something a person could have written.

EN_SENTENCES = [
    "The quarterly figures were sent to the board on Monday morning.",
    "Please keep a copy of the signed contract in the shared folder.",
    "We met at the station at half past eight and took the slow train to the coast.",
    "The garden needs water twice a week until the rain comes back.",
    "Remember to bring the charger, the spare batteries and the blue notebook.",
    "Invoice 2026-114 was paid in full; the receipt is attached.",
    "Grandma's recipe calls for three eggs, a cup of flour and a pinch of salt.",
    "The meeting moved to Thursday because the projector was broken.",
    "Backups run every night at two o'clock and are kept for thirty days.",
    "Our flight lands at 14:35, so lunch will be late.",
    "The new printer on the second floor only accepts A4 paper.",
    "Thank you for the lovely evening; the soup was excellent.",
    "Chapter four still needs a better ending and fewer adjectives.",
    "The budget for the school trip is 1,250 euros, including the bus.",
    "If the light blinks red, unplug the router and wait ten seconds.",
    "She painted the kitchen yellow and regretted it within a week.",
    "All volunteers should arrive by nine and sign in at the front desk.",
    "The photographs from the wedding are in the folder named June.",
    "Temperature in the server room stayed below twenty-two degrees all month.",
    "Do not forget: the library closes early on Saturdays.",
    "Minutes were taken by Anna and approved without changes.",
    "The hiking trail is closed after the storm, so we took the river path.",
    "Version 3.2 fixes the crash when the list is empty.",
    "He planted tomatoes, beans and a row of sunflowers along the fence.",
]

RU_SENTENCES = [
    "Мы приехали на море в начале июля, и погода была прекрасной.",
    "Фотографии лежат в папке «Отпуск», не удаляйте их, пожалуйста.",
    "Встреча перенесена на четверг, в десять часов утра.",
    "Список покупок: хлеб, молоко, яблоки и немного сыра.",
]

JA_SENTENCES = [
    "明日の会議は午前十時から始まります。",
    "資料は共有フォルダに保存してください。",
    "週末は雨の予報なので、傘を忘れないでください。",
    "新しいプリンターは二階の会議室にあります。",
]

FR_SENTENCES = [
    "Curriculum vitae : ingénieure système, dix ans d'expérience.",
    "Compétences : réseaux, sauvegardes, récupération de données.",
    "Langues : français, anglais, un peu d'allemand.",
]


def rng_for(seed):
    return random.Random(hashlib.sha256(seed.encode("utf-8")).digest())


def prose(rnd, nbytes, pool=EN_SENTENCES, para=5):
    """Paragraphs of sentences drawn from pool, at least nbytes long (UTF-8)."""
    out, total, n = [], 0, 0
    while total < nbytes:
        s = rnd.choice(pool)
        n += 1
        sep = "\n\n" if n % para == 0 else " "
        out.append(s + sep)
        total += len((s + sep).encode("utf-8"))
    return "".join(out)


def exact_text(rnd, size, pool=EN_SENTENCES, header=""):
    """UTF-8 text of exactly size bytes (padded with spaces, ends in a newline)."""
    body = (header + prose(rnd, size, pool)).encode("utf-8")
    if size <= 0:
        return b""
    body = body[:size]
    # do not leave a cut multi-byte character behind
    while body and (body[-1] & 0xC0) == 0x80:
        body = body[:-1]
    if body and body[-1] >= 0xC0:
        body = body[:-1]
    body = body + b" " * (size - len(body))
    return body[:-1] + b"\n"


# ----------------------------------------------------------------------------
# Pictures.  Each is a small scene: a sky-to-ground gradient, a sun and a few
# hills, coloured by the seed, so no two pictures are alike.

def scene(rnd, w, h):
    sky = (rnd.randint(60, 140), rnd.randint(120, 200), rnd.randint(200, 255))
    ground = (rnd.randint(30, 90), rnd.randint(100, 170), rnd.randint(20, 70))
    sun = (rnd.randint(0, w), rnd.randint(0, h // 3), rnd.randint(max(3, h // 12), max(4, h // 6)))
    hills = [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0.5, 3.0), rnd.uniform(0.08, 0.2)) for _ in range(3)]
    px = bytearray(w * h * 3)
    for y in range(h):
        for x in range(w):
            hy = 0.6 + sum(a * math.sin(f * x / w * 2 * math.pi + p) for p, f, a in hills) / 3
            if y > hy * h:
                t = (y - hy * h) / max(1, h - hy * h)
                c = tuple(int(g * (1 - 0.4 * t)) for g in ground)
            else:
                t = y / max(1, h)
                c = tuple(int(s * (1 - 0.3 * t) + 255 * 0.3 * t) for s in sky)
                dx, dy = x - sun[0], y - sun[1]
                if dx * dx + dy * dy <= sun[2] * sun[2]:
                    c = (255, 220, 80)
            i = (y * w + x) * 3
            px[i:i + 3] = bytes(min(255, max(0, v)) for v in c)
    return px


def png_bytes(rnd, w, h):
    px = scene(rnd, w, h)
    raw = b"".join(b"\x00" + bytes(px[y * w * 3:(y + 1) * w * 3]) for y in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"tEXt", b"Software\x00Tallowin fixture generator")
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_bytes(rnd, w, h):
    px = scene(rnd, w, h)
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = px[(y * w + x) * 3:(y * w + x) * 3 + 3]
            line += bytes((b, g, r))
        data += line + b"\x00" * (row - w * 3)
    hdr = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return hdr + info + bytes(data)


def gif_bytes(rnd, w, h):
    px = scene(rnd, w, h)
    # 6x6x6 colour cube palette
    pal = bytearray()
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal += bytes((r * 51, g * 51, b * 51))
    pal += b"\x00" * (768 - len(pal))
    idx = bytes((px[i] * 6 // 256) * 36 + (px[i + 1] * 6 // 256) * 6 + (px[i + 2] * 6 // 256)
                for i in range(0, len(px), 3))
    # LZW, minimum code size 8
    clear, eoi = 256, 257
    out, acc, nacc = bytearray(), 0, 0
    size = 9
    table = {bytes([i]): i for i in range(256)}
    nxt = 258

    def emit(code):
        nonlocal acc, nacc
        acc |= code << nacc
        nacc += size
        while nacc >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nacc -= 8
    emit(clear)
    cur = b""
    for b in idx:
        c = cur + bytes([b])
        if c in table:
            cur = c
            continue
        emit(table[cur])
        if nxt < 4096:
            table[c] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(256)}
            nxt, size = 258, 9
        cur = bytes([b])
    if cur:
        emit(table[cur])
    emit(eoi)
    if nacc:
        out.append(acc & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF7, 0, 0) + bytes(pal)
            + b"\x21\xfe" + bytes([26]) + b"Tallowin fixture generator" + b"\x00"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x08" + blocks + b"\x00\x3b")


# Baseline JPEG (YCbCr 4:4:4, the example tables of the JPEG standard).
ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
          13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59,
          52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
Q_LUM = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
         14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113,
         92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
Q_CHR = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
         47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
DC_LUM = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHR = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUM = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728"
    "292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a83848586878889"
    "8a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2"
    "e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHR = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a26"
    "2728292a35363738393a434445464748494a535455565758595a636465666768696a737475767778797a828384858687"
    "88898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9da"
    "e2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def huff_codes(table):
    bits, vals = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def jpeg_bytes(rnd, w, h, quality=80):
    px = scene(rnd, w, h)
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    ql = [min(255, max(1, (q * scale + 50) // 100)) for q in Q_LUM]
    qc = [min(255, max(1, (q * scale + 50) // 100)) for q in Q_CHR]
    cos = [[(math.sqrt(0.125) if u == 0 else 0.5) * math.cos((2 * x + 1) * u * math.pi / 16)
            for x in range(8)] for u in range(8)]
    hdc = [huff_codes(DC_LUM), huff_codes(DC_CHR)]
    hac = [huff_codes(AC_LUM), huff_codes(AC_CHR)]
    out = bytearray()
    acc, nacc = 0, 0

    def put(code, length):
        nonlocal acc, nacc
        acc = (acc << length) | code
        nacc += length
        while nacc >= 8:
            b = (acc >> (nacc - 8)) & 0xFF
            out.append(b)
            if b == 0xFF:
                out.append(0)
            nacc -= 8
        acc &= (1 << nacc) - 1

    def magnitude(v):
        n = abs(v).bit_length()
        return n, (v if v >= 0 else v + (1 << n) - 1)

    ycc = []
    for i in range(0, len(px), 3):
        r, g, b = px[i], px[i + 1], px[i + 2]
        ycc.append((0.299 * r + 0.587 * g + 0.114 * b,
                    -0.1687 * r - 0.3313 * g + 0.5 * b + 128,
                    0.5 * r - 0.4187 * g - 0.0813 * b + 128))
    pred = [0, 0, 0]
    for by in range(0, h, 8):
        for bx in range(0, w, 8):
            for comp in range(3):
                blk = [[ycc[min(h - 1, by + y) * w + min(w - 1, bx + x)][comp] - 128 for x in range(8)]
                       for y in range(8)]
                tmp = [[sum(cos[u][x] * blk[y][x] for x in range(8)) for u in range(8)] for y in range(8)]
                coef = [[sum(cos[v][y] * tmp[y][u] for y in range(8)) for u in range(8)] for v in range(8)]
                q = ql if comp == 0 else qc
                zz = [int(round(coef[k // 8][k % 8] / q[k])) for k in ZIGZAG]
                t = 0 if comp == 0 else 1
                diff = zz[0] - pred[comp]
                pred[comp] = zz[0]
                n, bits = magnitude(diff)
                put(*hdc[t][n])
                if n:
                    put(bits, n)
                run = 0
                for k in range(1, 64):
                    v = zz[k]
                    if v == 0:
                        run += 1
                        continue
                    while run > 15:
                        put(*hac[t][0xF0])
                        run -= 16
                    n, bits = magnitude(v)
                    put(*hac[t][(run << 4) | n])
                    put(bits, n)
                    run = 0
                if run:
                    put(*hac[t][0x00])
    if nacc:
        put((1 << (8 - nacc)) - 1, 8 - nacc)

    def seg(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    def dht(cls, ident, table):
        return bytes([(cls << 4) | ident]) + bytes(table[0]) + bytes(table[1])
    head = b"\xff\xd8" + seg(0xE0, b"JFIF\x00\x01\x01\x00\x00\x48\x00\x48\x00\x00")
    head += seg(0xFE, b"Tallowin fixture generator")
    head += seg(0xDB, b"\x00" + bytes(ql[k] for k in range(64)) + b"\x01" + bytes(qc[k] for k in range(64)))
    head += seg(0xC0, struct.pack(">BHHB", 8, h, w, 3) + b"\x01\x11\x00\x02\x11\x01\x03\x11\x01")
    head += seg(0xC4, dht(0, 0, DC_LUM) + dht(1, 0, AC_LUM) + dht(0, 1, DC_CHR) + dht(1, 1, AC_CHR))
    head += seg(0xDA, b"\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00")
    return head + bytes(out) + b"\xff\xd9"


# ----------------------------------------------------------------------------
# Sound and video.

def wav_bytes(rnd, nbytes, rate=22050):
    nsamp = max(64, (nbytes - 44) // 2)
    notes = [261.63, 293.66, 329.63, 349.23, 392.0, 440.0, 493.88, 523.25]
    seq = [rnd.choice(notes) for _ in range(64)]
    step = rate // 4
    data = bytearray()
    for i in range(nsamp):
        f = seq[(i // step) % len(seq)]
        env = min(1.0, (i % step) / 400) * (1 - (i % step) / step)
        v = int(9000 * env * (math.sin(2 * math.pi * f * i / rate) + 0.3 * math.sin(4 * math.pi * f * i / rate)))
        data += struct.pack("<h", v)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt
            + b"data" + struct.pack("<I", len(data)) + bytes(data))


def mp3_bytes(rnd, nbytes, title):
    """An ID3v2.3 tag and silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz)."""
    def frame(fid, text):
        body = b"\x01" + b"\xff\xfe" + text.encode("utf-16-le")
        return fid + struct.pack(">I", len(body)) + b"\x00\x00" + body
    frames = frame(b"TIT2", title) + frame(b"TPE1", "Tallowin Test Band") + frame(b"TALB", "Fixtures 2026")
    size = len(frames) + 64
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    tag = b"ID3\x03\x00\x00" + syncsafe + frames + b"\x00" * 64
    out = bytearray(tag)
    # Side information all zero means no main data: every granule decodes to silence, and the
    # rest of each frame is ancillary data, which players skip.  It carries a readable note.
    note = ("frame of %s " % title).encode("utf-8")
    n = 0
    while len(out) < nbytes:
        anc = (note * (413 // len(note) + 1))[:413 - 32]
        out += b"\xff\xfb\x90\x64" + b"\x00" * 32 + anc
        n += 1
    return bytes(out)


def avi_bytes(rnd, nframes, w=32, h=24):
    row = (w * 3 + 3) & ~3
    fsize = row * h
    frames = []
    bg = bytes((rnd.randint(40, 120), rnd.randint(20, 80), rnd.randint(10, 60)))  # blue, green, red
    box = bytes((40, 200, 240))
    for f in range(nframes):
        # a ball that bounces across a plain background
        bx = (f * 3) % (2 * (w - 8))
        bx = bx if bx < w - 8 else 2 * (w - 8) - bx
        by = abs((f * 2) % (2 * (h - 8)) - (h - 8))
        fr = bytearray()
        for y in range(h):
            line = bytearray()
            for x in range(w):
                line += box if bx <= x < bx + 8 and by <= y < by + 8 else bg
            fr += line + b"\x00" * (row - w * 3)
        frames.append(bytes(fr))

    def ck(fcc, data):
        return fcc + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) & 1 else b"")

    def lst(fcc, data):
        return b"LIST" + struct.pack("<I", len(data) + 4) + fcc + data
    avih = struct.pack("<IIIIIIIIIIIIII", 100000, fsize * 10, 0, 0x10, nframes, 0, 1, fsize, w, h, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, 10, 0, nframes, fsize,
                       0xFFFFFFFF, 0, 0, 0, w, h)
    strf = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, fsize, 0, 0, 0, 0)
    hdrl = lst(b"hdrl", ck(b"avih", avih) + lst(b"strl", ck(b"strh", strh) + ck(b"strf", strf)))
    movi_body = b""
    idx = b""
    off = 4
    for fr in frames:
        c = ck(b"00db", fr)
        idx += b"00db" + struct.pack("<III", 0x10, off, len(fr))
        off += len(c)
        movi_body += c
    body = b"AVI " + hdrl + lst(b"movi", movi_body) + ck(b"idx1", idx)
    return b"RIFF" + struct.pack("<I", len(body)) + body


# ----------------------------------------------------------------------------
# Programs: a small but well-formed PE32 image.

def pe_bytes(rnd, nbytes, dll, name):
    text_size = max(0x200, ((nbytes - 0x400) // 2 + 0x1FF) & ~0x1FF)
    code = bytearray(b"\x55\x89\xe5\x31\xc0\x5d\xc3")  # push ebp; mov ebp,esp; xor eax,eax; pop ebp; ret
    ops = [b"\x90", b"\x31\xc0", b"\x89\xc3", b"\x83\xc0\x01", b"\x50", b"\x58", b"\x8b\x45\x08", b"\xcc"]
    while len(code) < text_size:
        code += rnd.choice(ops)
    code = bytes(code[:text_size])
    strings = ("%s\x00Tallowin fixture generator\x00FileVersion 1.0.%d\x00" % (name, rnd.randint(1, 999)))
    rdata = strings.encode("ascii")
    rdata_size = max(0x200, ((nbytes - 0x400 - text_size) + 0x1FF) & ~0x1FF)
    rdata = (rdata * (rdata_size // len(rdata) + 1))[:rdata_size]
    dos = bytearray(0x80)
    dos[0:2] = b"MZ"
    struct.pack_into("<HHHHHHHHHHHHH", dos, 2, 0x90, 3, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0, 0x40, 0)
    struct.pack_into("<I", dos, 0x3C, 0x80)
    stub = b"\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x01\x4c\xcd\x21This program cannot be run in DOS mode.\r\r\n$"
    dos[0x40:0x40 + len(stub)] = stub
    chars = 0x0102 | (0x2000 if dll else 0)
    coff = struct.pack("<HHIIIHH", 0x14C, 2, 1794000000, 0, 0, 0xE0, chars)
    base = 0x10000000 if dll else 0x400000
    text_rva, rdata_rva = 0x1000, 0x1000 + ((text_size + 0xFFF) & ~0xFFF)
    image_size = rdata_rva + ((rdata_size + 0xFFF) & ~0xFFF)
    opt = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 14, 0, text_size, rdata_size, 0, text_rva,
                      text_rva, rdata_rva, base, 0x1000, 0x200, 6, 0, 1, 0, 6, 0, 0, image_size, 0x400, 0,
                      3, 0x8140 if dll else 0x8100, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    opt += b"\x00" * (16 * 8)
    sect = struct.pack("<8sIIIIIIHHI", b".text", text_size, text_rva, text_size, 0x400, 0, 0, 0, 0, 0x60000020)
    sect += struct.pack("<8sIIIIIIHHI", b".rdata", rdata_size, rdata_rva, rdata_size, 0x400 + text_size,
                        0, 0, 0, 0, 0x40000040)
    head = bytes(dos) + b"PE\x00\x00" + coff + opt + sect
    head += b"\x00" * (0x400 - len(head))
    return head + code + rdata


# ----------------------------------------------------------------------------
# Documents and web files.

def rtf_doc(rnd, nbytes, pool, title):
    def esc(s):
        o = []
        for ch in s:
            c = ord(ch)
            if ch in "\\{}":
                o.append("\\" + ch)
            elif c < 128:
                o.append(ch)
            else:
                o.append("\\u%d?" % (c if c < 32768 else c - 65536))
        return "".join(o)
    head = ("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}"
            "{\\info{\\title %s}{\\author Tallowin}}\\f0\\fs24\n{\\b\\fs32 %s}\\par\\par\n" % (esc(title), esc(title)))
    body = []
    size = len(head)
    while size < nbytes - 8:
        p = esc(prose(rnd, 300, pool).replace("\n\n", " ").strip()) + "\\par\n"
        body.append(p)
        size += len(p)
    return (head + "".join(body) + "}\n").encode("ascii")


def xls_doc(rnd, nbytes, title):
    rows = []
    head = ('<?xml version="1.0"?>\n<?mso-application progid="Excel.Sheet"?>\n'
            '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" '
            'xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">\n'
            ' <Worksheet ss:Name="%s">\n  <Table>\n'
            '   <Row><Cell><Data ss:Type="String">Date</Data></Cell><Cell><Data ss:Type="String">Item</Data></Cell>'
            '<Cell><Data ss:Type="String">Amount</Data></Cell></Row>\n' % title)
    tail = "  </Table>\n </Worksheet>\n</Workbook>\n"
    items = ["Rent", "Groceries", "Electricity", "Internet", "Train tickets", "Books", "Coffee", "Insurance"]
    size = len(head) + len(tail)
    d = 0
    while size < nbytes:
        d += 1
        r = ('   <Row><Cell><Data ss:Type="String">2026-%02d-%02d</Data></Cell><Cell><Data ss:Type="String">%s'
             '</Data></Cell><Cell><Data ss:Type="Number">%.2f</Data></Cell></Row>\n'
             % (1 + (d // 28) % 12, 1 + d % 28, rnd.choice(items), rnd.uniform(2, 900)))
        rows.append(r)
        size += len(r)
    return (head + "".join(rows) + tail).encode("utf-8")


def pdf_doc(rnd, nbytes, title):
    lines = []
    text = prose(rnd, max(200, nbytes), EN_SENTENCES).replace("\n\n", " \n").split(" ")
    cur = ""
    for word in text:
        if len(cur) + len(word) > 80 or word == "\n":
            lines.append(cur.strip())
            cur = ""
        cur += word + " "
    lines.append(cur.strip())
    pages = [lines[i:i + 45] for i in range(0, len(lines), 45)]
    objs = {}
    kids = []
    n = 5
    out_pages = []
    budget = nbytes
    for pl in pages:
        def esc(s):
            return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        stream = "BT /F1 11 Tf 56 780 Td 14 TL (%s) Tj\n" % esc(title)
        stream += "".join("T* (%s) Tj\n" % esc(l) for l in pl) + "ET\n"
        out_pages.append(stream)
        budget -= len(stream) + 200
        if budget <= 0:
            break
    for stream in out_pages:
        page, content = n, n + 1
        n += 2
        kids.append(page)
        objs[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents %d 0 R >>" % content
        objs[content] = "<< /Length %d >>\nstream\n%sendstream" % (len(stream), stream)
    objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    objs[3] = "<< /Title (%s) /Producer (Tallowin fixture generator) >>" % title
    objs[4] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offs = {}
    for k in sorted(objs):
        offs[k] = len(out)
        out += ("%d 0 obj\n%s\nendobj\n" % (k, objs[k])).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (n,)).encode()
    for k in range(1, n):
        out += ("%010d 00000 n \n" % offs[k]).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (n, xref)).encode()
    return bytes(out)


def html_doc(rnd, nbytes, title):
    head = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n'
            '<link rel="stylesheet" href="style.css">\n</head>\n<body>\n<h1>%s</h1>\n' % (title, title))
    tail = '<p><a href="index.htm">Back to the start page</a></p>\n</body>\n</html>\n'
    body = []
    size = len(head) + len(tail)
    while size < nbytes:
        p = "<p>%s</p>\n" % prose(rnd, 250).replace("\n\n", " ").strip()
        body.append(p)
        size += len(p)
    return (head + "".join(body) + tail).encode("utf-8")


def css_doc(rnd, nbytes):
    sels = ["body", "h1", "h2", "p", "a", "a:hover", ".menu", ".menu li", "#footer", "table", "td", ".note"]
    props = [("color", ["#333", "#1a4d80", "#884400", "navy"]), ("margin", ["0", "4px 8px", "1em 0"]),
             ("font-family", ["Georgia, serif", "Verdana, sans-serif"]), ("padding", ["2px", "0.5em"]),
             ("background", ["#fff", "#f4f0e8", "#e8eef4"]), ("font-size", ["90%", "1.2em", "14px"])]
    out = "/* site style sheet */\n"
    i = 0
    while len(out) < nbytes:
        s = sels[i % len(sels)] + ("" if i < len(sels) else ".v%d" % i)
        decl = "".join("  %s: %s;\n" % (p, rnd.choice(v)) for p, v in rnd.sample(props, 3))
        out += "%s {\n%s}\n" % (s, decl)
        i += 1
    return out.encode("ascii")


def js_doc(rnd, nbytes):
    out = "// page scripts\n'use strict';\n"
    i = 0
    while len(out) < nbytes:
        i += 1
        out += ("function update%d(list) {\n  let total = 0;\n  for (const item of list) {\n"
                "    total += item.price * %d;\n  }\n  document.getElementById('sum%d').textContent = total.toFixed(2);\n"
                "  return total;\n}\n\n" % (i, rnd.randint(1, 9), i))
    return out.encode("ascii")


def zip_doc(rnd, nbytes):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        k = 0
        while buf.tell() < nbytes - 200:
            k += 1
            info = zipfile.ZipInfo("notes/part%02d.txt" % k, date_time=(2026, 11, 2, 9, 15, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            # a little noise so the archive grows with its content
            txt = prose(rnd, 1500) + "".join(rnd.choice("abcdefghijklmnopqrstuvwxyz0123456789 ") for _ in range(400))
            z.writestr(info, txt)
    return buf.getvalue()


def make_content(kind, size, seed):
    rnd = rng_for(seed)
    title = seed.split("/")[-1]
    if kind == "txt":
        return exact_text(rnd, size)
    if kind == "txt-ru":
        return exact_text(rnd, size, RU_SENTENCES + EN_SENTENCES[:4])
    if kind == "txt-ja":
        return exact_text(rnd, size, JA_SENTENCES)
    if kind == "txt-fr":
        return exact_text(rnd, size, FR_SENTENCES)
    if kind == "doc":
        return rtf_doc(rnd, size, EN_SENTENCES, title)
    if kind == "doc-fr":
        return rtf_doc(rnd, size, FR_SENTENCES + EN_SENTENCES[:3], title)
    if kind == "xls":
        return xls_doc(rnd, size, title)
    if kind == "pdf":
        return pdf_doc(rnd, size, title)
    if kind in ("png", "bmp", "gif", "jpg"):
        # size is the wanted picture width; the height keeps a 4:3 shape
        w = max(8, size)
        h = max(6, w * 3 // 4)
        return {"png": png_bytes, "bmp": bmp_bytes, "gif": gif_bytes, "jpg": jpeg_bytes}[kind](rnd, w, h)
    if kind == "wav":
        return wav_bytes(rnd, size)
    if kind == "mp3":
        return mp3_bytes(rnd, size, title)
    if kind == "avi":
        return avi_bytes(rnd, max(2, size // 2400))
    if kind in ("exe", "dll"):
        return pe_bytes(rnd, size, kind == "dll", title)
    if kind == "htm":
        return html_doc(rnd, size, title)
    if kind == "css":
        return css_doc(rnd, size)
    if kind == "js":
        return js_doc(rnd, size)
    if kind == "zip":
        return zip_doc(rnd, size)
    if kind == "bin":
        return bytes(rnd.getrandbits(8) for _ in range(size))
    if kind == "pattern":
        # low-entropy filler that still differs from file to file and never starts a cluster
        # with anything a scanner could take for a record or a folder
        line = ("filler %s " % seed).encode()
        line = line + b"-" * (64 - len(line) % 64 or 64)
        return (line * (size // len(line) + 1))[:size]
    raise SystemExit("unknown content kind: %s" % kind)


def cmd_content(listfile, outdir):
    os.makedirs(outdir, exist_ok=True)
    with open(listfile, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            ident, kind, size = parts[0], parts[1], int(parts[2])
            seed = parts[3] if len(parts) > 3 else ident
            data = make_content(kind, size, seed)
            if size and not any(data):
                raise SystemExit("content %s came out all zero" % ident)
            with open(os.path.join(outdir, ident), "wb") as o:
                o.write(data)


# ----------------------------------------------------------------------------
# A FAT reader: enough to find every directory entry, live or deleted.

def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def u64(b, o):
    return struct.unpack_from("<Q", b, o)[0]


class FatEntry:
    pass


class Fat:
    def __init__(self, data):
        self.d = data
        b = data
        self.bps = u16(b, 11)
        self.spc = b[13]
        self.rsv = u16(b, 14)
        self.nfats = b[16]
        self.rootent = u16(b, 17)
        tot = u16(b, 19) or u32(b, 32)
        fsz = u16(b, 22) or u32(b, 36)
        self.fatsz = fsz
        self.rootsecs = (self.rootent * 32 + self.bps - 1) // self.bps
        self.first_data = self.rsv + self.nfats * fsz + self.rootsecs
        self.clusters = (tot - self.first_data) // self.spc
        self.kind = 12 if self.clusters < 4085 else 16 if self.clusters < 65525 else 32
        self.rootclus = u32(b, 44) if self.kind == 32 else 0
        self.bpc = self.bps * self.spc
        self.fat_off = self.rsv * self.bps
        self.tsk_first = self.rsv + self.nfats * fsz  # The Sleuth Kit numbers entries from here

    def next(self, c):
        if self.kind == 16:
            v = u16(self.d, self.fat_off + 2 * c)
            return v if v < 0xFFF8 else None
        v = u32(self.d, self.fat_off + 4 * c) & 0x0FFFFFFF
        return v if v < 0x0FFFFFF8 else None

    def chain(self, c):
        out, seen = [], set()
        while c is not None and 2 <= c < self.clusters + 2 and c not in seen:
            seen.add(c)
            out.append(c)
            c = self.next(c)
        return out

    def coff(self, c):
        return (self.first_data + (c - 2) * self.spc) * self.bps

    def read_contiguous(self, first, size):
        if first < 2 or size == 0:
            return b""
        o = self.coff(first)
        return self.d[o:o + size]

    def read_chain(self, first, size):
        out = b"".join(self.d[self.coff(c):self.coff(c) + self.bpc] for c in self.chain(first))
        return out[:size]

    def tsk_inode(self, off):
        return (off // self.bps - self.tsk_first) * (self.bps // 32) + (off % self.bps) // 32 + 3

    def folder_spans(self, first, deleted):
        """Byte spans of a folder: the fixed FAT16 root, a cluster chain, or the first cluster
        of a deleted folder (its chain is gone)."""
        if first == 0:
            if self.kind == 32:
                return [(self.coff(c), self.bpc) for c in self.chain(self.rootclus)]
            o = (self.rsv + self.nfats * self.fatsz) * self.bps
            return [(o, self.rootsecs * self.bps)]
        if deleted:
            return [(self.coff(first), self.bpc)]
        return [(self.coff(c), self.bpc) for c in self.chain(first)]

    def entries(self):
        out = []
        seen = set()

        def walk(first, path, deleted_dir, depth):
            if depth > 64 or (first in seen and first != 0):
                return
            seen.add(first)
            lfn = []
            pos = 0
            for span_off, span_len in self.folder_spans(first, deleted_dir):
                for o in range(span_off, span_off + span_len, 32):
                    e = self.d[o:o + 32]
                    if e[0] == 0:
                        return
                    if e[11] == 0x0F:
                        units = e[1:11] + e[14:26] + e[28:32]
                        s = units.decode("utf-16-le", "replace")
                        cut = s.find("\x00")
                        if cut >= 0:
                            s = s[:cut]
                        lfn.insert(0, (e[0], e[13], s.replace("\uffff", "")))
                        pos += 32
                        continue
                    ent = FatEntry()
                    ent.off = o
                    ent.pos = pos
                    ent.folder = path
                    ent.folder_first = first
                    ent.raw = bytes(e[:11])
                    ent.attr = e[11]
                    ent.case = e[12]
                    ent.deleted = e[0] == 0xE5
                    ent.first = u16(e, 26) | ((u16(e, 20) << 16) if self.kind == 32 else 0)
                    ent.size = u32(e, 28)
                    ent.wtime, ent.wdate = u16(e, 22), u16(e, 24)
                    ent.lfn = None
                    if lfn:
                        name = "".join(p[2] for p in lfn)
                        csums = {p[1] for p in lfn}
                        raw = bytearray(ent.raw)
                        cands = range(256) if ent.deleted else [raw[0]]
                        for c0 in cands:
                            raw[0] = c0
                            s = 0
                            for ch in raw:
                                s = (((s & 1) << 7) + (s >> 1) + ch) & 0xFF
                            if s in csums and len(csums) == 1:
                                ent.lfn = name
                                break
                    lfn = []
                    base = ent.raw[:8].decode("latin-1").rstrip()
                    ext = ent.raw[8:11].decode("latin-1").rstrip()
                    if ent.case & 0x08:
                        base = base.lower()
                    if ent.case & 0x10:
                        ext = ext.lower()
                    ent.short = base + ("." + ext if ext else "")
                    ent.name = ent.lfn if ent.lfn is not None else ent.short
                    ent.is_dir = bool(ent.attr & 0x10)
                    ent.is_label = bool(ent.attr & 0x08) and not ent.is_dir
                    pos += 32
                    if ent.short in (".", ".."):
                        continue
                    out.append(ent)
                    if ent.is_dir and ent.first >= 2:
                        walk(ent.first, path + [ent.name], ent.deleted or deleted_dir, depth + 1)
        walk(0, [], False, 0)
        return out


def fat_name_matches(plan_name, ent):
    """A deleted short name has lost its first character; compare the rest."""
    if ent.lfn is not None:
        return ent.lfn == plan_name
    s = ent.short
    if ent.deleted:
        return len(s) == len(plan_name) and s[1:].lower() == plan_name[1:].lower()
    return s.lower() == plan_name.lower()


def fat_folder_matches(plan_folder, ent_folder):
    parts = [p for p in plan_folder.split("/") if p]
    if len(parts) != len(ent_folder):
        return False
    for a, b in zip(parts, ent_folder):
        if a == b:
            continue
        if len(a) == len(b) and a[1:].lower() == b[1:].lower():
            continue  # a deleted folder without a long name
        return False
    return True


# ----------------------------------------------------------------------------
# An NTFS reader: file records, their names, parents and data.

class NtfsRecord:
    pass


class Ntfs:
    def __init__(self, data):
        self.d = data
        b = data
        self.bps = u16(b, 11)
        spc = b[13]
        self.spc = spc if spc < 0x80 else 1 << (256 - spc)
        self.bpc = self.bps * self.spc
        self.mft_lcn = u64(b, 0x30)
        cpr = struct.unpack_from("<b", b, 0x40)[0]
        self.rec_size = cpr * self.bpc if cpr > 0 else 1 << (-cpr)
        self.total_clusters = u64(b, 0x28) // self.spc
        rec0 = self.parse_at(self.mft_lcn * self.bpc)
        self.mft_runs = rec0.data[""]["runs"]
        self.mft_size = rec0.data[""]["size"]

    def mft_extents(self):
        """Byte ranges of the volume that hold the MFT."""
        out = []
        for lcn, n in self.mft_runs:
            if lcn is not None:
                out.append((lcn * self.bpc, n * self.bpc))
        return out

    def record_offset(self, num):
        pos = num * self.rec_size
        for lcn, n in self.mft_runs:
            span = n * self.bpc
            if pos < span:
                return None if lcn is None else lcn * self.bpc + pos
            pos -= span
        return None

    def record(self, num):
        off = self.record_offset(num)
        return None if off is None else self.parse_at(off)

    def parse_at(self, off):
        r = NtfsRecord()
        r.off = off
        rec = bytearray(self.d[off:off + self.rec_size])
        r.ok = rec[:4] == b"FILE"
        r.raw = bytes(rec)
        r.names, r.data, r.is_dir, r.in_use, r.num = [], {}, False, False, None
        if not r.ok:
            return r
        usa_off, usa_cnt = u16(rec, 4), u16(rec, 6)
        usn = rec[usa_off:usa_off + 2]
        for i in range(1, usa_cnt):
            end = i * 512 - 2
            if end + 2 > len(rec) or rec[end:end + 2] != usn:
                r.ok = False
                return r
            rec[end:end + 2] = rec[usa_off + 2 * i:usa_off + 2 * i + 2]
        r.flags = u16(rec, 0x16)
        r.in_use = bool(r.flags & 1)
        r.num = u32(rec, 0x2C)
        a = u16(rec, 0x14)
        while a + 8 <= len(rec):
            t = u32(rec, a)
            ln = u32(rec, a + 4)
            if t == 0xFFFFFFFF or ln == 0 or a + ln > len(rec):
                break
            nonres = rec[a + 8]
            nlen, noff = rec[a + 9], u16(rec, a + 10)
            aname = rec[a + noff:a + noff + 2 * nlen].decode("utf-16-le")
            if t == 0x30 and not nonres:
                v = a + u16(rec, a + 0x14)
                parent = int.from_bytes(rec[v:v + 6], "little")
                ln_ = rec[v + 0x40]
                ns = rec[v + 0x41]
                r.names.append((ns, parent, rec[v + 0x42:v + 0x42 + 2 * ln_].decode("utf-16-le")))
            elif t in (0x90, 0xA0):
                r.is_dir = True
            elif t == 0x80 and aname not in r.data:
                if nonres:
                    runs, p = [], a + u16(rec, a + 0x20)
                    lcn = 0
                    while p < a + ln and rec[p]:
                        h = rec[p]
                        ls, os_ = h & 0xF, h >> 4
                        n = int.from_bytes(rec[p + 1:p + 1 + ls], "little")
                        if os_:
                            lcn += int.from_bytes(rec[p + 1 + ls:p + 1 + ls + os_], "little", signed=True)
                            runs.append((lcn, n))
                        else:
                            runs.append((None, n))
                        p += 1 + ls + os_
                    r.data[aname] = {"resident": False, "runs": runs, "size": u64(rec, a + 0x30),
                                     "start_vcn": u64(rec, a + 0x10)}
                else:
                    vlen, voff = u32(rec, a + 0x10), u16(rec, a + 0x14)
                    r.data[aname] = {"resident": True, "bytes": bytes(rec[a + voff:a + voff + vlen]),
                                     "size": vlen}
            a += ln
        named = [n for n in r.names if n[0] != 2] or r.names
        r.name = named[-1][2] if named else None
        r.parent = named[-1][1] & 0xFFFFFFFFFFFF if named else None
        return r

    def read_data(self, attr):
        if attr["resident"]:
            return attr["bytes"]
        out = bytearray()
        for lcn, n in attr["runs"]:
            if lcn is None:
                out += b"\x00" * (n * self.bpc)
            else:
                out += self.d[lcn * self.bpc:(lcn + n) * self.bpc]
        return bytes(out[:attr["size"]])

    def path_of(self, rec, lookup=None):
        """Folder path of a record, from its parent references ("/" for the root)."""
        parts, cur, seen = [], rec.parent, set()
        lookup = lookup or self.record
        while cur is not None and cur != 5:
            if cur in seen or len(seen) > 256:
                return None
            seen.add(cur)
            p = lookup(cur)
            if p is None or not p.ok or p.name is None:
                return None
            parts.insert(0, p.name)
            cur = p.parent
        return "/" + "".join(x + "/" for x in parts)


# ----------------------------------------------------------------------------
# The event log: what the shell helpers did to the volume, in order.
#
#   mkdir  PATH  REF  [MARKS]             MARKS "untracked": a folder the manifest leaves out
#   put    PATH  SRC  REF  [MARKS]       REF: NTFS record number or FAT cluster ranges "<3-4><9>";
#                                        SRC "-" is a file the manifest leaves out (space fillers)
#   stream PATH  SRC                     second data stream NAME:STREAM of a file
#   rename OLD NEW                       the file keeps its record, its name changes
#   del    PATH                          the file at PATH was deleted
#   rmtree PATH                          the folder and everything in it were deleted
#   forget PATH                          the deleted file at PATH is expected to be overwritten
#   format                               the volume was formatted over; what came before is old
#
# MARKS are flags the generator asks for and the build checks (for example "dup").

class Instance:
    def __init__(self, kind, path, src, ref, marks, order):
        self.kind, self.path, self.src, self.ref, self.marks, self.order = kind, path, src, ref, marks, order
        self.state = "live"
        self.old = False
        self.streams = []
        self.forgotten = False

    @property
    def folder(self):
        return self.path.rsplit("/", 1)[0] + "/"

    @property
    def name(self):
        return self.path.rsplit("/", 1)[1]


def replay(events_file):
    insts, live = [], {}
    with open(events_file, encoding="utf-8") as f:
        for n, line in enumerate(f):
            parts = line.rstrip("\n").split("\t")
            op = parts[0]
            if op in ("mkdir", "put"):
                path = parts[1]
                if path in live:
                    raise SystemExit("event %d: %s already exists" % (n + 1, path))
                marks = parts[4] if op == "put" and len(parts) > 4 else parts[3] if op == "mkdir" and len(parts) > 3 else ""
                inst = Instance("dir" if op == "mkdir" else "file", path,
                                parts[2] if op == "put" else None,
                                parts[3] if op == "put" else parts[2],
                                set(filter(None, marks.split(","))), n)
                if inst.src == "-" or "untracked" in inst.marks:
                    inst.src, inst.marks = "-", set()
                insts.append(inst)
                live[path] = inst
            elif op == "stream":
                live[parts[1]].streams.append((parts[2], parts[3]))
            elif op == "rename":
                inst = live.pop(parts[1])
                if parts[2] in live:
                    raise SystemExit("event %d: %s already exists" % (n + 1, parts[2]))
                inst.path = parts[2]
                live[parts[2]] = inst
                for i in insts:  # whatever was inside a renamed folder moves with it
                    if i.path.startswith(parts[1] + "/") and live.get(i.path) is i:
                        live.pop(i.path)
                        i.path = parts[2] + i.path[len(parts[1]):]
                        live[i.path] = i
            elif op == "del":
                inst = live.pop(parts[1])
                inst.state = "deleted"
            elif op == "rmtree":
                root = parts[1].rstrip("/")
                for p in sorted([p for p in live if p == root or p.startswith(root + "/")], reverse=True):
                    live.pop(p).state = "deleted"
            elif op == "forget":
                cands = [i for i in insts if i.path == parts[1] and i.state == "deleted" and not i.forgotten]
                cands[-1].forgotten = True
            elif op == "format":
                for i in insts:
                    i.old = True
                live = {}
            else:
                raise SystemExit("event %d: unknown operation %s" % (n + 1, op))
    return insts


def sha(b):
    return hashlib.sha256(b).hexdigest()


def run(cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def icat_hash(image, addr):
    try:
        return sha(run(["icat", image, str(addr)]))
    except subprocess.CalledProcessError:
        return None


def istat_runs(image, addr):
    """How many runs of consecutive clusters istat lists for the unnamed data of a record."""
    out = run(["istat", image, str(addr)]).decode("utf-8", "replace").splitlines()
    clusters, inside = [], False
    for line in out:
        if line.startswith("Type: "):
            inside = line.startswith("Type: $DATA") and "Name: N/A" in line and "Non-Resident" in line
            continue
        if inside:
            clusters += [int(x) for x in line.split()]
    return sum(1 for i, c in enumerate(clusters) if i == 0 or c != clusters[i - 1] + 1)


def name_flags(fs, name, size, is_dir, deep=False):
    """Flags from the name and size alone, and whether the scan that can reach the file (the
    quick scan, or the deep scan for files of an earlier format) drops it."""
    fl = set()
    if is_dir:
        fl.add("dir")
    if fs == "ntfs" and not is_dir:
        if name.startswith("$"):
            fl.add("dollar")
        if "." not in name:
            fl.add("noext")
        if ".tmp" in name:
            fl.add("tmpname")
        if "=" in name:
            fl.add("equals")
    if size == 0 and not is_dir:
        fl.add("empty")
    if fs == "fat":
        dropped = {"dir", "empty"}
    elif deep:
        dropped = {"dir", "dollar", "tmpname", "empty"}
    else:
        dropped = {"dir", "dollar", "noext", "tmpname"}
    if fl & dropped:
        fl.add("filtered")
    return fl


def settle(fl):
    """Flags that only mean something for lost entries: deleted ones, and on FAT the files of an
    earlier format (deep)."""
    if "deleted" not in fl and "deep" not in fl:
        fl -= {"filtered", "intact", "dup"}
    if "empty" in fl:
        fl.discard("intact")
    return fl


def build(args):
    image = args.image
    data = open(image, "rb").read()
    insts = replay(args.events)
    srcdir = args.src
    rows, problems, notes = [], [], []

    def content(inst):
        return open(os.path.join(srcdir, inst.src), "rb").read()

    fls_d = run(["fls", "-r", "-d", "-p", image]).decode("utf-8", "replace")
    if args.fls:
        with open(args.fls, "w", encoding="utf-8") as f:
            f.write(fls_d)
    fls_addrs = set()
    for line in fls_d.splitlines():
        head = line.split("\t", 1)[0]
        addr = head.split()[-1].rstrip(":")
        fls_addrs.add(addr.split("-")[0])

    this_year = time.gmtime().tm_year
    icat_checked = [0, 0]  # deleted files handed to icat, and how many came out whole

    if args.fs == "fat":
        fat = Fat(data)
        ents = fat.entries()
        before = Fat(open(args.before, "rb").read()) if args.before else None
        old_ents = before.entries() if before else []
        used = set()
        for inst in insts:
            if inst.forgotten or inst.src == "-":
                continue
            want_deleted = inst.state == "deleted"
            body = content(inst) if inst.kind == "file" else b""
            ranges = []
            if inst.kind == "file" and inst.ref not in ("", "-"):
                for r in inst.ref.strip("<>").split("><"):
                    a, _, b = r.partition("-")
                    ranges.append((int(a), int(b or a)))
            first = ranges[0][0] if ranges else 0
            pool = old_ents if inst.old else ents
            cands = [e for e in pool if id(e) not in used and e.is_dir == (inst.kind == "dir")
                     and e.deleted == want_deleted and fat_name_matches(inst.name, e)
                     and fat_folder_matches(inst.folder, e.folder)
                     and (inst.kind == "dir" or e.first == first)]
            if not cands:
                problems.append("%s: no %s entry found" % (inst.path, inst.state))
                continue
            e = cands[0]
            used.add(id(e))
            fl = name_flags("fat", inst.name, len(body), inst.kind == "dir")
            fl.add("deleted" if want_deleted else ("stale" if inst.old else "live"))
            if e.lfn is None and not e.is_dir:
                fl.add("short-name")
                if e.case & 0x18:
                    fl.add("case-bits")
            if inst.folder != "/" or fat.kind == 32:
                if e.pos >= fat.bpc:
                    fl.add("late-entry")
            if 0 < e.folder_first <= 7:
                fl.add("low-folder-cluster")
            year = 1980 + (e.wdate >> 9)
            if year > this_year + 1 or ((e.wdate >> 5) & 15) > 12 or (e.wtime >> 11) > 24:
                fl.add("bad-date")
                fl.add("filtered")
            if len(ranges) > 1:
                fl.add("fragmented")
            if inst.old:
                # After a format every file of the old tree is lost, deleted or not.
                if inst.kind == "file":
                    fl.add("deep")
                # the entry must still be where it was, in a folder cluster the format left alone
                if data[e.off:e.off + 32] != before.d[e.off:e.off + 32]:
                    fl.add("entry-lost")
                if e.folder_first and not (data[fat.coff(e.folder_first)] == 0x2E and data[fat.coff(e.folder_first) + 32:fat.coff(e.folder_first) + 34] == b".."):
                    fl.add("entry-lost")
                if e.folder_first == 0:
                    fl.add("entry-lost")
                if inst.kind == "file":
                    fl.add("deep-folder=" + rebuilt_fat_folder(fat, e.folder_first))
            if inst.kind == "file" and len(body):
                got = fat.read_contiguous(e.first, len(body))
                if sha(got) == sha(body) and e.size == len(body):
                    if want_deleted or inst.old:
                        fl.add("intact")
                if want_deleted and not inst.old:
                    if e.deleted and str(fat.tsk_inode(e.off)) not in fls_addrs:
                        problems.append("%s: inode %d not in fls -d" % (inst.path, fat.tsk_inode(e.off)))
                    ih = icat_hash(image, fat.tsk_inode(e.off))
                    icat_checked[0] += 1
                    icat_checked[1] += ih == sha(body)
                    if ("intact" in fl) != (ih == sha(body)):
                        notes.append("%s: icat %s the contiguous read" % (inst.path, "disagrees with" if "intact" in fl else "recovers it, unlike"))
                if inst.state == "live" and not inst.old:
                    if fat.read_chain(e.first, len(body)) != body:
                        problems.append("%s: live file content differs" % inst.path)
            rows.append((inst, fl, body))
    else:
        nt = Ntfs(data)
        before = Ntfs(open(args.before, "rb").read()) if args.before else None
        new_extents = nt.mft_extents()
        stream_rows = []
        for inst in insts:
            if inst.forgotten or inst.src == "-":
                continue
            want_deleted = inst.state == "deleted"
            body = content(inst) if inst.kind == "file" else b""
            num = int(inst.ref)
            if inst.old:
                old = before.record(num)
                rec = nt.parse_at(old.off)
                lookup = lambda n, b=before: (lambda r: nt.parse_at(r.off) if r is not None else None)(b.record(n))
            else:
                rec = nt.record(num)
                lookup = nt.record
            if rec is None or not rec.ok:
                problems.append("%s: record %d unreadable" % (inst.path, num))
                continue
            if rec.in_use == want_deleted:
                problems.append("%s: record %d in-use flag is %s" % (inst.path, num, rec.in_use))
            if rec.name != inst.name:
                problems.append("%s: record %d holds name %r" % (inst.path, num, rec.name))
            path = nt.path_of(rec, lookup)
            fl = name_flags("ntfs", inst.name, len(body), inst.kind == "dir", inst.old)
            fl.add("deleted" if want_deleted else ("stale" if inst.old else "live"))
            if path != inst.folder:
                if inst.old:
                    fl.add("parent-lost")
                else:
                    problems.append("%s: record %d lies in %r" % (inst.path, num, path))
            if len(inst.folder) > 80:
                fl.add("long-path")
            if inst.old:
                if want_deleted:
                    fl.add("deep")
                inside = any(a <= rec.off < a + n for a, n in new_extents)
                if inside:
                    problems.append("%s: old record %d lies inside the new MFT" % (inst.path, num))
                if rec.raw != before.d[rec.off:rec.off + nt.rec_size]:
                    fl.add("record-changed")
            if inst.kind == "file":
                attr = rec.data.get("")
                if attr is None:
                    problems.append("%s: record %d has no data attribute" % (inst.path, num))
                    continue
                if attr["resident"]:
                    fl.add("resident")
                elif len([r for r in attr["runs"] if r[0] is not None]) > 1:
                    fl.add("fragmented")
                    if not inst.old:
                        notes.append("%s: %d runs by our reading, %d by istat" % (
                            inst.path, len(attr["runs"]), istat_runs(image, num)))
                if any(k for k in rec.data):
                    fl.add("stream")
                got = nt.read_data(attr)
                if sha(got) == sha(body) and want_deleted:
                    fl.add("intact")
                if inst.state == "live" and not inst.old and got != body:
                    problems.append("%s: live file content differs" % inst.path)
                for sname, ssrc in inst.streams:
                    sbody = open(os.path.join(srcdir, ssrc), "rb").read()
                    sattr = rec.data.get(sname.split(":")[-1])
                    if sattr is None or nt.read_data(sattr) != sbody:
                        notes.append("%s: stream %s not intact" % (inst.path, sname))
                    else:
                        notes.append("%s: stream %s holds %d bytes, sha256 %s" % (inst.path, sname, len(sbody), sha(sbody)))
                    # The stream is a find of its own, "name:stream", filtered by the file's name.
                    sfl = name_flags("ntfs", inst.name, len(sbody), False, inst.old)
                    sfl.add("deleted" if want_deleted else ("stale" if inst.old else "live"))
                    sfl.add("named-stream")
                    if sattr is not None and sattr["resident"]:
                        sfl.add("resident")
                    if sattr is not None and want_deleted and nt.read_data(sattr) == sbody:
                        sfl.add("intact")
                    stream_rows.append((types.SimpleNamespace(folder=inst.folder, name=inst.name + ":" + sname.split(":")[-1],
                                                              kind="file", marks=[], old=inst.old), sfl, sbody))
                if want_deleted and not inst.old:
                    if str(num) not in fls_addrs:
                        problems.append("%s: record %d not in fls -d" % (inst.path, num))
                    ih = icat_hash(image, num)
                    if body:
                        icat_checked[0] += 1
                        icat_checked[1] += ih == sha(body)
                    if ("intact" in fl) != (ih == sha(body)):
                        notes.append("%s: icat %s our reading" % (inst.path, "disagrees with" if "intact" in fl else "recovers it, unlike"))
            rows.append((inst, fl, body))
            rows.extend(stream_rows)
            stream_rows.clear()

    # same name as another deleted file of the same folder
    seen = {}
    for inst, fl, body in rows:
        if "deleted" in fl:
            seen.setdefault((inst.folder, inst.name.lower()), []).append(fl)
    for group in seen.values():
        if len(group) > 1:
            for fl in group:
                fl.add("dup")
    for inst, fl, body in rows:
        for m in inst.marks:
            if m not in fl:
                problems.append("%s: expected flag %s" % (inst.path, m))

    for _, fl, _ in rows:
        settle(fl)

    order = ["deleted", "live", "stale", "dir", "intact", "fragmented", "resident", "stream", "named-stream", "short-name",
             "case-bits", "filtered", "deep", "dup", "noext", "tmpname", "dollar", "equals", "empty",
             "bad-date", "late-entry", "long-path", "low-folder-cluster", "entry-lost", "record-changed",
             "parent-lost"]
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("folder\tname\tsize\tsha256\tflags\n")
        for inst, fl, body in rows:
            flags = sorted(fl, key=lambda x: (order.index(x) if x in order else len(order), x))
            f.write("%s\t%s\t%d\t%s\t%s\n" % (inst.folder, inst.name, len(body),
                                              sha(body) if inst.kind == "file" else "-",
                                              ",".join(flags) or "-"))
    counts = {}
    for _, fl, _ in rows:
        for x in fl:
            counts[x.split("=")[0]] = counts.get(x.split("=")[0], 0) + 1
    print("  %d rows: %s" % (len(rows), ", ".join("%s %d" % (k, counts[k]) for k in sorted(counts))))
    print("  icat: %d of %d deleted files come out byte for byte (intact by our reading: %d)" % (
        icat_checked[1], icat_checked[0],
        sum(1 for inst, fl, _ in rows if "intact" in fl and not inst.old)))
    for n in notes:
        print("  note: " + n)
    for p in problems:
        print("  PROBLEM: " + p)
    return 1 if problems else 0


def rebuilt_fat_folder(fat, first):
    """The folder path a deep scan can rebuild for a folder cluster, walking ".." links up
    and looking each folder up by its first cluster in its parent's first cluster. A folder
    the walk cannot name (the new root knows nothing of the old top-level folders) stands as
    "Folder N", N its first cluster: /Projects/Alpha/ becomes /Folder 5/Alpha/."""
    names = []
    child = first
    seen = set()
    while True:
        if not child or child in seen:
            break
        seen.add(child)
        o = fat.coff(child)
        if fat.d[o] != 0x2E:
            break
        parent = u16(fat.d, o + 32 + 26) | ((u16(fat.d, o + 32 + 20) << 16) if fat.kind == 32 else 0)
        if parent == 0:
            po = fat.coff(fat.rootclus) if fat.kind == 32 else (fat.rsv + fat.nfats * fat.fatsz) * fat.bps
        else:
            po = fat.coff(parent)
        found, lfn = None, []
        for eo in range(po, po + fat.bpc, 32):
            e = fat.d[eo:eo + 32]
            if e[0] == 0:
                break
            if e[11] == 0x0F:
                units = (e[1:11] + e[14:26] + e[28:32]).decode("utf-16-le", "replace")
                lfn.insert(0, units.split("\x00")[0].replace("\uffff", ""))
                continue
            c = u16(e, 26) | ((u16(e, 20) << 16) if fat.kind == 32 else 0)
            if e[11] & 0x10 and c == child and e[:11] not in (b".          ", b"..         "):
                found = "".join(lfn) if lfn else e[:8].decode("latin-1").rstrip() + (
                    "." + e[8:11].decode("latin-1").rstrip() if e[8:11].strip() else "")
            lfn = []
        if not found:
            names.insert(0, "Folder %d" % child)
            break
        names.insert(0, found)
        if parent == 0:
            break
        child = parent
    return "/" + "".join(n + "/" for n in names)


def cmd_fat_list(image):
    fat = Fat(open(image, "rb").read())
    print("FAT%d clusters=%d bytes/cluster=%d" % (fat.kind, fat.clusters, fat.bpc))
    for e in fat.entries():
        print("%s %-4s pos=%-5d first=%-6d size=%-8d inode=%-7d /%s %s%s" % (
            "D" if e.deleted else "L", "dir" if e.is_dir else "", e.pos, e.first, e.size, fat.tsk_inode(e.off),
            "/".join(e.folder), e.name, "" if e.lfn is not None else "  (short)"))


def cmd_ntfs_list(image):
    nt = Ntfs(open(image, "rb").read())
    print("NTFS cluster=%d record=%d mft runs=%s" % (nt.bpc, nt.rec_size, nt.mft_runs))
    n = nt.mft_size // nt.rec_size
    for i in range(n):
        r = nt.record(i)
        if r is None or not r.ok or r.name is None:
            continue
        d = r.data.get("")
        print("%6d %s %s %s%s %s" % (i, "U" if r.in_use else "-", "dir " if r.is_dir else "file",
                                    nt.path_of(r) or "?", r.name,
                                    "" if d is None else ("res %d" % d["size"] if d["resident"] else "runs %s size %d" % (d["runs"], d["size"]))))


def main():
    import argparse
    if len(sys.argv) >= 2 and sys.argv[1] == "content":
        return cmd_content(sys.argv[2], sys.argv[3])
    if len(sys.argv) >= 2 and sys.argv[1] == "fat-list":
        return cmd_fat_list(sys.argv[2])
    if len(sys.argv) >= 2 and sys.argv[1] == "ntfs-list":
        return cmd_ntfs_list(sys.argv[2])
    ap = argparse.ArgumentParser()
    ap.add_argument("cmd", choices=["build"])
    ap.add_argument("--fs", choices=["fat", "ntfs"], required=True)
    ap.add_argument("--image", required=True)
    ap.add_argument("--events", required=True)
    ap.add_argument("--src", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--before")
    ap.add_argument("--fls")
    return build(ap.parse_args())


if __name__ == "__main__":
    sys.exit(main() or 0)
