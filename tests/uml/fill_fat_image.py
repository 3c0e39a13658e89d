#!/usr/bin/env python3
"""Writes folders, each holding one file, into the root directory of a FAT32
image that mkfs.fat has just formatted, from the FAT layout itself: a folder
gets a long-name (VFAT) entry with its name and the checksummed 8.3 entry
given, the way Windows stores a folder named "...", which Linux cannot create
on FAT. Each file gets a long name as well; its 8.3 name is derived.

Usage: fill_fat_image.py IMAGE (--folder LONG_NAME SHORT_NAME FILE)... --file-name NAME
"""

import argparse
import math
import struct

END_OF_CHAIN = 0x0FFFFFFF
ATTR_DIRECTORY = 0x10
ATTR_ARCHIVE = 0x20
ATTR_LONG_NAME = 0x0F
ENTRY_BYTES = 32
LONG_NAME_CHARS = 13
# 2026-01-01 12:00:00, in FAT's date and time fields.
FAT_DATE = ((2026 - 1980) << 9) | (1 << 5) | 1
FAT_TIME = 12 << 11


class Fat32Image:
    def __init__(self, path):
        self.file = open(path, "r+b")
        boot = self.read(0, 512)
        if boot[82:90] != b"FAT32   ":
            raise SystemExit(f"{path} is not a FAT32 image")
        self.sector_bytes, self.sectors_per_cluster, reserved, self.fat_count = struct.unpack_from("<HBHB", boot, 11)
        total_sectors, = struct.unpack_from("<I", boot, 32)
        self.fat_sectors, = struct.unpack_from("<I", boot, 36)
        self.root_cluster, self.fsinfo_sector = struct.unpack_from("<IH", boot, 44)
        self.cluster_bytes = self.sector_bytes * self.sectors_per_cluster
        self.fat_start = reserved * self.sector_bytes
        self.data_start = (reserved + self.fat_count * self.fat_sectors) * self.sector_bytes
        self.cluster_count = (total_sectors - reserved - self.fat_count * self.fat_sectors) // self.sectors_per_cluster
        self.allocated = 0

    def read(self, offset, size):
        self.file.seek(offset)
        return self.file.read(size)

    def write(self, offset, data):
        self.file.seek(offset)
        self.file.write(data)

    def fat_entry(self, cluster):
        return struct.unpack("<I", self.read(self.fat_start + 4 * cluster, 4))[0] & 0x0FFFFFFF

    def set_fat_entry(self, cluster, value):
        for copy in range(self.fat_count):
            self.write(self.fat_start + copy * self.fat_sectors * self.sector_bytes + 4 * cluster,
                       struct.pack("<I", value))

    def cluster_offset(self, cluster):
        return self.data_start + (cluster - 2) * self.cluster_bytes

    def allocate(self, data):
        """Writes data into a new chain of free clusters; returns its first cluster."""
        count = max(1, math.ceil(len(data) / self.cluster_bytes))
        free = [c for c in range(2, self.cluster_count + 2) if self.fat_entry(c) == 0][:count]
        if len(free) < count:
            raise SystemExit("the image is full")
        for index, cluster in enumerate(free):
            self.set_fat_entry(cluster, free[index + 1] if index + 1 < count else END_OF_CHAIN)
            chunk = data[index * self.cluster_bytes:(index + 1) * self.cluster_bytes]
            self.write(self.cluster_offset(cluster), chunk.ljust(self.cluster_bytes, b"\0"))
        self.allocated += count
        return free[0]

    def add_to_root(self, entries):
        """Puts the entries into the first free slots of the root directory's first cluster."""
        offset = self.cluster_offset(self.root_cluster)
        slot = 0
        while self.read(offset + slot * ENTRY_BYTES, 1) not in (b"\0", b"\xe5"):
            slot += 1
        if (slot + len(entries)) * ENTRY_BYTES > self.cluster_bytes:
            raise SystemExit("the root directory's first cluster is full")
        self.write(offset + slot * ENTRY_BYTES, b"".join(entries))

    def update_fsinfo(self):
        """Keeps the free-cluster count of the FSInfo sector true, as fsck.fat checks it."""
        offset = self.fsinfo_sector * self.sector_bytes + 488
        free_count, = struct.unpack("<I", self.read(offset, 4))
        self.write(offset, struct.pack("<II", free_count - self.allocated, 0xFFFFFFFF))


