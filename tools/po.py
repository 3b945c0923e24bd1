#!/usr/bin/env python3
"""The program's translations: the template's messages come from the
sources, each language's catalogue from po/<language>.po.

  tools/po.py update   regenerate po/kestrovane.pot and merge it into every catalogue
  tools/po.py check    what the test command runs: the template matches the
                       sources, and every catalogue is complete and passes msgfmt --check
  tools/po.py check DIR --expect TEXT...
                       the check itself: the catalogues of DIR fail it with these faults
"""
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
PO = ROOT / "po"
DOMAIN = "kestrovane"
TEMPLATE = PO / f"{DOMAIN}.pot"
# Where the words are written: the shell marks them (N_, or the words
# look-up it is handed), the platform layer looks them up (tr).
SOURCE_DIRS = ("shell", "platform", "app")
KEYWORDS = ("N_", "tr:1", "words:1,1t", "words:1,2,3t", "g_dpgettext2:2c,3")


def sources():
    files = []
    for d in SOURCE_DIRS:
        for path in sorted((ROOT / d).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                files.append(str(path.relative_to(ROOT)))
    return files


def extract(out):
    args = ["xgettext", "--language=C++", "--from-code=UTF-8", "--add-comments=TRANSLATORS:",
            "--sort-by-file", f"--package-name={DOMAIN}", "--no-wrap", "-o", str(out)]
    args += [f"--keyword={k}" for k in KEYWORDS]
    subprocess.run(args + sources(), cwd=ROOT, check=True)
    # xgettext's placeholders for the title, copyright and author.
    text = out.read_text()
    text = text.replace("# SOME DESCRIPTIVE TITLE.\n", "# The program's own words, for translators.\n", 1)
    text = re.sub(r"# Copyright \(C\) YEAR.*\n", "", text, count=1)
    text = text.replace("the same license as the kestrovane package.", "the same license as the program (MIT).", 1)
    text = re.sub(r"# FIRST AUTHOR.*\n", "", text, count=1)
    out.write_text(text)


def languages(po_dir=PO):
    return [l.strip() for l in (po_dir / "LINGUAS").read_text().splitlines()
            if l.strip() and not l.startswith("#")]


def messages(path):
    """The (context, msgid, plural) keys of a catalogue or template."""
    out = subprocess.run(["msgcat", "--no-wrap", "--sort-output", str(path)],
                         capture_output=True, text=True, check=True).stdout
    keys = set()
    ctx = None
    for entry in out.split("\n\n"):
        fields = dict()
        for m in re.finditer(r'^(msgctxt|msgid|msgid_plural) ("(?:[^"\\]|\\.)*")', entry, re.M):
            fields[m.group(1)] = m.group(2)
        if fields.get("msgid", '""') != '""':
            keys.add((fields.get("msgctxt"), fields["msgid"], fields.get("msgid_plural")))
    return keys


def update():
    extract(TEMPLATE)
    for lang in languages():
        subprocess.run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-wrap",
                        str(PO / f"{lang}.po"), str(TEMPLATE)], check=True)


def check(po_dir=PO):
    faults = []
    template = po_dir / f"{DOMAIN}.pot"
    with tempfile.TemporaryDirectory() as tmp:
        fresh = pathlib.Path(tmp) / "fresh.pot"
        extract(fresh)
        wanted = messages(fresh)
        if messages(template) != wanted:
            faults.append(f"{template.name} does not match the sources: run tools/po.py update")
        for lang in languages(po_dir):
            po = po_dir / f"{lang}.po"
            run = subprocess.run(["msgfmt", "--check", "--check-accelerators=_", "--statistics",
                                  "-o", "/dev/null", str(po)], capture_output=True, text=True)
            if run.returncode != 0:
                faults.append(f"{po.name}: msgfmt --check:\n{run.stderr.strip()}")
            # "N translated messages." and nothing fuzzy or untranslated: a
            # message the catalogue lacks would show in English.
            if "fuzzy" in run.stderr or "untranslated" in run.stderr:
                faults.append(f"{po.name}: incomplete: {run.stderr.strip()}")
            if messages(po) != wanted:
                faults.append(f"{po.name}: its messages differ from the template: run tools/po.py update")
            # A translation that is only white space would show nothing.
            text = po.read_text()
            for m in re.finditer(r'^msgstr(?:\[\d\])? "(\s+)"$', text, re.M):
                faults.append(f"{po.name}: a blank translation {m.group(0)!r}")
            # The catalogue names its own language for the program's pages.
            tag = re.search(r'^msgctxt "language tag"\nmsgid "en"\nmsgstr "([^"]*)"', text, re.M)
            expected = lang.replace("_", "-")
            if not tag or tag.group(1) != expected:
                faults.append(f"{po.name}: the language tag should be {expected!r}")
    if not faults:
        print(f"{len(languages(po_dir))} catalogues checked, {len(wanted)} messages each")
    return faults


if __name__ == "__main__":
    if sys.argv[1:] == ["update"]:
        update()
    elif sys.argv[1:] == ["check"]:
        found = check()
        print("\n".join(found), file=sys.stderr)
        sys.exit(1 if found else 0)
    elif sys.argv[1:2] == ["check"] and "--expect" in sys.argv:
        at = sys.argv.index("--expect")
        found = check(pathlib.Path(sys.argv[2]))
        print("\n".join(found))
        missed = [e for e in sys.argv[at + 1:] if not any(e in f for f in found)]
        for e in missed:
            print(f"not reported: {e}", file=sys.stderr)
        sys.exit(1 if missed else 0)
    else:
        sys.exit(__doc__)
