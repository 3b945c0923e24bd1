"""The Debian package end to end: cpack builds it from the build tree, dpkg
installs it, the desktop at once knows the kestrovane: handler and the
icons, and dpkg -r removes every file it installed.

It installs into the system, so it runs only as root (CI's throwaway
machine) and exits 77, which CTest reports as skipped, otherwise."""

import glob
import os
import shutil
import sys
import unittest

from pkgtest import (BUILD_DIR, DESKTOP_ID, IDENTIFIER, SCHEME_MIME, env, exec_argv,
                     fresh_desktop_env, read_desktop_entry, run, temp_dir)

SKIP = 77
PACKAGE = "kestrovane"
ICON_DIRS = ["32x32", "128x128", "256x256"]


def installed(package):
    result = run(["dpkg-query", "-W", "-f=${Status}", package], check=False)
    return result.returncode == 0 and result.stdout.endswith(" installed")


class DebianPackage(unittest.TestCase):
    def purge(self):
        # dpkg -r keeps the package's status record (its postrm may still be
        # called to purge); purging leaves the machine as it was.
        run(["dpkg", "-P", PACKAGE], check=False)

    def query_handler(self, root):
        environ = fresh_desktop_env(root, ["/usr/share"])
        return run(["xdg-mime", "query", "default", SCHEME_MIME], env=environ).stdout.strip()

    def test_build_install_and_remove(self):
        root = temp_dir(self)
        out = os.path.join(root, "out")
        run([env("KV_CPACK"), "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
             "-B", out])
        debs = glob.glob(os.path.join(out, f"{PACKAGE}_*.deb"))
        self.assertEqual(len(debs), 1, os.listdir(out))
        deb = debs[0]

        fields = {f: run(["dpkg-deb", "-f", deb, f]).stdout.strip()
                  for f in ("Package", "Version", "Maintainer", "Depends", "Recommends")}
        self.assertEqual(fields["Package"], PACKAGE)
        self.assertEqual(fields["Version"], env("KV_VERSION"))
        self.assertRegex(fields["Maintainer"], r"^.+ <[^<>@\s]+@[^<>@\s]+>$")
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
        # Computed from the binary's libraries, plus the link opener.
        for dep in ("libgtk-4-1", "libwebkitgtk-6.0-4", "libc6", "xdg-utils"):
            self.assertIn(dep, depends)
        # A dictionary for the spell checker, which works without one.
        self.assertEqual(fields["Recommends"], "hunspell-en-us | hunspell-dictionary")

        self.addCleanup(self.purge)
        run(["dpkg", "-i", deb])
        self.assertTrue(installed(PACKAGE))
        self.assertTrue(os.access("/usr/bin/kestrovane", os.X_OK))
        entry = read_desktop_entry(f"/usr/share/applications/{DESKTOP_ID}")
        self.assertEqual(exec_argv(entry["Exec"]), ["/usr/bin/kestrovane", "%u"])
        for size in ICON_DIRS:
            self.assertTrue(os.path.isfile(f"/usr/share/icons/hicolor/{size}/apps/{IDENTIFIER}.png"), size)
        self.assertTrue(os.path.isfile(f"/usr/share/metainfo/{IDENTIFIER}.metainfo.xml"))
        # The maintainer script refreshed the cache: the handler is known now.
        self.assertEqual(self.query_handler(root), DESKTOP_ID)

        listed = run(["dpkg-query", "-L", PACKAGE]).stdout.split("\n")
        files = [p for p in listed if p and not os.path.isdir(p)]
        self.assertIn("/usr/bin/kestrovane", files)
        self.assertIn("/usr/libexec/kestrovane/kestrovane-gui", files)
        # The program's words, where it looks for them (share/locale two
        # folders above its own).
        self.assertIn("/usr/share/locale/de/LC_MESSAGES/kestrovane.mo", files)
        self.assertIn("/usr/share/locale/zh_CN/LC_MESSAGES/kestrovane.mo", files)

        run(["dpkg", "-r", PACKAGE])
        self.assertFalse(installed(PACKAGE))
        self.assertEqual([p for p in files if os.path.lexists(p)], [])
        self.assertEqual(self.query_handler(root), "")


def main():
    if os.geteuid() != 0 or not shutil.which("dpkg") or not shutil.which("dpkg-deb"):
        print("skipped: needs root and dpkg", file=sys.stderr)
        return SKIP
    program = unittest.main(exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