def short_name_field(short_name):
    """The 11-byte name field of an 8.3 entry: base name and extension, each space-padded."""
    base, _, extension = short_name.partition(".")
    if not 0 < len(base) <= 8 or len(extension) > 3:
        raise SystemExit(f"not an 8.3 name: {short_name}")
    return base.upper().ljust(8).encode("ascii") + extension.upper().ljust(3).encode("ascii")


def short_name_checksum(field):
    checksum = 0
    for byte in field:
        checksum = (((checksum & 1) << 7) + (checksum >> 1) + byte) & 0xFF
    return checksum


def short_entry(field, attributes, cluster, size):
    return struct.pack("<11sBBBHHHHHHHI", field, attributes, 0, 0, FAT_TIME, FAT_DATE, FAT_DATE,
                       cluster >> 16, FAT_TIME, FAT_DATE, cluster & 0xFFFF, size)


def long_name_entries(long_name, field):
    """The long-name entries that precede the 8.3 entry, last part first, as
    FAT stores them: UCS-2 in pieces of 13, ended by a zero and padded with 0xFFFF."""
    units = list(struct.unpack(f"<{len(long_name)}H", long_name.encode("utf-16-le")))
    parts = math.ceil((len(units) + 1) / LONG_NAME_CHARS)
    units += [0] + [0xFFFF] * (parts * LONG_NAME_CHARS - len(units) - 1)
    checksum = short_name_checksum(field)
    entries = []
    for number in range(parts, 0, -1):
        piece = units[(number - 1) * LONG_NAME_CHARS:number * LONG_NAME_CHARS]
        order = number | (0x40 if number == parts else 0)
        entries.append(struct.pack("<B5HBBB6HH2H", order, *piece[:5], ATTR_LONG_NAME, 0, checksum, *piece[5:11], 0,
                                   *piece[11:]))
    return entries


def named_entries(long_name, short_name, attributes, cluster, size):
    field = short_name_field(short_name)
    return long_name_entries(long_name, field) + [short_entry(field, attributes, cluster, size)]


def add_folder(image, long_name, short_name, file_name, content):
    file_cluster = image.allocate(content) if content else 0
    # "." and ".." first; ".." of a folder in the root names cluster 0.
    folder_cluster = image.allocate(b"")
    listing = [short_entry(b".          ", ATTR_DIRECTORY, folder_cluster, 0),
               short_entry(b"..         ", ATTR_DIRECTORY, 0, 0)]
    listing += named_entries(file_name, file_name[:6].upper() + "~1", ATTR_ARCHIVE, file_cluster, len(content))
    image.write(image.cluster_offset(folder_cluster), b"".join(listing).ljust(image.cluster_bytes, b"\0"))
    image.add_to_root(named_entries(long_name, short_name, ATTR_DIRECTORY, folder_cluster, 0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image")
    parser.add_argument("--folder", nargs=3, action="append", required=True,
                        metavar=("LONG_NAME", "SHORT_NAME", "FILE"))
    parser.add_argument("--file-name", required=True, help="the long name of the file in each folder")
    arguments = parser.parse_args()
    image = Fat32Image(arguments.image)
    for long_name, short_name, path in arguments.folder:
        with open(path, "rb") as source:
            add_folder(image, long_name, short_name, arguments.file_name, source.read())
    image.update_fsinfo()
    image.file.close()


if __name__ == "__main__":
    main()
