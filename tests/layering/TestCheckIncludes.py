#!/usr/bin/env python3
"""CheckIncludes.py on small trees, each with one broken rule or none."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import CheckIncludes  # noqa: E402

# A tree that keeps every rule, which each case adds to: a header and its
# source in each layer, a helper and two front ends, and in each folder a
# header that includes nothing, for a case to include without a cycle.
CLEAN = {
    "geometry/Leaf.h": "",
    "render/Leaf.h": "",
    "shell/Leaf.h": "",
    "platform/posix/Leaf.h": "",
    "base/Fault.h": "",
    "base/Fault.cpp": '#include "base/Fault.h"\n#include <cstdio>\n',
    "geometry/Global.h": '#include "base/Fault.h"\n',
    "render/World3D.h": '#include "geometry/Global.h"\n#include "render/DepthOrder.h"\n',
    "render/World3D.cpp": '#include "render/World3D.h"\n',
    "render/DepthOrder.h": "#include <vector>\n",
    "render/DepthOrder.cpp": '#include "render/DepthOrder.h"\n',
    "physics/Physics3D.h": '#include "geometry/Global.h"\n',
    "shell/Scene.h": '#include "physics/Physics3D.h"\n#include "render/World3D.h"\n',
    "platform/posix/UserPaths.h": '#include "shell/Scene.h"\n',
    "platform/x11/Main.cpp": '#include "platform/posix/UserPaths.h"\n#include "KestrinoVersion.h"\n',
    "platform/x11/X11Hack.h": "",
    "platform/x11/X11Hack.cpp": '#include "platform/x11/X11Hack.h"\n#include "X11Hack.h"\n',
    "platform/win32/Kestrino.rc": '#include "platform/windows/VersionInfo.rc2"\n',
    "platform/windows/VersionInfo.rc2": "#include <windows.h>\n",
}


def WriteTree(Root, Files):
    for Path, Text in Files.items():
        os.makedirs(os.path.join(Root, os.path.dirname(Path)), exist_ok=True)
        with open(os.path.join(Root, Path), "w", encoding="utf-8") as File:
            File.write(Text)


def Kinds(Extra):
    """The kinds of problem the clean tree with Extra's files has."""
    with tempfile.TemporaryDirectory() as Root:
        WriteTree(Root, {**CLEAN, **Extra})
        return sorted({Kind for Kind, _ in CheckIncludes.Problems(Root)})


class CheckIncludesTest(unittest.TestCase):
    def test_each_kind_of_fault_is_caught(self):
        Cases = [
            ("clean", {}, []),
            # A's source includes B's header and B's header A's.
            ("two units", {"render/DepthOrder.h": '#include "render/World3D.h"\n'}, ["cycle"]),
            ("round three units",
             {"render/DepthOrder.cpp": '#include "render/Bitmap.h"\n',
              "render/Bitmap.h": '#include "render/World3D.h"\n'}, ["cycle"]),
            ("beside, without the folder",
             {"platform/x11/X11Hack.h": '#include "Main.h"\n',
              "platform/x11/Main.h": '#include "X11Hack.h"\n'}, ["cycle"]),
            ("core into a front end", {"shell/Scene.cpp": '#include "platform/x11/X11Hack.h"\n'},
             ["platform"]),
            ("core into a helper", {"base/Fault.cpp": '#include "platform/posix/Leaf.h"\n'},
             ["platform"]),
            ("base on geometry", {"base/Fault.cpp": '#include "geometry/Leaf.h"\n'}, ["upward"]),
            ("geometry on render", {"geometry/Global.cpp": '#include "render/Leaf.h"\n'},
             ["upward"]),
            ("render on physics", {"render/World3D.cpp": '#include "physics/Physics3D.h"\n'},
             ["upward"]),
            ("render on shell", {"render/DepthOrder.cpp": '#include "shell/Leaf.h"\n'},
             ["upward"]),
            ("physics on render", {"physics/Physics3D.cpp": '#include "render/World3D.h"\n'},
             ["upward"]),
            ("front end on another's header",
             {"platform/headless/RenderMain.cpp": '#include "platform/win32/SettingsPath.h"\n',
              "platform/win32/SettingsPath.h": ""}, ["frontend"]),
            ("front end on another's resource",
             {"platform/headless/Render.rc": '#include "platform/win32/VersionInfo.rc2"\n',
              "platform/win32/VersionInfo.rc2": ""}, ["frontend"]),
            ("helper on a front end", {"platform/posix/UserPaths.cpp": '#include "platform/x11/X11Hack.h"\n'},
             ["frontend"]),
            ("wayland on x11", {"platform/wayland/WaylandFrontEnd.cpp": '#include "platform/x11/X11Hack.h"\n'},
             ["frontend"]),
            ("the linux program on another front end",
             {"platform/linux/Main.cpp": '#include "platform/win32/SettingsPath.h"\n',
              "platform/win32/SettingsPath.h": ""}, ["frontend"]),
            ("a folder no layer names", {"audio/Mixer.h": ""}, ["unplaced"]),
            # Allowed: physics on base and geometry, shell on every core
            # layer, a front end on a helper and the core.
            ("allowed",
             {"physics/Physics3D.cpp": '#include "base/Fault.h"\n#include "geometry/Global.h"\n',
              "shell/Scene.cpp": '#include "render/DepthOrder.h"\n#include "base/Fault.h"\n',
              "platform/web/WebSaver.cpp": '#include "shell/Scene.h"\n#include "render/World3D.h"\n',
              "platform/headless/RenderMain.cpp": '#include "platform/windows/SettingsPath.h"\n',
              "platform/windows/SettingsPath.h": ""}, []),
            # The Linux program's main chooses between its two front ends.
            ("the linux program on x11 and wayland",
             {"platform/linux/Main.cpp": '#include "platform/x11/X11Hack.h"\n'
                                         '#include "platform/wayland/WaylandFrontEnd.h"\n',
              "platform/wayland/WaylandFrontEnd.h": ""}, []),
        ]
        for Name, Extra, Expected in Cases:
            with self.subTest(Name):
                self.assertEqual(Kinds(Extra), Expected)

    def test_a_fault_is_named_and_fails_the_run(self):
        with tempfile.TemporaryDirectory() as Root:
            WriteTree(Root, {"base/A.h": '#include "render/B.h"\n', "render/B.h": ""})
            self.assertEqual(CheckIncludes.Problems(Root), [("upward", "base/A.h includes render/B.h")])
            self.assertEqual(CheckIncludes.Main([Root]), 1)


if __name__ == "__main__":
    unittest.main()
