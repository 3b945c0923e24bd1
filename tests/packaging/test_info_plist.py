"""The macOS property list generated at configure time: it parses, names the
bundle after the build's identifier and version, and declares the
kestrovane: URL scheme, without which macOS never delivers the links."""

import os
import plistlib
import unittest

from pkgtest import BUILD_DIR, IDENTIFIER, env


class InfoPlist(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(env("KV_BUILD_DIR"), "macos", "Info.plist"), "rb") as f:
            self.plist = plistlib.load(f)

    def test_bundle_identity(self):
        version = env("KV_VERSION")
        expected = {
            "CFBundleIdentifier": IDENTIFIER,
            "CFBundleName": "Kestrovane",
            "CFBundleDisplayName": "Kestrovane",
            "CFBundleShortVersionString": version,
            "CFBundleVersion": version,
            "CFBundleExecutable": "kestrovane",
            "CFBundlePackageType": "APPL",
            "CFBundleIconFile": "icon.icns",
            "NSHighResolutionCapable": True,
        }
        for key, value in expected.items():
            with self.subTest(key=key):
                self.assertEqual(self.plist.get(key), value)
        major, _, _ = self.plist["LSMinimumSystemVersion"].partition(".")
        self.assertGreaterEqual(int(major), 11)  # the first release on Arm Macs
        # The icon named here is one the build actually draws.
        self.assertTrue(os.path.isfile(os.path.join(BUILD_DIR, "icons", self.plist["CFBundleIconFile"])))

    def test_declares_the_url_scheme(self):
        url_types = self.plist["CFBundleURLTypes"]
        self.assertEqual(len(url_types), 1)
        self.assertEqual(url_types[0]["CFBundleURLName"], IDENTIFIER)
        self.assertEqual(url_types[0]["CFBundleURLSchemes"], ["kestrovane"])


if __name__ == "__main__":
    unittest.main()
