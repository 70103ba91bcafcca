#!/usr/bin/env python3
"""CheckDocs.py on small projects, each with one problem or none."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import CheckDocs  # noqa: E402

# A project whose every link holds, which each case changes: links to a
# page, a picture, a file above docs/, a heading of another page and of the
# page itself, and links that are not followed.
CLEAN = {
    "README.md": ("# Kestrino\n\n![The room](docs/room.png)\n\n"
                  "See [the Linux saver](docs/linux.md#what-stands-in-for-windows),\n"
                  "[the licence](LICENSE) and [the site](https://example.org/x.md).\n"),
    "LICENSE": "",
    "docs/room.png": "",
    "docs/linux.md": ("# The Linux saver\n\n## What stands in for Windows\n\n"
                      "## The `-root` window's size\n\n## Install\n\n## Install\n\n"
                      "Back to [the README](../README.md), [below](#install-1),\n"
                      "[the window](#the--root-windows-size) and [a mail](mailto:a@b.c).\n"
                      "[settings]: settings.md\n"),
    "docs/settings.md": "# Settings\n\nIn code, `[not a link](nowhere.md)`.\n\n"
                        "```\n[nor this](nowhere.md)\n```\n",
}


def WriteTree(Root, Files):
    for Path, Text in Files.items():
        if Text is None:
            continue
        os.makedirs(os.path.join(Root, os.path.dirname(Path)), exist_ok=True)
        with open(os.path.join(Root, Path), "w", encoding="utf-8") as File:
            File.write(Text)


def Kinds(Changes):
    """The kinds of problem the clean project with Changes has (a file
    changed to None is left out)."""
    with tempfile.TemporaryDirectory() as Root:
        WriteTree(Root, {**CLEAN, **Changes})
        return sorted(Kind for Kind, _ in CheckDocs.Problems(Root))


class CheckDocsTest(unittest.TestCase):
    def test_each_kind_of_problem_is_caught(self):
        Long = "# Kestrino\n" + "line\n" * CheckDocs.MAX_README_LINES
        Cases = [
            ("clean", {}, []),
            ("a README of the longest length", {"README.md": "line\n" * CheckDocs.MAX_README_LINES}, []),
            ("a README one line too long", {"README.md": Long}, ["length"]),
            ("a picture that is gone", {"docs/room.png": None}, ["missing"]),
            ("a page that is gone", {"docs/linux.md": None}, ["missing"]),
            ("a file above docs/ that is gone", {"LICENSE": None}, ["missing"]),
            ("a link from docs/ read from the top",
             {"docs/settings.md": "See [the room](docs/room.png).\n"}, ["missing"]),
            ("a reference definition to nothing",
             {"docs/settings.md": "[linux]: linux2.md\n"}, ["missing"]),
            ("a heading another page lacks",
             {"docs/settings.md": "See [Wayland](linux.md#wayland).\n"}, ["anchor"]),
            ("a heading the page itself lacks",
             {"docs/settings.md": "# Settings\n\nSee [below](#saving).\n"}, ["anchor"]),
            ("a repeated heading numbered past its repeats",
             {"docs/settings.md": "See [the third](linux.md#install-2).\n"}, ["anchor"]),
            ("a heading inside a fence is none",
             {"docs/settings.md": "```\n# Saving\n```\n\nSee [it](#saving).\n"}, ["anchor"]),
            ("a link with a title", {"docs/settings.md": '[linux](linux.md "The saver")\n'}, []),
            ("a link in angle brackets", {"docs/settings.md": "[linux](<linux.md>)\n"}, []),
            ("a link to a folder", {"docs/settings.md": "[the docs](../docs)\n"}, []),
            # Itself, and the link to it from docs/linux.md.
            ("a README that is gone", {"README.md": None}, ["missing", "missing"]),
        ]
        for Name, Changes, Expected in Cases:
            with self.subTest(Name):
                self.assertEqual(Kinds(Changes), Expected)

    def test_the_message_names_the_page_and_the_link(self):
        with tempfile.TemporaryDirectory() as Root:
            WriteTree(Root, {**CLEAN, "docs/settings.md": "[room](room.webp)\n"})
            self.assertEqual(CheckDocs.Problems(Root),
                             [("missing", "docs/settings.md: the link room.webp names no file")])


if __name__ == "__main__":
    unittest.main()
