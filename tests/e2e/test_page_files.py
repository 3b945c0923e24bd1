"""Files and a page of the service: what the program leaves to the engine and
what it stops. A link with the download attribute and a response the engine
cannot show save nothing and leave the page where it is; a file input opens
the open dialog, and cancelling it hands the page nothing."""

import os
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, click, find_windows, send_keys, wait_until,
                     wait_window, window_name, window_size)
from test_bridge import go_to, on_page

TITLE = f"^{WINDOW_TITLE}$"

SCENARIO = go_to("files") + """
if (location.pathname === '/test/files') {
  const doc = Math.random().toString(36).slice(2);
  const seen = {change: 0, cancel: 0};
  const input = () => document.getElementById('file');
  const waitFor = async (kind) => {
    for (;;) {
      const reports = await (await fetch('/__reports', {cache: 'no-store'})).json();
      if (reports.some((r) => r.kind === kind)) return;
      await new Promise((r) => setTimeout(r, 100));
    }
  };
""" + on_page("/test/files", """
  input().addEventListener('change', () => { seen.change++; });
  input().addEventListener('cancel', () => { seen.cancel++; });
  document.getElementById('download').click();
  document.getElementById('unknown-type').click();
  await new Promise((r) => setTimeout(r, 3000));
  await standinReport({kind: 'downloads-done', doc: doc, href: location.href});
  await waitFor('dialog-closed');
  await new Promise((r) => setTimeout(r, 500));
  standinReport({kind: 'file-input', doc: doc, seen: seen, files: input().files.length,
                 value: input().value});
""") + "}\n"


def saved_files(root):
    """Files under root that a download would have left: the payload itself,
    or the engine's partial download."""
    found = []
    for folder, _, files in os.walk(root):
        found += [os.path.join(folder, f) for f in files
                  if f.startswith("payload") or f.endswith(".wkdownload")]
    return found


class PageFilesTest(E2ETestCase):
    def test_downloads_save_nothing_and_a_cancelled_file_dialog_hands_over_nothing(self):
        self.standin.set_scenario(SCENARIO)
        program = self.start_program()
        wid = wait_window(TITLE)
        done = self.standin.wait_report(lambda r: r.get("kind") in ("downloads-done",
                                                                    "scenario-failed"),
                                        timeout=60, what="the downloads to be tried")
        self.assertEqual(done["kind"], "downloads-done", done.get("error"))
        # Both were asked of the service, and neither left the page.
        fetched = [r for r in self.standin.requests() if r["path"] == "/test/payload.bin"]
        self.assertGreaterEqual(len(fetched), 1, self.standin.requests())
        self.assertTrue(done["href"].endswith("/test/files"), done)
        self.assertEqual(saved_files(self.tmp), [])

        # The file input, clicked with the real pointer, opens a dialog of the
        # program's own; Escape cancels it.
        width, height = window_size(wid)
        click(wid, width // 2, height * 2 // 3)
        dialog = wait_until(lambda: [w for w in find_windows(pid=program.pid)
                                     if window_name(w) not in ("", WINDOW_TITLE)],
                            30, 0.1, "the open dialog")[0]
        send_keys(dialog, "Escape")
        wait_until(lambda: dialog not in find_windows(pid=program.pid), 15, 0.1,
                   "the dialog to close")
        self.standin.call("POST", "/__report", b'{"kind": "dialog-closed"}')
        report = self.standin.wait_report(lambda r: r.get("kind") == "file-input",
                                          what="the file input's state")
        self.assertEqual(report["doc"], done["doc"])
        self.assertEqual((report["files"], report["value"], report["seen"]["change"]), (0, "", 0))
        self.assertEqual(report["seen"]["cancel"], 1)
        self.assertIn(wid, find_windows(TITLE))
        self.assertTrue(program.running(), self.describe(program))
        self.assertEqual(saved_files(self.tmp), [])


if __name__ == "__main__":
    unittest.main()
