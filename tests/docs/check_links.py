#!/usr/bin/env python3
"""Checks that every relative link of the README and of docs/ resolves: the
file (or folder) it names exists, and a #fragment names a heading of that
file as GitHub makes anchors of headings; and that the README keeps to 300
lines.

Usage: check_links.py SOURCE_FOLDER
"""
import glob
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*$")


def anchors(path):
    """The anchors of a Markdown file's headings, GitHub's way."""
    found = set()
    seen = {}
    fenced = False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            fenced = not fenced
        if fenced:
            continue
        match = HEADING.match(line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(1).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def main():
    root = sys.argv[1]
    files = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    problems = []
    checked = 0
    for path in files:
        fenced = False
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            if line.startswith("```"):
                fenced = not fenced
            if fenced:
                continue
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue  # another site: not checked here
                checked += 1
                name, _, fragment = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
                where = f"{os.path.relpath(path, root)}:{number}: {target}"
                if not os.path.exists(linked):
                    problems.append(f"{where}: no such file")
                elif fragment and (not linked.endswith(".md") or fragment not in anchors(linked)):
                    problems.append(f"{where}: no heading #{fragment}")
    # A newcomer's page: at most 300 lines; reference lives in docs/.
    length = sum(1 for _ in open(files[0], encoding="utf-8"))
    if length > 300:
        problems.append(f"README.md has {length} lines, more than 300")
    for problem in problems:
        print("links:", problem)
    print(f"links: {checked} checked, {len(problems)} broken")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
