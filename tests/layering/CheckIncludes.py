#!/usr/bin/env python3
"""Holds the includes of a source tree (src/) to the program's layers.

    CheckIncludes.py SRC_DIR

A unit is a header and its source (render/World3D.h and render/World3D.cpp).
It prints one line for each broken rule and exits 1, or exits 0 when none is:
  cycle     units that include one another, directly or round a loop;
  platform  the core (base, geometry, render, physics, shell) including
            anything under platform/;
  upward    a core layer including one above it: base <- geometry <- render,
            physics on base and geometry, shell on them all;
  frontend  a folder of platform/ including a front end's (x11, wayland,
            win32, web, headless) other than its own; only a program's folder
            (linux, whose main chooses between X11 and Wayland) includes the
            front ends it names;
  unplaced  a file in a folder that no layer names, which the rules would
            otherwise let through.
Only the tree's own files count: system headers and generated ones
(KestrinoVersion.h) are not in it.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".rc", ".rc2")

# What each core layer may include besides itself.
CORE_LAYERS = {
    "base": set(),
    "geometry": {"base"},
    "render": {"base", "geometry"},
    "physics": {"base", "geometry"},
    "shell": {"base", "geometry", "render", "physics"},
}

# The programs' front ends; the other folders of platform/ are helpers they
# share (posix, files, cpus, windows).
FRONT_ENDS = {"x11", "wayland", "win32", "web", "headless"}

# The folders of platform/ that hold a program made of several front ends,
# and the front ends each may include.
PROGRAMS = {"linux": {"x11", "wayland"}}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def SourceFiles(Root):
    """The tree's files, as paths relative to Root with '/' separators."""
    Files = []
    for Dir, _, Names in os.walk(Root):
        for Name in Names:
            if Name.endswith(SOURCE_SUFFIXES):
                Files.append(os.path.relpath(os.path.join(Dir, Name), Root).replace(os.sep, "/"))
    return sorted(Files)


def Includes(Root, File, Known):
    """The tree's files that File includes: by the path from Root, as the
    build's include directory reads it, or beside File."""
    with open(os.path.join(Root, File), encoding="utf-8", errors="replace") as Text:
        Named = INCLUDE.findall(Text.read())
    Found = []
    for Name in Named:
        Beside = os.path.normpath(os.path.join(os.path.dirname(File), Name)).replace(os.sep, "/")
        if Name in Known:
            Found.append(Name)
        elif Beside in Known:
            Found.append(Beside)
    return Found


def UnitOf(File):
    return os.path.splitext(File)[0]


def AreaOf(File):
    """("core", layer), ("platform", folder), or None for a file no layer names."""
    Parts = File.split("/")
    if len(Parts) >= 2 and Parts[0] in CORE_LAYERS:
        return ("core", Parts[0])
    if len(Parts) >= 3 and Parts[0] == "platform":
        return ("platform", Parts[1])
    return None


def Cycles(Edges):
    """The strongly connected groups of more than one unit (Tarjan)."""
    Index, Low, OnStack, Stack, Groups = {}, {}, set(), [], []

    def Visit(Start):
        # Iterative, so that a long chain of units cannot reach the
        # interpreter's recursion limit.
        Work = [(Start, iter(sorted(Edges.get(Start, ()))))]
        Index[Start] = Low[Start] = len(Index)
        Stack.append(Start)
        OnStack.add(Start)
        while Work:
            Unit, Next = Work[-1]
            Advanced = False
            for To in Next:
                if To not in Index:
                    Index[To] = Low[To] = len(Index)
                    Stack.append(To)
                    OnStack.add(To)
                    Work.append((To, iter(sorted(Edges.get(To, ())))))
                    Advanced = True
                    break
                if To in OnStack:
                    Low[Unit] = min(Low[Unit], Index[To])
            if Advanced:
                continue
            Work.pop()
            if Work:
                Parent = Work[-1][0]
                Low[Parent] = min(Low[Parent], Low[Unit])
            if Low[Unit] == Index[Unit]:
                Group = []
                while True:
                    Member = Stack.pop()
                    OnStack.discard(Member)
                    Group.append(Member)
                    if Member == Unit:
                        break
                if len(Group) > 1:
                    Groups.append(sorted(Group))

    for Unit in sorted(Edges):
        if Unit not in Index:
            Visit(Unit)
    return sorted(Groups)


def RuleBroken(From, To):
    """What kind of rule File From including File To breaks, or None."""
    Source, Target = AreaOf(From), AreaOf(To)
    if Source is None or Target is None:
        return None  # reported once per file as unplaced
    if Source[0] == "core":
        if Target[0] == "platform":
            return "platform"
        if Target[1] != Source[1] and Target[1] not in CORE_LAYERS[Source[1]]:
            return "upward"
        return None
    if Target[0] == "platform" and Target[1] in FRONT_ENDS and Target[1] != Source[1]:
        if Target[1] in PROGRAMS.get(Source[1], set()):
            return None
        return "frontend"
    return None


def Problems(Root):
    """Every broken rule in the tree at Root, as (kind, text), in a stable order."""
    Files = SourceFiles(Root)
    Known = set(Files)
    Found = []
    Edges = {}
    for File in Files:
        if AreaOf(File) is None:
            Found.append(("unplaced", File + " is in no layer"))
        for Included in Includes(Root, File, Known):
            Kind = RuleBroken(File, Included)
            if Kind is not None:
                Found.append((Kind, File + " includes " + Included))
            if UnitOf(Included) != UnitOf(File):
                Edges.setdefault(UnitOf(File), set()).add(UnitOf(Included))
    for Group in Cycles(Edges):
        Found.append(("cycle", " <-> ".join(Group)))
    return Found


def Main(Args):
    if len(Args) != 1:
        print("usage: CheckIncludes.py SRC_DIR", file=sys.stderr)
        return 2
    Found = Problems(Args[0])
    for Kind, Text in Found:
        print(Kind + ": " + Text)
    return 1 if Found else 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
