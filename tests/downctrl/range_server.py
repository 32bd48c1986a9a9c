#!/usr/bin/env python3
"""A file server on 127.0.0.1 for the download tests: python's http.server with byte ranges
(honouring If-Range), requests in absolute form (as a proxy receives them), a request log,
an optional rate limit, an optional stop in the middle of a transfer, and hostile answers
for the archives (*.tar.gz).

usage: range_server.py FOLDER PORTFILE LOGFILE [--cut-after N] [--rate BYTES_PER_SECOND]
                       [--endless | --huge-length | --redirect | --fail-first N]
                       [--resume-length N | --resume-from FILE]
The port is written to PORTFILE once the server listens. With --cut-after the server sends
N bytes of the first body longer than that, drops the connection and exits (without
--fail-first). Hostile answers: --endless sends an archive without end (no length);
--huge-length announces a Content-Length of 10^12; --redirect answers every request outside
/moved/ with a 302 to the same path below /moved/, whose body looks like a signature (what is
below /moved/ is served as usual, so a client that followed would succeed); --fail-first N
fails the first N archive requests (the odd ones with 503, the even ones by dropping the
connection after --cut-after bytes, default 40000) and then serves normally. A request for the
rest of an archive (a Range) is answered, with --resume-length, by a 206 announcing N bytes,
and with --resume-from, by the same range of FILE. An endless body stops after 64 MiB, so a
client that does not stop it fails instead of filling the disk."""
import argparse
import email.utils
import http.server
import os
import socket
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def note(self, text):
        with open(self.server.logfile, "a") as f:
            f.write(text + "\n")

    def endless_body(self):
        self.close_connection = True
        try:
            for _ in range(1024):
                self.wfile.write(b"\0" * 65536)
        except OSError:
            pass

    def do_GET(self):
        absolute = self.path.startswith("http://")
        if absolute:
            rest = self.path[len("http://"):]
            self.path = "/" + rest.split("/", 1)[1] if "/" in rest else "/"
        self.note("%s %s range=%s if-range=%s" % ("PROXY" if absolute else "GET", self.path,
                                                 self.headers.get("Range"), self.headers.get("If-Range")))
        srv = self.server
        if self.path.startswith("/moved/"):
            self.path = self.path[len("/moved"):]
        elif srv.redirect:
            body = b"R" * 64
            self.send_response(302)
            self.send_header("Location", "/moved" + self.path)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        archive = self.path.endswith(".tar.gz")
        if archive and srv.endless:
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.endless_body()
            return
        if archive and srv.huge_length:
            self.send_response(200)
            self.send_header("Content-Length", str(10 ** 12))
            self.end_headers()
            self.endless_body()
            return
        if archive and self.headers.get("Range") and srv.resume_length is not None:
            self.send_response(206)
            self.send_header("Content-Length", str(srv.resume_length))
            self.end_headers()
            self.endless_body()
            return
        if archive and srv.fail_first > 0:
            srv.fail_first -= 1
            srv.failures += 1
            if srv.failures % 2 == 1:
                self.note("FAIL 503")
                self.send_error(503)
                return
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        lastmod = email.utils.formatdate(os.path.getmtime(path), usegmt=True)
        start, status = 0, 200
        rng, ifr = self.headers.get("Range"), self.headers.get("If-Range")
        if rng and rng.startswith("bytes=") and (ifr is None or ifr == lastmod):
            start = int(rng[len("bytes="):].split("-")[0] or 0)
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
        # A spliced answer: the date and size of the file asked for, the bytes of another.
        source = srv.resume_from if archive and status == 206 and srv.resume_from else path
        with open(source, "rb") as f:
            f.seek(start)
            data = f.read()
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Last-Modified", lastmod)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.end_headers()
        cut = self.server.cut_after
        if archive and srv.failures % 2 == 0 and srv.failures > srv.failures_cut:
            srv.failures_cut = srv.failures
            cut = cut if cut is not None else 40000
            self.wfile.write(data[:cut])
            self.wfile.flush()
            self.note("DROP")
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if cut is not None and len(data) > cut:
            self.wfile.write(data[:cut])
            self.wfile.flush()
            self.note("CUT")
            self.connection.shutdown(socket.SHUT_RDWR)
            os._exit(0)
        rate = self.server.rate
        step = max(1, min(4096, rate // 10)) if rate else 4096
        for i in range(0, len(data), step):
            self.wfile.write(data[i:i + step])
            if rate:
                self.wfile.flush()
                time.sleep(step / rate)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("portfile")
    ap.add_argument("logfile")
    ap.add_argument("--cut-after", type=int)
    ap.add_argument("--rate", type=int)
    ap.add_argument("--endless", action="store_true")
    ap.add_argument("--huge-length", action="store_true")
    ap.add_argument("--redirect", action="store_true")
    ap.add_argument("--fail-first", type=int, default=0)
    ap.add_argument("--resume-length", type=int)
    ap.add_argument("--resume-from")
    a = ap.parse_args()
    os.chdir(a.folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.logfile = os.path.abspath(os.path.join(os.path.dirname(a.portfile), os.path.basename(a.logfile))) \
        if not os.path.isabs(a.logfile) else a.logfile
    server.cut_after = a.cut_after
    server.rate = a.rate
    server.endless, server.huge_length, server.redirect = a.endless, a.huge_length, a.redirect
    server.fail_first, server.failures, server.failures_cut = a.fail_first, 0, 0
    server.resume_length = a.resume_length
    server.resume_from = os.path.abspath(a.resume_from) if a.resume_from else None
    tmp = a.portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, a.portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
