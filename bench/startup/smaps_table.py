#!/usr/bin/env python3
"""Where a program's memory is beside a floor's: the /proc/PID/smaps copies of each, read at
the same point of their runs (tivral_map_timer --smaps), summed by what each mapping holds.

    smaps_table.py FLOOR_DIR SUBJECT_DIR [SUBJECT_DIR...]

Each folder, named after its run, holds one or more smaps copies of one program (*.smaps)
and the program's path (in a file named program); each figure is the median over a
folder's copies. Prints two tables in KiB: by kind (the program's own file, shared
libraries, other files, heap, thread stacks, other anonymous memory), then by library or
file, every row whose resident size differs from the floor's by 16 KiB or more in a run.
"""

import collections
import os
import re
import statistics
import sys

FIELDS = ("Rss", "Pss", "Private_Dirty", "Private_Clean", "Shared_Clean", "Size")
HEADER = re.compile(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \d+\s*(.*)$")
# glibc gives every thread 8 MiB of stack by default and a guard page below it.
THREAD_STACK_KIB = 8192
# A thread's malloc arena reserves 64 MiB, most of it never touched.
ARENA_KIB = 65536


def mappings(path):
    """(name, perms, fields) for each mapping of an smaps copy."""
    current = None
    with open(path) as f:
        for line in f:
            m = HEADER.match(line)
            if m:
                if current:
                    yield current
                current = (m.group(2).strip(), m.group(1), collections.Counter())
                continue
            key, _, value = line.partition(":")
            if current and key in FIELDS:
                current[2][key] += int(value.split()[0])
    if current:
        yield current


def kind_and_name(name, perms, size, program):
    if name == "[heap]":
        return "heap", "[heap]"
    if name == "[stack]":
        return "main stack", "[stack]"
    if name.startswith("["):
        return "other anonymous", name
    if not name:
        if size in (THREAD_STACK_KIB, THREAD_STACK_KIB + 4):
            return "thread stacks", "[thread stacks]"
        if size >= ARENA_KIB // 2 or perms == "---p":
            return "malloc arenas", "[arenas, reserved]"
        return "other anonymous", "[anonymous]"
    base = os.path.basename(name.replace(" (deleted)", ""))
    if os.path.realpath(name) == os.path.realpath(program):
        return "the program", "(the program)"
    if ".so" in base:
        # One row for a library, whatever its version.
        return "shared libraries", re.sub(r"\.so(\.[0-9.]+)?$", ".so", base)
    return "other files", base


def totals(directory):
    """The medians across the copies in `directory` of each (kind, name), and the folder's
    name, which names the run."""
    copies = sorted(os.path.join(directory, f) for f in os.listdir(directory) if f.endswith(".smaps"))
    if not copies:
        sys.exit(f"no smaps copies in {directory}")
    with open(os.path.join(directory, "program")) as f:
        program = f.read().strip()
    per_copy = []
    for copy in copies:
        sums = collections.defaultdict(collections.Counter)
        for name, perms, fields in mappings(copy):
            sums[kind_and_name(name, perms, fields["Size"], program)].update(fields)
        per_copy.append(sums)
    keys = set().union(*per_copy)
    median = {}
    for key in keys:
        median[key] = {f: statistics.median(c[key][f] if key in c else 0 for c in per_copy) for f in FIELDS}
    return median, os.path.basename(os.path.normpath(directory))


def table(title, rows, floor, subjects):
    """Each row's resident size in the floor, then each subject's differences from it."""
    print(title)
    head = f"{'':34}{'floor Rss':>9}" + "".join(f"{s[1][:16]:>17}" for s in subjects)
    print(f"{head}   (differences: Rss Pss/Private_Dirty, KiB)")
    for label, key in rows:
        f = floor.get(key, {})
        cells = [f"{label[:33]:34}{f.get('Rss', 0):>9.0f}"]
        for values, _ in subjects:
            v = values.get(key, {})
            rss = v.get("Rss", 0) - f.get("Rss", 0)
            pss = v.get("Pss", 0) - f.get("Pss", 0)
            dirty = v.get("Private_Dirty", 0) - f.get("Private_Dirty", 0)
            cells.append(f"{rss:>+7.0f} {pss:>+4.0f}/{dirty:>+4.0f}")
        print("".join(cells))
    print()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    floor, _ = totals(sys.argv[1])
    subjects = [totals(d) for d in sys.argv[2:]]

    def kinds(level):
        out = collections.defaultdict(collections.Counter)
        for (kind, _), fields in level.items():
            out[kind].update(fields)
        return out

    floor_kinds = kinds(floor)
    subject_kinds = [(kinds(s[0]), s[1]) for s in subjects]
    all_kinds = sorted(set(floor_kinds).union(*[set(k) for k, _ in subject_kinds]))
    rows = [(k, k) for k in all_kinds] + [("total", "total")]
    for level in [floor_kinds] + [k for k, _ in subject_kinds]:
        level["total"] = sum((level[k] for k in all_kinds if k in level), collections.Counter())
    table("By kind", rows, floor_kinds, subject_kinds)

    def difference(key):
        base = floor.get(key, {}).get("Rss", 0)
        return max(abs(values.get(key, {}).get("Rss", 0) - base) for values, _ in subjects)

    keys = set(floor).union(*[set(values) for values, _ in subjects])
    chosen = sorted((k for k in keys if difference(k) >= 16), key=lambda k: -difference(k))
    rows = [(f"{name}{'' if (kind, name) in floor else ' *'}", (kind, name)) for kind, name in chosen]
    table("By library or file (*: the floor maps none of it)", rows, floor, subjects)


if __name__ == "__main__":
    main()
