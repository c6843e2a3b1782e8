#!/usr/bin/python3
"""Gives every folder of a .tar.gz its own entry, in place.

cpack writes an entry for each folder inside the top one, but none for the
top folder itself, so an unpacking tool makes it with the user's umask and
the time of unpacking. Each folder that has no entry gets one just before
its first member: mode 0755, owner 0/0 (root), and the time of the entry it
precedes, which is the package's SOURCE_DATE_EPOCH. Nothing else changes,
and the same tarball always gives the same bytes.

Usage: packaging/tar-folders.py TARBALL
"""
import argparse
import gzip
import io
import tarfile


def with_folders(members):
    """The members, each folder that lacks an entry given one before its
    first member."""
    named = {m.name.rstrip("/") for m in members if m.isdir()}
    out = []
    for m in members:
        parts = m.name.rstrip("/").split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            folder = "/".join(parts[:depth])
            if folder not in named:
                named.add(folder)
                entry = tarfile.TarInfo(folder)
                entry.type = tarfile.DIRTYPE
                entry.mode = 0o755
                entry.uid = entry.gid = 0
                entry.uname = entry.gname = "root"
                entry.mtime = m.mtime
                out.append(entry)
        out.append(m)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tarball")
    args = parser.parse_args()
    with tarfile.open(args.tarball) as tar:
        fmt = tar.format
        members = tar.getmembers()
        data = {m.name: tar.extractfile(m).read() for m in members if m.isfile()}
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=fmt) as tar:
        for info in with_folders(members):
            body = data.get(info.name) if info.isfile() else None
            tar.addfile(info, io.BytesIO(body) if body is not None else None)
    # mtime 0 and no file name in the gzip header, as cpack's own.
    with open(args.tarball, "wb") as f, gzip.GzipFile(fileobj=f, mode="wb", mtime=0,
                                                      filename="") as z:
        z.write(buffer.getvalue())


if __name__ == "__main__":
    main()
