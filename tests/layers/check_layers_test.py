#!/usr/bin/env python3
"""The layering check on small trees written for each case."""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

CASES = [
    # (name, files, expected faults: (file, included) pairs)
    ("down is fine", {"core/A.cpp": '#include "preview/B.h"', "preview/B.h": ""}, []),
    ("up is a fault", {"util/A.cpp": '#include "develop/B.h"', "develop/B.h": ""},
     [("util/A.cpp", "develop/B.h")]),
    ("peers do not meet", {"develop/A.cpp": '#include "pluginmgr/B.h"', "pluginmgr/B.h": ""},
     [("develop/A.cpp", "pluginmgr/B.h")]),
    ("interface is below util", {"interface/A.h": '#include "util/B.h"', "util/B.h": ""},
     [("interface/A.h", "util/B.h")]),
    ("relative include resolved", {"util/x/A.cpp": '#include "../../core/B.h"', "core/B.h": ""},
     [("util/x/A.cpp", "core/B.h")]),
    ("angle include of the project", {"imagelib/A.cpp": "#include <preview/B.h>", "preview/B.h": ""},
     [("imagelib/A.cpp", "preview/B.h")]),
    ("system header ignored", {"util/A.cpp": "#include <windows.h>"}, []),
    ("checks meet each other", {"tests/A.cpp": '#include "fuzz/B.h"', "fuzz/B.h": ""}, []),
]


def write(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text + "\n")


class LayerCheck(unittest.TestCase):
    def test_includes_against_layers(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write(root, files)
                faults = check_layers.check(root)
                found = sorted((f.split(":")[0], f.split(" includes ")[1].split(",")[0]) for f in faults)
                self.assertEqual(sorted(expected), found, faults)

    def test_unit_loops(self):
        loops = [
            # (name, files, expected loop members)
            ("two units", {"develop/A.cpp": '#include "develop/B.h"', "develop/A.h": "",
                           "develop/B.cpp": '#include "develop/A.h"', "develop/B.h": ""},
             ["develop/A", "develop/B"]),
            ("three units through headers", {"util/A.h": '#include "util/B.h"', "util/B.h": '#include "util/C.h"',
                                             "util/C.h": "", "util/C.cpp": '#include "util/A.h"'},
             ["util/A", "util/B", "util/C"]),
            ("a unit's own pair is no loop", {"core/A.cpp": '#include "core/A.h"', "core/A.h": ""}, None),
            ("a chain is no loop", {"core/A.cpp": '#include "core/B.h"', "core/B.cpp": '#include "core/C.h"',
                                    "core/B.h": "", "core/C.h": ""}, None),
        ]
        for name, files, members in loops:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write(root, files)
                expected = [] if members is None else [
                    "units include each other in a loop: " + ", ".join(members)]
                self.assertEqual(expected, check_layers.check(root))

    def test_folder_without_layer(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, {"extra/A.cpp": ""})
            self.assertEqual(["extra/A.cpp: extra/ has no layer"], check_layers.check(root))


if __name__ == "__main__":
    unittest.main()
