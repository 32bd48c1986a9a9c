#!/usr/bin/env python3
"""A file server on 127.0.0.1 for the download tests: python's http.server with byte ranges
(honouring If-Range), requests in absolute form (as a proxy receives them), a request log,
an optional rate limit, and an optional stop in the middle of a transfer.

usage: range_server.py FOLDER PORTFILE LOGFILE [--cut-after N] [--rate BYTES_PER_SECOND]
The port is written to PORTFILE once the server listens. With --cut-after the server sends
N bytes of the first body longer than that, drops the connection and exits."""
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

    def do_GET(self):
        absolute = self.path.startswith("http://")
        if absolute:
            rest = self.path[len("http://"):]
            self.path = "/" + rest.split("/", 1)[1] if "/" in rest else "/"
        self.note("%s %s range=%s if-range=%s" % ("PROXY" if absolute else "GET", self.path,
                                                 self.headers.get("Range"), self.headers.get("If-Range")))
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
        with open(path, "rb") as f:
            f.seek(start)
            data = f.read()
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Last-Modified", lastmod)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.end_headers()
        cut = self.server.cut_after
        if cut is not None and len(data) > cut:
            self.wfile.write(data[:cut])
            self.wfile.flush()
            self.note("CUT")
            self.connection.shutdown(socket.SHUT_RDWR)
            os._exit(0)
        rate = self.server.rate
        step = 4096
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
    a = ap.parse_args()
    os.chdir(a.folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.logfile = os.path.abspath(os.path.join(os.path.dirname(a.portfile), os.path.basename(a.logfile))) \
        if not os.path.isabs(a.logfile) else a.logfile
    server.cut_after = a.cut_after
    server.rate = a.rate
    tmp = a.portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, a.portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
