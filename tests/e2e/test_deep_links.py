"""Deep links end to end: links handed to the program by a second start (as the
desktop does), at its first start, and through the installed desktop entry;
what reaches the stand-in service and what the default handler is asked to
open."""

import os
import shutil
import subprocess
import time
import unittest

from harness import (WINDOW_TITLE, E2ETestCase, deliver_links, find_build_root, find_windows,
                     install_open_recorder, is_load_report, recorded_opens,
                     service_requests, wait_recorded, wait_until, wait_window)

AUTH = "/app/desktop-auth"
# A wrongly made navigation or opening is started before the second start that
# delivered it exits; this gives its request time to reach the stand-in or
# the recorder before the next delivery could supersede it.
SETTLE = 0.3

# Sign-in links and the raw query that the sign-in page must receive; None
# means the link must do nothing.
SIGN_IN_CASES = [
    ("kestrovane://auth?token=abc", "token=abc"),
    # The token is decoded as a form value and encoded again.
    ("kestrovane://auth?token=a+b", "token=a+b"),
    ("kestrovane://auth?token=%2B", "token=%2B"),
    ("kestrovane://auth?token=a/b=c%26d", "token=a%2Fb%3Dc%26d"),
    # "~" is left out: the engine's HTTP stack sends "%7E" as "~" itself.
    ("kestrovane://auth?token=*-._%20x!", "token=*-._+x%21"),
    ("kestrovane://auth?token=%FF", "token=%EF%BF%BD"),
    ("kestrovane://auth?token=%C3%A9", "token=%C3%A9"),
    ("kestrovane://auth?token=", "token="),
    ("kestrovane://auth?token", "token="),
    ("kestrovane://auth?token=a&token=b", "token=a"),
    ("kestrovane://auth?x=1&&token=second-pair", "token=second-pair"),
    ("kestrovane://auth?%74oken=escaped-name", "token=escaped-name"),
    # Only the scheme, the host and the query count.
    ("KESTROVANE://auth?token=upper-scheme", "token=upper-scheme"),
    ("kestrovane://auth/some/path:x?token=with-path", "token=with-path"),
    ("kestrovane://auth:8080?token=with-port", "token=with-port"),
    ("kestrovane://user:pw@auth?token=with-user", "token=with-user"),
    ("kestrovane://auth?token=with-fragment#token=other", "token=with-fragment"),
    ("kestrovane://auth", None),
    ("kestrovane://auth?", None),
    ("kestrovane://auth?tokens=x&Token=y&TOKEN=z", None),
    ("kestrovane://AUTH?token=capital-host", None),
    ("kestrovane://Auth?token=mixed-host", None),
    ("kestrovane:auth?token=no-host", None),
    ("kestrovane:///auth?token=empty-host", None),
    ("kestrovane://other?token=other-host", None),
    ("kestrovane://open?token=open-host", None),
    ("kestrovanex://auth?token=other-scheme", None),
    ("https://127.0.0.1:47613/app/desktop-auth?token=web-address", None),
    ("kestrovane://[auth?token=unparsable", None),
]

# Open links and what the default handler must be given; None means nothing.
OPEN_CASES = [
    ("kestrovane://open?url=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D2",
     "https://example.com/a?b=1&c=2"),
    ("kestrovane://open?url=http%3A%2F%2Fexample.com%2F", "http://example.com/"),
    ("kestrovane://open?url=mailto%3Ahelp%40example.com%3Fsubject%3DHello%2520there",
     "mailto:help@example.com?subject=Hello%20there"),
    ("kestrovane://open?url=tel%3A%2B15550100", "tel:+15550100"),
    # The value is used as it decodes: an unencoded "&" ends it and "+" is a
    # space, which the handler gets as the URL parser writes it; an address
    # with a control character never leaves.
    ("kestrovane://open?url=https://example.com/a?b=1&c=2", "https://example.com/a?b=1"),
    ("kestrovane://open?url=https://example.com/a+b", "https://example.com/a%20b"),
    ("kestrovane://open?url=https%3A%2F%2Fexample.com%2Fa%0Ab", None),
    ("kestrovane://open?url=https%3A%2F%2Fexample.com%2Fa%7Fb", None),
    # Nor does a mailto: address that asks the mail client to attach a file.
    ("kestrovane://open?url=mailto%3Ahelp%40example.com%3FATTACH%3D%2Fetc%2Fpasswd", None),
    ("kestrovane://open?url=mailto%3Ahelp%40example.com%3Fbody%3Dx%26attachment%3D~%2F.ssh", None),
    ("kestrovane://open?url=https%3A%2F%2Fexample.com%2Ffirst&url=https%3A%2F%2Fexample.com%2Fsecond",
     "https://example.com/first"),
    ("kestrovane://open/any/path?url=https%3A%2F%2Fexample.com%2Fpath", "https://example.com/path"),
    ("kestrovane://open?url=file%3A%2F%2F%2Fetc%2Fpasswd", None),
    ("kestrovane://open?url=file:///etc/passwd", None),
    ("kestrovane://open?url=%2Fetc%2Fpasswd", None),
    ("kestrovane://open?url=javascript%3Aalert(1)", None),
    ("kestrovane://open?url=HTTPS%3A%2F%2Fexample.com%2F", None),
    ("kestrovane://open?url=ftp%3A%2F%2Fexample.com%2F", None),
    ("kestrovane://open?url=", None),
    ("kestrovane://open?URL=https%3A%2F%2Fexample.com%2F", None),
    ("kestrovane://OPEN?url=https%3A%2F%2Fexample.com%2F", None),
]


