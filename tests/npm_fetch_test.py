#!/usr/bin/python3
"""tools/fetch-npm-tarball and tools/install-deps against a registry on loopback.

Usage: tests/npm_fetch_test.py REPOSITORY-ROOT

A small HTTP server plays the npm registry. The fetch must write the tarball
only when its SHA-512 is the pinned one, and every failure must end the fetch
with its reason: the registry's answer, the system's error, or the stall.
install-deps must name the registry and the cache folder when a fetch fails.
Exit status 77 (skipped) when Node.js is missing.
"""

import hashlib
import base64
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FETCH = os.path.join(ROOT, "tools", "fetch-npm-tarball")
TARBALL = b"\x1f\x8b pretend tarball " * 5000
SHA512 = hashlib.sha512(TARBALL).hexdigest()
INTEGRITY = "sha512-" + base64.b64encode(hashlib.sha512(TARBALL).digest()).decode()

# path -> (status, content type, body); filled in per case.
ROUTES = {}


class Registry(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        status, kind, body = ROUTES.get(self.path, (404, "application/json", b'{"error":"Not found"}'))
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def metadata(base, name, version, integrity=INTEGRITY):
    tarball = "%s/tarballs/%s-%s.tgz" % (base, name.split("/")[-1], version)
    dist = {"tarball": tarball}
    if integrity:
        dist["integrity"] = integrity
    return json.dumps({"name": name, "version": version, "dist": dist}).encode()


def fetch(registry, name, version, sha512, out, timeout="20"):
    env = dict(os.environ, DIALZON_FETCH_TIMEOUT=timeout)
    return subprocess.run(["node", "--no-warnings", FETCH, registry, name, version, sha512, out],
                          capture_output=True, text=True, env=env, timeout=60)


failures = []


def expect(what, ok, detail=""):
    if not ok:
        failures.append("%s%s" % (what, (": " + detail) if detail else ""))


def main():
    if shutil.which("node") is None:
        print("npm_fetch_test: skipped: Node.js is missing")
        return 77
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Registry)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    work = tempfile.mkdtemp(prefix="npm-fetch-test.")
    try:
        out = os.path.join(work, "pkg.tgz")

        # The pinned tarball is written, a scoped name asked for as npm asks.
        ROUTES["/@scope%2fpkg/1.0.0"] = (200, "application/json", metadata(base, "@scope/pkg", "1.0.0"))
        ROUTES["/tarballs/pkg-1.0.0.tgz"] = (200, "application/octet-stream", TARBALL)
        r = fetch(base + "/", "@scope/pkg", "1.0.0", SHA512, out)
        expect("the pinned tarball is fetched", r.returncode == 0, r.stderr)
        expect("the fetched file holds the tarball", os.path.exists(out) and open(out, "rb").read() == TARBALL)
        expect("no partial file stays", not os.path.exists(out + ".part"))
        os.remove(out) if os.path.exists(out) else None

        # The registry's digest is not the pinned one: nothing is downloaded.
        ROUTES["/pkg/2.0.0"] = (200, "application/json",
                                metadata(base, "pkg", "2.0.0", "sha512-" + base64.b64encode(b"x" * 64).decode()))
        r = fetch(base, "pkg", "2.0.0", SHA512, out)
        expect("a digest that is not the pinned one fails", r.returncode == 1, r.stderr)
        expect("the registry's digest is named", "the registry gives the digest sha512-" in r.stderr, r.stderr)
        expect("no file for a digest that is not pinned", not os.path.exists(out))

        # The bytes are not the pinned ones (the registry gives no digest).
        ROUTES["/pkg/3.0.0"] = (200, "application/json", metadata(base, "pkg", "3.0.0", None))
        ROUTES["/tarballs/pkg-3.0.0.tgz"] = (200, "application/octet-stream", TARBALL + b"!")
        r = fetch(base, "pkg", "3.0.0", SHA512, out)
        expect("other bytes fail", r.returncode == 1, r.stderr)
        expect("both digests are named", ", pinned %s" % SHA512 in r.stderr, r.stderr)
        expect("no file for other bytes", not os.path.exists(out) and not os.path.exists(out + ".part"))

        # The registry's own refusal, with its words.
        ROUTES["/pkg/9.9.9"] = (404, "application/json", b'"version not found: 9.9.9"')
        r = fetch(base, "pkg", "9.9.9", SHA512, out)
        expect("a missing version fails", r.returncode == 1, r.stderr)
        expect("the registry's status and words are given",
               "HTTP 404" in r.stderr and "version not found: 9.9.9" in r.stderr, r.stderr)

        # Nothing listens: the system's error.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        r = fetch("http://127.0.0.1:%d/" % closed.getsockname()[1], "pkg", "1.0.0", SHA512, out)
        closed.close()
        expect("a refused connection fails", r.returncode == 1, r.stderr)
        expect("the refusal is named", "ECONNREFUSED" in r.stderr, r.stderr)

        # A registry that takes the connection and never answers.
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(4)
        r = fetch("http://127.0.0.1:%d/" % silent.getsockname()[1], "pkg", "1.0.0", SHA512, out, timeout="1")
        silent.close()
        expect("a silent registry is given up", r.returncode == 1, r.stderr)
        expect("the stall is named", "no answer for 1 s" in r.stderr, r.stderr)

        # install-deps names the registry and the cache folder it tried.
        cache = os.path.join(work, "cache")
        env = dict(os.environ, DIALZON_DATA_CACHE=cache, npm_config_registry=base + "/")
        r = subprocess.run([os.path.join(ROOT, "tools", "install-deps"), "data"],
                           capture_output=True, text=True, env=env, timeout=120)
        expect("install-deps fails when the registry refuses", r.returncode == 1, r.stdout + r.stderr)
        expect("install-deps gives the registry's answer", "HTTP 404" in r.stderr, r.stderr)
        expect("install-deps names the cache folder and the registry",
               "was not fetched into %s (registry %s/)" % (cache, base) in r.stderr, r.stderr)
        leftovers = os.listdir(cache) if os.path.isdir(cache) else []
        expect("install-deps leaves nothing in the cache", leftovers == [], " ".join(leftovers))
    finally:
        server.shutdown()
        shutil.rmtree(work)
    for f in failures:
        print("FAIL: " + f)
    print("npm_fetch_test: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
