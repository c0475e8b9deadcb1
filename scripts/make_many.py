#!/usr/bin/env python3
"""Writes N one-byte members twice: a bare archive of ours and a zip file.

    scripts/make_many.py N ARCHIVE ZIP

Every member is stored, named F0000001.TXT, F0000002.TXT, ... and holds
"x": the archive for `sfxtool test`, the zip file for `unzip -tq`, the same
members in the same order. Written directly rather than from N files on the
disk, which would take a million of its entries.
"""
import sys
import zipfile


def crc16(data):
    """The members' CRC-16 (polynomial A001h, reflected, starting at 0)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def main():
    count, archive, zipped = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    data = b"x"
    crc = crc16(data).to_bytes(2, "little")
    date, time = (45 << 9) | (1 << 5) | 2, (13 << 11) | (14 << 5) | 15
    with open(archive, "wb") as out:
        chunk = []
        for i in range(1, count + 1):
            name = b"F%07d.TXT" % i
            header = bytes([0x1A, 2]) + name.ljust(13, b"\0")
            header += len(data).to_bytes(4, "little") + date.to_bytes(2, "little") + time.to_bytes(2, "little")
            header += crc + len(data).to_bytes(4, "little")
            chunk.append(header + data)
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))
        out.write(bytes([0x1A, 0, 0xFE, 0]))  # the end marker, an empty trailer
    with zipfile.ZipFile(zipped, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
        for i in range(1, count + 1):
            info = zipfile.ZipInfo("F%07d.TXT" % i, (2025, 1, 2, 13, 14, 30))
            z.writestr(info, data)


if __name__ == "__main__":
    main()
