"""A build configured with another identifier and a release origin carries
them into every packaging file: names, icon names, the desktop entry, the
metainfo and the macOS property list, with no trace of the default."""

import os
import plistlib
import shutil
import unittest
import xml.etree.ElementTree as ET

from pkgtest import (SCHEME_MIME, env, fresh_desktop_env, install, read_desktop_entry, run,
                     temp_dir)

OTHER_ID = "org.example.KvOther"
ORIGIN = "https://app.example.com"
DEFAULT_ID = "com.kestrovane.desktop"


class OtherIdentifier(unittest.TestCase):
    def test_identifier_and_origin_reach_every_file(self):
        root = temp_dir(self)
        build, prefix = os.path.join(root, "build"), os.path.join(root, "prefix")
        run([env("KV_CMAKE"), "-S", env("KV_SOURCE_DIR"), "-B", build, "-G", "Ninja",
             f"-DKESTROVANE_IDENTIFIER={OTHER_ID}", f"-DKESTROVANE_SERVICE_ORIGIN={ORIGIN}",
             "-DKV_DEVELOPMENT=OFF", "-DKV_BUILD_TESTS=OFF", "-DKV_BUILD_BENCH=OFF"])
        # Only the desktop files: the program is not built in this tree, and
        # the icons are built on demand by the install step itself.
        apps = install(build, prefix, "--component", "desktop")
        share = os.path.join(prefix, "share")

        entry = read_desktop_entry(os.path.join(apps, OTHER_ID + ".desktop"))
        self.assertEqual(entry["Icon"], OTHER_ID)
        for size in ("32x32", "128x128", "256x256"):
            self.assertTrue(os.path.isfile(
                os.path.join(share, "icons", "hicolor", size, "apps", OTHER_ID + ".png")), size)

        metainfo = ET.parse(os.path.join(share, "metainfo", OTHER_ID + ".metainfo.xml")).getroot()
        self.assertEqual(metainfo.findtext("id"), OTHER_ID)
        self.assertEqual(metainfo.findtext("launchable"), OTHER_ID + ".desktop")
        self.assertEqual(metainfo.findtext("url[@type='homepage']"), ORIGIN + "/")
        if shutil.which("appstreamcli"):
            path = os.path.join(share, "metainfo", OTHER_ID + ".metainfo.xml")
            result = run(["appstreamcli", "validate", "--no-net", path], check=False)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        with open(os.path.join(build, "macos", "Info.plist"), "rb") as f:
            plist = plistlib.load(f)
        self.assertEqual(plist["CFBundleIdentifier"], OTHER_ID)
        self.assertEqual(plist["CFBundleURLTypes"][0]["CFBundleURLName"], OTHER_ID)

        environ = fresh_desktop_env(root, [share])
        answer = run(["xdg-mime", "query", "default", SCHEME_MIME], env=environ).stdout.strip()
        self.assertEqual(answer, OTHER_ID + ".desktop")

        for folder, _, files in os.walk(prefix):
            for name in files:
                path = os.path.join(folder, name)
                self.assertNotIn(DEFAULT_ID, path)
                with open(path, "rb") as f:
                    self.assertNotIn(DEFAULT_ID.encode(), f.read(), path)


if __name__ == "__main__":
    unittest.main()
