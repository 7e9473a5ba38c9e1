#!/usr/bin/env python3
"""Writes resources/Animation.gif: the wait window's spinner, 48 x 48, eight frames, looping.

No imaging library is needed: the GIF89a container and its LZW coding are written here.
"""
import math
import struct
import sys

SIZE = 48
FRAMES = 8
DOTS = 8
DELAY_CS = 10  # hundredths of a second per frame

# Palette: white background, then the dot shades from faint to the caption blue #4E7CCA.
PALETTE = [(0xFF, 0xFF, 0xFF), (0xDC, 0xE5, 0xF4), (0xB8, 0xCB, 0xEA), (0x95, 0xB1, 0xDF),
           (0x71, 0x96, 0xD5), (0x4E, 0x7C, 0xCA), (0x3A, 0x63, 0xA8), (0x1F, 0x48, 0x7C)]
MIN_CODE_SIZE = 3  # 8 colours


def frame_pixels(step):
    pixels = bytearray(SIZE * SIZE)
    centre = (SIZE - 1) / 2
    ring, radius = 16.0, 4.2
    for dot in range(DOTS):
        angle = 2 * math.pi * dot / DOTS - math.pi / 2
        cx, cy = centre + ring * math.cos(angle), centre + ring * math.sin(angle)
        # The leading dot is darkest; the trail fades behind it.
        age = (step - dot) % DOTS
        shade = max(1, 7 - age)
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2:
                    pixels[y * SIZE + x] = shade
    return bytes(pixels)


def lzw(data):
    clear, end = 1 << MIN_CODE_SIZE, (1 << MIN_CODE_SIZE) + 1
    out, bits, nbits = bytearray(), 0, 0
    code_size = MIN_CODE_SIZE + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += code_size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    current = b""
    for value in data:
        candidate = current + bytes([value])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            next_code = end + 1
            code_size = MIN_CODE_SIZE + 1
        current = bytes([value])
    emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    chunks = [data[i:i + 255] for i in range(0, len(data), 255)]
    return b"".join(bytes([len(c)]) + c for c in chunks) + b"\x00"


def main(path):
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x70 | (MIN_CODE_SIZE - 1), 0, 0)
    for r, g, b in PALETTE:
        gif += bytes([r, g, b])
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for step in range(FRAMES):
        gif += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x04, DELAY_CS, 0, 0)
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        gif += bytes([MIN_CODE_SIZE]) + sub_blocks(lzw(frame_pixels(step)))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Animation.gif")
