"""`cmake --install` into a temporary prefix: the files land where the
desktop looks for them, the desktop entry and metainfo validate, and the
XDG tools pick the installed entry as the kestrovane: scheme handler, with an
Exec line that runs the installed binary."""

import email.utils
import os
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ET

from pkgtest import (BUILD_DIR, DESKTOP_ID, IDENTIFIER, SCHEME_MIME, env, exec_argv,
                     fresh_desktop_env, install, png_size, read_desktop_entry, run, temp_dir)

ICON_SIZES = [("32x32", 32), ("128x128", 128), ("256x256", 256)]


def default_handler(environ):
    """What xdg-mime and gio answer as the scheme's default handler."""
    xdg = run(["xdg-mime", "query", "default", SCHEME_MIME], env=environ, check=False).stdout.strip()
    gio = run(["gio", "mime", SCHEME_MIME], env=environ, check=False).stdout
    default_line = next((l for l in gio.splitlines() if l.startswith("Default application")), "")
    return xdg, default_line


class InstalledPrefix(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env("KV_BUILD_DIR")
        cls._tmp = tempfile.TemporaryDirectory(prefix="kv-pkg-")
        cls.root = cls._tmp.name
        cls.prefix = os.path.join(cls.root, "prefix")
        cls.apps = install(BUILD_DIR, cls.prefix)
        cls.entry_path = os.path.join(cls.apps, DESKTOP_ID)
        cls.entry = read_desktop_entry(cls.entry_path)
        cls.binary = os.path.join(cls.prefix, "bin", "kestrovane")
        cls.environ = fresh_desktop_env(cls.root, [os.path.join(cls.prefix, "share")])

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_files_land_where_the_desktop_looks(self):
        self.assertTrue(os.access(self.binary, os.X_OK), self.binary)
        # The windowed program, where the launcher in bin looks for it.
        gui = os.path.join(self.prefix, "libexec", "kestrovane", "kestrovane-gui")
        self.assertTrue(os.access(gui, os.X_OK), gui)
        self.assertTrue(os.path.isfile(self.entry_path))
        self.assertTrue(os.path.isfile(
            os.path.join(self.prefix, "share", "metainfo", IDENTIFIER + ".metainfo.xml")))
        for folder, pixels in ICON_SIZES:
            with self.subTest(folder=folder):
                icon = os.path.join(self.prefix, "share", "icons", "hicolor", folder, "apps",
                                    IDENTIFIER + ".png")
                self.assertEqual(png_size(icon), (pixels, pixels))

    def test_catalogues_land_where_the_program_looks(self):
        # The windowed program looks in share/locale two folders above its
        # own (libexec/kestrovane/), under any prefix.
        gui_folder = os.path.join(self.prefix, "libexec", "kestrovane")
        locale = os.path.normpath(os.path.join(gui_folder, "..", "..", "share", "locale"))
        with open(os.path.join(env("KV_SOURCE_DIR"), "po", "LINGUAS"), encoding="utf-8") as f:
            languages = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        self.assertIn("de", languages)
        for lang in languages:
            with self.subTest(lang=lang):
                self.assertTrue(os.path.isfile(
                    os.path.join(locale, lang, "LC_MESSAGES", "kestrovane.mo")))
        # The installed catalogue answers as the program asks it.
        german = run(["gettext", "-d", "kestrovane", "Undo"],
                     env=dict(os.environ, TEXTDOMAINDIR=locale, LANGUAGE="de", LANG="de_DE.UTF-8",
                              LC_ALL="")).stdout
        self.assertEqual(german, "Rückgängig")

    def test_desktop_entry_is_valid_and_declares_the_scheme(self):
        result = run(["desktop-file-validate", self.entry_path], check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("error", (result.stdout + result.stderr).lower())
        e = self.entry
        self.assertEqual((e["Type"], e["Name"], e["Terminal"]), ("Application", "Kestrovane", "false"))
        self.assertTrue(e.get("Comment"))
        # The icon is looked up by name in the theme, under the identifier.
        self.assertEqual(e["Icon"], IDENTIFIER)
        self.assertEqual(e["Categories"].split(";"), ["Network", "Office", ""])
        self.assertIn(SCHEME_MIME, e["MimeType"].split(";"))
        self.assertEqual(e["StartupWMClass"], "kestrovane")

    def test_exec_runs_the_installed_binary_with_the_url(self):
        argv = exec_argv(self.entry["Exec"])
        self.assertTrue(os.path.samefile(argv[0], self.binary), argv)
        # %u: the link arrives as the only argument, as one URL.
        self.assertEqual(argv[1:], ["%u"])

    def test_xdg_tools_name_the_installed_entry_as_scheme_handler(self):
        xdg, gio = default_handler(self.environ)
        self.assertEqual(xdg, DESKTOP_ID)
        self.assertIn(DESKTOP_ID, gio)
        # Control: without the prefix among the data folders nothing answers,
        # so the answer above came from this installation.
        elsewhere = fresh_desktop_env(self.root, [os.path.join(self.root, "empty")])
        self.assertEqual(default_handler(elsewhere), ("", ""))

    def test_metainfo_describes_the_installed_entry(self):
        path = os.path.join(self.prefix, "share", "metainfo", IDENTIFIER + ".metainfo.xml")
        if shutil.which("appstreamcli"):
            result = run(["appstreamcli", "validate", "--no-net", path], check=False)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ET.parse(path).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertEqual(root.findtext("id"), IDENTIFIER)
        self.assertEqual(root.findtext("name"), "Kestrovane")
        self.assertTrue(root.findtext("summary"))
        self.assertIsNotNone(root.find("description/p"))
        launchable = root.find("launchable")
        self.assertEqual((launchable.get("type"), launchable.text), ("desktop-id", DESKTOP_ID))
        self.assertTrue(os.path.isfile(os.path.join(self.apps, launchable.text)))
        self.assertIn(SCHEME_MIME, [m.text for m in root.findall("provides/mediatype")])
        # A development build never names its loopback stand-in as the
        # homepage, only a reserved name that reaches no host.
        self.assertEqual([(u.get("type"), u.text) for u in root.findall("url")],
                         [("homepage", "https://kestrovane.invalid/")])
        # The release is the changelog's newest entry: its version and the
        # day it was signed off.
        with open(os.path.join(env("KV_SOURCE_DIR"), "packaging/debian/changelog")) as f:
            sign_off = next(l for l in f if l.startswith(" -- "))
        day = email.utils.parsedate_to_datetime(sign_off.split(">", 1)[1].strip()).date()
        release = root.find("releases/release")
        self.assertEqual((release.get("version"), release.get("date")),
                         (env("KV_VERSION"), day.isoformat()))


class UnusualPrefix(unittest.TestCase):
    """A prefix with characters that Exec must quote or escape still yields
    a valid entry whose Exec runs the installed binary."""

    def test_exec_quoting(self):
        # GLib looks the program up before expanding %%, so it never finds
        # a binary under a prefix with a %; the entry itself is still right.
        for name, glib_finds in [("with space", True), ("per%cent", False),
                                 ("dollar$HOME and `tick` \"quote\"", True)]:
            with self.subTest(prefix=name):
                root = temp_dir(self)
                prefix = os.path.join(root, name)
                apps = install(BUILD_DIR, prefix)
                entry_path = os.path.join(apps, DESKTOP_ID)
                result = run(["desktop-file-validate", entry_path], check=False)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                argv = exec_argv(read_desktop_entry(entry_path)["Exec"])
                self.assertTrue(os.path.samefile(argv[0], os.path.join(prefix, "bin", "kestrovane")), argv)
                self.assertEqual(argv[1:], ["%u"])
                # GLib drops an entry whose program it cannot find, so gio
                # naming it shows that GLib's own Exec reading finds the binary.
                if glib_finds:
                    _, gio = default_handler(fresh_desktop_env(root, [os.path.join(prefix, "share")]))
                    self.assertIn(DESKTOP_ID, gio)


if __name__ == "__main__":
    unittest.main()