def auth_queries(requests):
    return [q for p, q in requests if p == AUTH]


class DeepLinkTestCase(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.env, self.opened = install_open_recorder(self.xdg)
        self.sentinels = 0

    def start(self, *args):
        program = self.start_program(*args, extra_env=self.env)
        wid = wait_window(f"^{WINDOW_TITLE}$")
        return program, wid

    def start_loaded(self):
        program, wid = self.start()
        self.standin.wait_report(is_load_report("app"), what="the app page to load")
        return program, wid

    def deliver(self, *urls):
        return deliver_links(self, *urls, extra_env=self.env)

    def sign_in(self, *urls):
        """Delivers urls; returns the requests up to the end of the sign-in
        page's next load."""
        requests, reports = len(self.standin.requests()), len(self.standin.reports())
        self.deliver(*urls)
        loaded = self.standin.wait_report(is_load_report("desktop-auth"), after=reports,
                                          what="the sign-in page to load")
        return service_requests(self.standin, requests), loaded

    def sign_in_sentinel(self):
        """Delivers a harmless sign-in link and returns every request since
        its delivery began; a link that should have done nothing is checked by
        delivering it first and finding only the sentinel's request here."""
        self.sentinels += 1
        query = f"token=sentinel-{self.sentinels}"
        requests, loaded = self.sign_in(f"kestrovane://auth?{query}")
        self.assertEqual(loaded["token"], f"sentinel-{self.sentinels}")
        return requests, query

    def open_sentinel(self, since):
        """The same for the default handler: delivers a harmless open link
        and returns the recorder's runs from index since up to that link's
        own run. Openers started earlier finish earlier, as they run the same
        way, so a stray one lands in the list."""
        self.sentinels += 1
        address = f"https://sentinel.example/{self.sentinels}"
        self.deliver(f"kestrovane://open?url={address}")
        wait_until(lambda: ("default", [address]) in recorded_opens(self.opened)[since:],
                   what=f"the recorder to be given {address}")
        time.sleep(SETTLE)
        return recorded_opens(self.opened)[since:], address


class SignInLinkTest(DeepLinkTestCase):
    def test_sign_in_links_send_the_token_on_as_received(self):
        program, _ = self.start_loaded()
        for link, expected in SIGN_IN_CASES:
            with self.subTest(link=link):
                if expected is not None:
                    requests, loaded = self.sign_in(link)
                    self.assertEqual(requests, [(AUTH, expected)], self.describe(program))
                else:
                    mark = len(self.standin.requests())
                    self.deliver(link)
                    time.sleep(SETTLE)
                    stray = service_requests(self.standin, mark)
                    requests, query = self.sign_in_sentinel()
                    self.assertEqual(stray + requests, [(AUTH, query)], self.describe(program))
        self.assertEqual(len(find_windows(f"^{WINDOW_TITLE}$")), 1)
        self.assertTrue(program.running(), self.describe(program))

    def test_one_delivery_of_several_links_acts_on_each_in_order(self):
        program, _ = self.start_loaded()

        # Two sign-ins in one delivery: the second is what ends up loaded. The
        # first navigation is superseded at once, so its request may or may
        # not have left; if it did, it came first.
        requests, loaded = self.sign_in("kestrovane://auth?token=first",
                                        "kestrovane://auth?token=second")
        queries = auth_queries(requests)
        self.assertEqual(queries[-1], "token=second")
        self.assertIn(queries, (["token=second"], ["token=first", "token=second"]))
        self.assertEqual(loaded["token"], "second")
        time.sleep(SETTLE)
        self.assertEqual(auth_queries(service_requests(self.standin))[-1], "token=second")

        # A sign-in and an open link: both happen; links around them that do
        # nothing, or that do not even parse, do not stop them.
        requests, loaded = self.sign_in("kestrovane://[auth?token=x",
                                        "kestrovane://AUTH?token=x",
                                        "kestrovane://auth?token=both",
                                        "https://example.com/not-for-us",
                                        "kestrovane://open?url=https%3A%2F%2Fexample.com%2Fboth")
        self.assertEqual(auth_queries(requests), ["token=both"])
        self.assertEqual(loaded["token"], "both")
        self.assertEqual(wait_recorded(self.opened, 1),
                         [("default", ["https://example.com/both"])])
        self.assertTrue(program.running(), self.describe(program))

    def test_a_link_that_starts_the_program_signs_in(self):
        program, wid = self.start("kestrovane://auth?token=at-start")
        loaded = self.standin.wait_report(is_load_report("desktop-auth"),
                                          what="the sign-in page to load")
        self.assertEqual(loaded["token"], "at-start")
        # The start page's load begins first and the link's navigation
        # supersedes it, often before its request has left; what must never
        # happen is the start page loading after the sign-in page.
        time.sleep(SETTLE)
        requests = service_requests(self.standin)
        self.assertIn(requests, ([(AUTH, "token=at-start")],
                                 [("/app", "client=desktop"), (AUTH, "token=at-start")]))
        self.assertEqual(find_windows(f"^{WINDOW_TITLE}$"), [wid])

        # A link that starts the program does not stop later ones working.
        requests, loaded = self.sign_in("kestrovane://auth?token=later")
        self.assertEqual(auth_queries(requests), ["token=later"])
        self.assertTrue(program.running(), self.describe(program))

    def test_xdg_open_hands_a_link_to_the_installed_program(self):
        # Install the way a package does, into a prefix of this test's own,
        # and let the desktop database route the scheme to its entry.
        prefix = os.path.join(self.tmp, "prefix")
        cmake = shutil.which("cmake")
        self.assertIsNotNone(cmake, "cmake is needed to install the program")
        install = subprocess.run([cmake, "--install", find_build_root(self.binary),
                                  "--prefix", prefix], capture_output=True, text=True,
                                 timeout=300)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        applications = os.path.join(prefix, "share", "applications")
        entries = [n for n in os.listdir(applications) if n.endswith(".desktop")]
        self.assertEqual(len(entries), 1, entries)
        with open(os.path.join(applications, entries[0])) as f:
            self.assertIn("x-scheme-handler/kestrovane", f.read())
        database = subprocess.run(["update-desktop-database", applications],
                                  capture_output=True, text=True, timeout=60)
        self.assertEqual(database.returncode, 0, database.stderr)

        self.env["XDG_DATA_DIRS"] = f"{os.path.join(prefix, 'share')}:/usr/share"
        self.binary = os.path.join(prefix, "bin", "kestrovane")
        program, wid = self.start_loaded()
        env = dict(os.environ)
        env.update(self.xdg.environ())
        env.update(self.env)
        opened = subprocess.run(["xdg-open", "kestrovane://auth?token=viaxdg"], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(opened.returncode, 0, opened.stdout + opened.stderr)
        loaded = self.standin.wait_report(is_load_report("desktop-auth"),
                                          what="the sign-in page to load")
        self.assertEqual(loaded["token"], "viaxdg")
        self.assertIn((AUTH, "token=viaxdg"), service_requests(self.standin))
        self.assertEqual(find_windows(f"^{WINDOW_TITLE}$"), [wid])
        self.assertTrue(program.running(), self.describe(program))


class OpenLinkTest(DeepLinkTestCase):
    def test_open_links_hand_admitted_addresses_to_the_default_handler(self):
        program, _ = self.start_loaded()
        mark = len(self.standin.requests())
        for link, expected in OPEN_CASES:
            with self.subTest(link=link):
                if expected is not None:
                    count = len(recorded_opens(self.opened))
                    self.deliver(link)
                    wait_recorded(self.opened, count + 1,
                                  what=f"the recorder to be given {expected}")
                    time.sleep(SETTLE)
                    self.assertEqual(recorded_opens(self.opened)[count:],
                                     [("default", [expected])])
                else:
                    count = len(recorded_opens(self.opened))
                    self.deliver(link)
                    runs, address = self.open_sentinel(count)
                    self.assertEqual(runs, [("default", [address])])
        # Opening outside never touches the web view.
        self.assertEqual(service_requests(self.standin, mark), [])
        self.assertTrue(program.running(), self.describe(program))


if __name__ == "__main__":
    unittest.main()
