"""The Debian package as a distribution would judge it: cpack builds it from
the build tree, lintian finds neither errors nor warnings, and the desktop
entry and metainfo inside it pass desktop-file-validate and appstreamcli.
Needs no root: nothing is installed."""

import glob
import gzip
import os
import re
import subprocess
import tempfile
import unittest

from pkgtest import BUILD_DIR, DESKTOP_ID, IDENTIFIER, env, run

PACKAGE = "kestrovane"
DOC = f"usr/share/doc/{PACKAGE}"


class PackageChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="kv-deb-")
        cls.root = cls._tmp.name
        out = os.path.join(cls.root, "out")
        run([env("KV_CPACK"), "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
             "-B", out])
        debs = glob.glob(os.path.join(out, f"{PACKAGE}_*.deb"))
        assert len(debs) == 1, os.listdir(out)
        cls.deb = debs[0]
        cls.tree = os.path.join(cls.root, "tree")
        run(["dpkg-deb", "-x", cls.deb, cls.tree])

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_lintian_reports_no_errors_or_warnings(self):
        # Informational tags are shown too, so that a failure explains itself,
        # but only errors and warnings fail.
        result = subprocess.run(["lintian", "--info", "--display-info", "--fail-on", "error,warning",
                                 self.deb], capture_output=True, text=True, timeout=600)
        flagged = [l for l in result.stdout.splitlines() if re.match(r"^[EW]: ", l)]
        self.assertEqual(flagged, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_every_binary_is_hardened(self):
        # What dpkg-buildflags asks for: PIE, the stack protector, fortified
        # functions, read-only relocations with immediate binding. Control-flow
        # protection is compiled in but cannot show: Debian 12's C start files
        # (crt1.o, crti.o) carry no IBT/SHSTK marking, so no program linked
        # there gets it. Lintian's hardening tags must be gone too.
        binaries = []
        for folder, _, files in os.walk(self.tree):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    if not os.path.islink(path) and f.read(4) == b"\x7fELF":
                        binaries.append(path)
        self.assertEqual(sorted(os.path.relpath(b, self.tree) for b in binaries),
                         ["usr/bin/kestrovane", "usr/libexec/kestrovane/kestrovane-gui"])
        # devscripts 2.25 (Debian 13) adds a branch-protection check, a feature
        # of AArch64 (PAC and BTI) that no amd64 binary can have; the option
        # that leaves it out does not exist before that version.
        flags = ["--nocfprotection"]
        usage = run(["hardening-check", "--help"], check=False)
        if "--nobranchprotection" in usage.stdout + usage.stderr:
            flags.append("--nobranchprotection")
        result = run(["hardening-check", *flags, *binaries], check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lintian = subprocess.run(["lintian", "--info", "--display-info", "--tags",
                                  "hardening-no-fortify-functions,hardening-no-relro,"
                                  "hardening-no-pie,hardening-no-bindnow", self.deb],
                                 capture_output=True, text=True, timeout=600)
        self.assertEqual(re.findall(r"hardening-\S+", lintian.stdout), [], lintian.stdout)

    def test_desktop_entry_and_metainfo_validate(self):
        entry = os.path.join(self.tree, "usr/share/applications", DESKTOP_ID)
        result = run(["desktop-file-validate", entry], check=False)
        output = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, output)
        # Hints (such as two main categories) are advice, not faults.
        self.assertEqual(re.findall(r": (error|warning): .*", output), [], output)
        metainfo = os.path.join(self.tree, "usr/share/metainfo", IDENTIFIER + ".metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo], check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_synopsis_is_not_repeated_as_the_description(self):
        description = run(["dpkg-deb", "-f", self.deb, "Description"]).stdout.splitlines()
        synopsis, body = description[0].strip(), [l.strip() for l in description[1:]]
        self.assertTrue(synopsis and body, description)
        self.assertNotIn(synopsis, body[0])

    def test_copyright_names_every_licence_of_the_sources(self):
        with open(os.path.join(self.tree, DOC, "copyright"), encoding="utf-8") as f:
            text = f.read()
        stanzas = {}
        for block in text.split("\n\n"):
            fields = dict(re.findall(r"^(Files|License): *(.*)$", block, re.M))
            if "Files" in fields:
                stanzas[fields["Files"]] = fields["License"]
        self.assertEqual(stanzas.get("*"), "Expat")
        for folder in sorted(os.listdir(os.path.join(env("KV_SOURCE_DIR"), "tests", "data"))):
            with self.subTest(folder=folder):
                self.assertIn(f"tests/data/{folder}/*", stanzas)
        # Every licence named in a stanza has its text in the file.
        for licence in set(stanzas.values()):
            self.assertRegex(text, rf"(?m)^License: {re.escape(licence)}\n ")

    def test_manual_page_says_what_users_need(self):
        with gzip.open(os.path.join(self.tree, "usr/share/man/man1", PACKAGE + ".1.gz"), "rt") as f:
            page = f.read()
        sections = re.findall(r"^\.SH (.+)$", page, re.M)
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "LINKS", "FILES", "EXIT STATUS"):
            self.assertIn(section, sections)
        exit_status = page.split(".SH EXIT STATUS", 1)[1].split(".SH", 1)[0]
        self.assertEqual(re.findall(r"^\.B (\d+)$", exit_status, re.M), ["0", "101"])
        self.assertIn(IDENTIFIER, page)

if __name__ == "__main__":
    unittest.main()
