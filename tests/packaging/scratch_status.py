#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the dpkg database of a scratch root: the host's records of the
packages that the given .deb files need (their dependencies, and what those
depend on), and nothing else. Whatever else the host has installed (other
packages, an installed copy of these very packages or their -dbgsym
packages) stays out of the scratch root, so installing and purging there
meets only the packages' real dependencies.

Usage: scratch_status.py HOST_ADMIN_DIR ROOT_ADMIN_DIR DEB...
A dependency nobody on the host satisfies is left out; dpkg then reports it.
"""
import os
import re
import shutil
import subprocess
import sys


def stanzas(text):
    for block in re.split(r"\n\s*\n", text):
        if block.strip():
            yield block.strip("\n")


def field(block, name):
    match = re.search(r"^%s:[ \t]*(.*(?:\n[ \t].*)*)" % re.escape(name), block, re.M)
    return match.group(1).replace("\n", " ") if match else ""


def relations(text):
    """[[name, ...], ...]: each group the alternatives of one dependency."""
    groups = []
    for item in text.split(","):
        names = []
        for alternative in item.split("|"):
            alternative = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alternative).strip()
            if alternative:
                names.append(alternative.split(":")[0])
        if names:
            groups.append(names)
    return groups


def main():
    host_admin, root_admin, debs = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(os.path.join(host_admin, "status"), encoding="utf-8") as f:
        host = [b for b in stanzas(f.read()) if field(b, "Status") == "install ok installed"]
    by_name, providers = {}, {}
    for block in host:
        by_name.setdefault(field(block, "Package"), []).append(block)
        for group in relations(field(block, "Provides")):
            providers.setdefault(group[0], []).append(field(block, "Package"))

    ours = {}
    for deb in debs:
        control = subprocess.run(["dpkg-deb", "-f", deb], check=True, capture_output=True, text=True).stdout
        ours[field(control, "Package")] = control

    wanted, pending = [], []
    for control in ours.values():
        pending += relations(field(control, "Pre-Depends") + "," + field(control, "Depends"))
    seen = set()
    while pending:
        group = pending.pop()
        if any(name in ours or name in seen for name in group):
            continue
        for name in group:
            found = by_name.get(name) or [b for p in providers.get(name, []) for b in by_name.get(p, [])]
            if found:
                for block in found:
                    package = field(block, "Package")
                    if package in seen or package in ours:
                        continue
                    seen.add(package)
                    wanted.append(block)
                    pending += relations(field(block, "Pre-Depends") + "," + field(block, "Depends"))
                seen.add(name)
                break

    os.makedirs(os.path.join(root_admin, "info"), exist_ok=True)
    with open(os.path.join(root_admin, "status"), "w", encoding="utf-8") as f:
        f.write("".join(block + "\n\n" for block in wanted))
    # Their file lists, so that dpkg knows which files they own.
    for block in wanted:
        package, arch = field(block, "Package"), field(block, "Architecture")
        for name in (package + ".list", "%s:%s.list" % (package, arch)):
            path = os.path.join(host_admin, "info", name)
            if os.path.exists(path):
                shutil.copy(path, os.path.join(root_admin, "info", name))
    print("%d host packages recorded in the scratch root" % len(wanted))


if __name__ == "__main__":
    main()
