#!/usr/bin/env python3
"""The tool's include graph: each folder of cli/ a layer, from the bottom up
text, messages, platform, index, overview, batch, tool (the mains on top).

Fails when an include runs back up a layer, reaches a folder its library
does not link (cli/FOLDER/CMakeLists.txt), reaches into the library's src/
other than through its door, names no file, or closes a circle of files; or
when a file does not open with a line saying what it holds.

Usage: check_includes.py SOURCE_DIR [--graph]
"""

import os
import re
import sys

LAYERS = ["text", "messages", "platform", "index", "overview", "batch", "tool"]
# The library through its one door, and what the build makes.
OUTSIDE = {
    "tolvanex/report_call.h": None,
    "tolvanex/tolvanex.h": None,
    "version.h": {"tool"},
    "overview/page_assets.h": {"overview"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def links_of(cli):
    """Each folder's linked folders, read from its tolvanex_cli_library call."""
    links = {}
    for folder in LAYERS:
        text = open(os.path.join(cli, folder, "CMakeLists.txt")).read()
        call = re.search(r"tolvanex_cli_library\((.*?)\)", text, re.S)
        if not call:
            raise SystemExit(f"cli/{folder}/CMakeLists.txt makes no tolvanex_cli_library")
        links[folder] = set(re.findall(r"tolvanex_cli_(\w+)", call.group(1))) - {folder}
    root = open(os.path.join(cli, "CMakeLists.txt")).read()
    tool = re.search(r"target_link_libraries\(tolvanex PRIVATE([^)]*)\)", root)
    links[""] = set(re.findall(r"tolvanex_cli_(\w+)", tool.group(1))) if tool else set()
    return links


def main():
    source = sys.argv[1]
    cli = os.path.join(source, "cli")
    links = links_of(cli)
    problems = []
    files = {}
    for here, _, names in os.walk(cli):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(here, name), cli)
                files[path] = open(os.path.join(here, name), encoding="utf-8").read()
    layer = {folder: k for k, folder in enumerate(LAYERS)}
    layer[""] = len(LAYERS)
    edges = {}
    folder_edges = set()
    for path, text in sorted(files.items()):
        folder = os.path.dirname(path)
        if folder not in layer:
            problems.append(f"cli/{path}: cli/{folder} is no layer of the tool")
            continue
        if not text.startswith("//"):
            problems.append(f"cli/{path}: does not open with a line saying what it holds")
        edges[path] = []
        for included in INCLUDE.findall(text):
            if included in OUTSIDE:
                allowed = OUTSIDE[included]
                if allowed is not None and folder not in allowed:
                    problems.append(f"cli/{path}: includes {included}, which is only {sorted(allowed)}'s")
                continue
            target = os.path.dirname(included)
            if target not in LAYERS:
                problems.append(f"cli/{path}: includes \"{included}\", which is no header of the "
                                "tool's folders nor the library's door")
                continue
            if included not in files:
                problems.append(f"cli/{path}: includes \"{included}\", which does not exist")
                continue
            edges[path].append(included)
            if target == folder:
                continue
            folder_edges.add((folder or "(mains)", target))
            if layer[target] > layer[folder]:
                problems.append(f"cli/{path}: includes {included}, a layer above its own")
            if target not in links[folder]:
                problems.append(f"cli/{path}: includes {included}, whose library "
                                f"tolvanex_cli_{target} cli/{folder or '.'}'s does not link")
    # A circle of files: a depth-first walk that meets a file on its own path.
    state = {}

    def visit(path, trail):
        state[path] = "open"
        for target in edges.get(path, []):
            if state.get(target) == "open":
                circle = trail[trail.index(target):] + [target]
                problems.append("a circle of includes: " + " -> ".join(circle))
            elif target not in state:
                visit(target, trail + [target])
        state[path] = "done"

    for path in sorted(edges):
        if path not in state:
            visit(path, [path])
    if "--graph" in sys.argv:
        for source_folder, target in sorted(folder_edges, key=lambda e: (-layer.get(e[0], 99), e[1])):
            print(f"{source_folder} -> {target}")
    for problem in problems:
        print("FAIL:", problem)
    print(f"includes: {len(files)} files of cli/, {sum(map(len, edges.values()))} includes "
          f"among them, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
