"""The stand-in service itself: the other end-to-end tests trust what it records."""

import http.client
import json
import socket
import subprocess
import unittest

from harness import Standin, env_path


class StandinTest(unittest.TestCase):
    def setUp(self):
        self.standin = Standin(env_path("KV_STANDIN"), env_path("KV_PAGES"), port=0)
        self.addCleanup(self.standin.stop)

    def raw(self, request_bytes):
        """Sends bytes as they are (no client-side normalisation) and returns the reply."""
        with socket.create_connection(("127.0.0.1", self.standin.port), timeout=5) as s:
            s.sendall(request_bytes)
            data = b""
            while chunk := s.recv(65536):
                data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        return head.decode("latin-1"), body.decode("utf-8", "replace")

    def connect(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.standin.port, timeout=5)
        self.addCleanup(conn.close)
        return conn

    def get(self, path, headers=None):
        conn = self.connect()
        conn.request("GET", path, headers=headers or {})
        response = conn.getresponse()
        return response, response.read().decode("utf-8", "replace")

    def test_records_request_target_and_headers_exactly_as_sent(self):
        # Escapes of unreserved characters and lower-case hex must survive: tests
        # of the program's URL encoding compare queries byte for byte.
        head, _ = self.raw(b"GET /app?client=desktop&t=%7e%7E+a%2fb HTTP/1.1\r\nHost: x\r\n"
                           b"Cookie: a=1; kv_session=s\r\nUser-Agent: probe/1\r\n"
                           b"Origin: http://127.0.0.1\r\nConnection: close\r\n\r\n")
        self.assertIn(" 200 ", head.splitlines()[0])
        self.get("/test/second?")
        self.get("/nowhere")
        self.get("/__requests")
        self.get("/__probe.js")

        requests = self.standin.requests()
        self.assertEqual([(r["method"], r["path"], r["query"]) for r in requests],
                         [("GET", "/app", "client=desktop&t=%7e%7E+a%2fb"),
                          ("GET", "/test/second", ""),
                          ("GET", "/nowhere", None)])
        headers = requests[0]["headers"]
        self.assertEqual(headers["cookie"], "a=1; kv_session=s")
        self.assertEqual(headers["user-agent"], "probe/1")
        self.assertEqual(headers["origin"], "http://127.0.0.1")

    def test_keeps_requests_apart_on_one_connection(self):
        # WebKit reuses connections; bodies in between must not shift the targets.
        conn = self.connect()
        for method, path, body in [("GET", "/app?n=1", None),
                                   ("POST", "/__report", b'{"n": 2, "text": "GET /fake?x HTTP/1.1"}'),
                                   ("GET", "/app?n=%33", None),
                                   ("PUT", "/__scenario", b"void 0;"),
                                   ("GET", "/test/second?n=4", None)]:
            conn.request(method, path, body=body)
            response = conn.getresponse()
            response.read()
            self.assertEqual(response.status, 200, path)
        self.assertEqual([(r["path"], r["query"]) for r in self.standin.requests()],
                         [("/app", "n=1"), ("/app", "n=%33"), ("/test/second", "n=4")])

    def test_reports_scenario_and_reset(self):
        self.assertEqual(self.get("/__scenario.js")[1], "")
        self.standin.set_scenario("window.x = '</script>';")
        response, body = self.get("/__scenario.js")
        self.assertEqual(body, "window.x = '</script>';")
        self.assertTrue(response.getheader("Content-Type").startswith("text/javascript"))

        conn = self.connect()
        conn.request("POST", "/__report", body=b"not json")
        bad = conn.getresponse()
        bad.read()
        self.assertEqual(bad.status, 400)
        conn.request("POST", "/__report", body=json.dumps({"kind": "load", "n": [1, 2]}).encode())
        conn.getresponse().read()
        self.assertEqual(self.standin.reports(), [{"kind": "load", "n": [1, 2]}])

        self.get("/app")
        self.standin.reset()
        self.assertEqual(self.standin.requests(), [])
        self.assertEqual(self.standin.reports(), [])
        self.assertEqual(self.get("/__scenario.js")[1], "window.x = '</script>';")

    def test_app_page_follows_the_session_cookie(self):
        _, signed_out = self.get("/app?client=desktop")
        _, signed_in = self.get("/app?client=desktop", {"Cookie": "x=1; kv_session=42-7"})
        _, empty = self.get("/app", {"Cookie": "kv_session="})
        for body in (signed_out, signed_in):
            self.assertIn('<script src="/__scenario.js"></script>', body)
            self.assertIn('<a id="help-link" href="https://example.com/help" target="_blank">', body)
            self.assertIn('href="mailto:support@example.com"', body)
        self.assertIn('data-session="signed-out"', signed_out)
        self.assertIn('data-session="signed-in"', signed_in)
        self.assertIn('data-session="signed-out"', empty)

    def test_desktop_auth_escapes_the_token_and_sets_a_persistent_session(self):
        cases = [
            ("token=abc", "abc"),
            ("token=%3Cscript%3Ealert(1)%3C%2Fscript%3E", "&lt;script&gt;alert(1)&lt;/script&gt;"),
            ("token=a+b%22%27%26&token=second", "a b&quot;&#39;&amp;"),  # the first value wins
            ("x=1&token=%zz", "%zz"),
        ]
        for query, shown in cases:
            with self.subTest(query=query):
                head, body = self.raw(f"GET /app/desktop-auth?{query} HTTP/1.1\r\nHost: x\r\n"
                                      "Connection: close\r\n\r\n".encode())
                if "%zz" in query:
                    # libsoup refuses malformed escapes before any handler runs.
                    self.assertIn(" 400 ", head.splitlines()[0])
                    continue
                self.assertIn(f'<code id="token">{shown}</code>', body)
                self.assertNotIn("<script>alert", body)
                cookie = [line for line in head.splitlines() if line.lower().startswith("set-cookie:")]
                self.assertEqual(len(cookie), 1, head)
                attributes = [a.strip() for a in cookie[0].split(":", 1)[1].split(";")]
                self.assertRegex(attributes[0], r"^kv_session=\S+$")
                self.assertIn("HttpOnly", attributes)
                self.assertIn("Max-Age=86400", attributes)
                self.assertIn("Path=/", attributes)

        response, body = self.get("/app/desktop-auth?other=1")
        self.assertEqual(response.status, 400)
        self.assertIsNone(response.getheader("Set-Cookie"))

    def test_test_pages_stay_inside_their_folder(self):
        response, body = self.get("/test/second")
        self.assertEqual(response.status, 200)
        self.assertIn("Second page", body)
        self.assertEqual(self.get("/test/second.html")[0].status, 200)
        for path in ["/test/", "/test/missing", "/test/.hidden", "/test/..%2Fharness.py",
                     "/test/%2e%2e%2fharness.py", "/test/sub%2fsecond.html"]:
            with self.subTest(path=path):
                head, _ = self.raw(f"GET {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                                   .encode())
                self.assertRegex(head.splitlines()[0], r" (404|400) ")

    def test_every_answer_forbids_caching(self):
        conn = self.connect()
        for method, path in [("GET", "/app"), ("GET", "/app/desktop-auth?token=t"),
                             ("GET", "/app/desktop-auth"), ("GET", "/test/second"),
                             ("GET", "/missing"), ("POST", "/app"), ("GET", "/__scenario.js"),
                             ("GET", "/__probe.js"), ("GET", "/__requests"),
                             ("OPTIONS", "/__report")]:
            with self.subTest(method=method, path=path):
                conn.request(method, path)
                response = conn.getresponse()
                response.read()
                self.assertEqual(response.getheader("Cache-Control"), "no-store")

    def test_port_in_use_is_an_error(self):
        result = subprocess.run([env_path("KV_STANDIN"), "--port", str(self.standin.port)],
                                capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"127.0.0.1:{self.standin.port}", result.stderr)
        result = subprocess.run([env_path("KV_STANDIN"), "--port", "70000"],
                                capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    unittest.main()
