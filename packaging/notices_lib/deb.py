"""The .deb's Built-Using, from the sources the link took, and the repack
that adds it to the package, changing nothing else."""
import os
import shutil
import subprocess
import tempfile

from .common import components, write


def built_using(linked_path):
    uses = sorted({u for c in components(linked_path) for u in c.get("built_using", [])})
    return ", ".join(uses)


def repack_deb(args):
    field = built_using(args.linked)
    deb = args.deb
    if not field:
        return
    work = tempfile.mkdtemp(prefix="trenvik-repack-")
    try:
        tree = os.path.join(work, "tree")
        subprocess.run(["dpkg-deb", "-R", deb, tree], check=True)
        control = os.path.join(tree, "DEBIAN", "control")
        with open(control, encoding="utf-8") as f:
            lines = f.read().splitlines()
        lines = [l for l in lines if not l.startswith("Built-Using:")]
        at = next(i for i, l in enumerate(lines) if l.startswith("Description:"))
        lines.insert(at, f"Built-Using: {field}")
        write(control, "\n".join(lines) + "\n")
        members = subprocess.run(["ar", "t", deb], capture_output=True, text=True, check=True).stdout
        compression = "xz" if "data.tar.xz" in members else "gzip"
        built = os.path.join(work, "new.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", f"-Z{compression}", "-b", tree, built],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.move(built, deb)
    finally:
        shutil.rmtree(work)
