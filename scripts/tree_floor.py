#!/usr/bin/env python3
import sys, struct
# scripts/tree_floor.py BARE_ARCHIVE: the code trees of the method-11 members beside the least tree each one's data allows
data = open(sys.argv[1], 'rb').read()
at = 0
total = len(data)
ours_tree = floor_tree = n11 = 0
while data[at] == 0x1A and data[at + 1] != 0:
    method = data[at + 1]
    packed = struct.unpack_from('<I', data, at + 15)[0]
    body = data[at + 29: at + 29 + packed]
    at += 29 + packed
    if method != 11:
        continue
    n11 += 1
    count = body[0] | body[1] << 8
    width = body[2]
    bits = int.from_bytes(body[3: 3 + (count * width + 7) // 8 + 1], 'little')
    literals = set()
    for k in range(count):
        e = (bits >> (k * width)) & ((1 << width) - 1)
        if e >= count and e - count < 256:
            literals.add(e - count)
    ours_tree += 24 + count * width
    # Every byte value but the space first appears as a literal: no match can
    # copy it from before (the member's start is preceded by spaces only).
    n = max(2, len(literals - {0x20}) + 1)  # the end symbol
    nodes = 2 * n - 2
    w = max(9, (256 + nodes).bit_length())  # the end symbol's leaf is 256 + nodes
    floor_tree += 24 + nodes * w
ours_tree //= 8; floor_tree //= 8
print(f"{sys.argv[1]}: {total} bytes, {n11} method-11 members, trees {ours_tree} bytes, least trees {floor_tree} bytes; with every tree at its least {total - ours_tree + floor_tree}")
