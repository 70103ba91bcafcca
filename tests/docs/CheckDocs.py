#!/usr/bin/env python3
"""Holds the README to a front page and the docs' links to what exists.

    CheckDocs.py PROJECT_DIR

It prints one line for each problem and exits 1, or exits 0 when there is
none:
  length   README.md longer than MAX_README_LINES lines: the reference
           belongs in docs/;
  missing  a relative link or picture in README.md or docs/*.md whose file
           does not exist;
  anchor   a link to a heading (file.md#heading, or #heading in the same
           file) that the Markdown file does not have.
Links to other sites (http:, https:, mailto:) are not followed, and text in
code (`...` and fenced blocks) holds no links.
"""
import os
import re
import sys
import urllib.parse

MAX_README_LINES = 150

# [text](target) and ![alt](target), with an optional "title"; and reference
# definitions, [name]: target.
INLINE_LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_LINK = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$", re.MULTILINE)
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1", re.DOTALL)
FENCE = re.compile(r"^\s*(```|~~~).*?^\s*\1\s*$", re.DOTALL | re.MULTILINE)
HEADING = re.compile(r"^\s{0,3}#{1,6}\s+(.*?)\s*#*\s*$", re.MULTILINE)
EXTERNAL = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def WithoutCode(Text):
    return CODE_SPAN.sub("", FENCE.sub("", Text))


def Anchors(Text):
    """The anchors a Markdown renderer gives the headings of Text: lower
    case, spaces as hyphens, punctuation dropped, repeats numbered."""
    Seen = {}
    Result = set()
    for Heading in HEADING.findall(FENCE.sub("", Text)):
        Plain = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", r"\1", Heading).lower()
        Slug = re.sub(r"[^\w\- ]", "", Plain).replace(" ", "-")
        Count = Seen.get(Slug, 0)
        Seen[Slug] = Count + 1
        Result.add(Slug if Count == 0 else f"{Slug}-{Count}")
    return Result


def Links(Text):
    Plain = WithoutCode(Text)
    return INLINE_LINK.findall(Plain) + REFERENCE_LINK.findall(Plain)


def Read(Path):
    with open(Path, encoding="utf-8") as File:
        return File.read()


def Problems(Root):
    """(kind, message) for each problem of the project at Root."""
    Found = []
    Readme = os.path.join(Root, "README.md")
    Pages = [Readme]
    Docs = os.path.join(Root, "docs")
    if os.path.isdir(Docs):
        Pages += sorted(os.path.join(Docs, Name) for Name in os.listdir(Docs)
                        if Name.endswith(".md"))
    if os.path.isfile(Readme):
        Lines = Read(Readme).count("\n")
        if Lines > MAX_README_LINES:
            Found.append(("length", f"README.md has {Lines} lines, more than {MAX_README_LINES}:"
                          " move the reference into docs/"))
    else:
        Found.append(("missing", "README.md does not exist"))
        Pages.remove(Readme)
    for Page in Pages:
        Name = os.path.relpath(Page, Root)
        Text = Read(Page)
        for Target in Links(Text):
            if EXTERNAL.match(Target):
                continue
            PathPart, _, Fragment = Target.partition("#")
            File = (os.path.normpath(os.path.join(os.path.dirname(Page),
                                                  urllib.parse.unquote(PathPart)))
                    if PathPart else Page)
            if not os.path.exists(File):
                Found.append(("missing", f"{Name}: the link {Target} names no file"))
                continue
            if Fragment and File.endswith(".md") and os.path.isfile(File):
                Wanted = urllib.parse.unquote(Fragment).lower()
                if Wanted not in Anchors(Text if File == Page else Read(File)):
                    Found.append(("anchor", f"{Name}: the link {Target} names no heading"
                                  f" of {os.path.relpath(File, Root)}"))
    return Found


def main(Arguments):
    if len(Arguments) != 2:
        print("usage: CheckDocs.py PROJECT_DIR", file=sys.stderr)
        return 2
    Found = Problems(Arguments[1])
    for Kind, Message in Found:
        print(f"{Kind}: {Message}")
    return 1 if Found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
