#!/usr/bin/python3
"""A small forwarding HTTP proxy for the tests: plain-HTTP requests in absolute form
("GET http://host:port/path HTTP/1.1"; HEAD and POST too, a POST with its body) are passed on
to their server, and the answer back.

usage: forward_proxy.py [--port N] [--resolve NAME=ADDRESS ...]
Prints "PORT <n>" on stdout once it listens on 127.0.0.1. With --resolve the proxy connects to
ADDRESS for requests to host NAME: a name that only the proxy knows, so a client reaches that
host through the proxy or not at all.
A request in origin form for /count answers how many requests were forwarded so far.
"""
import argparse
import http.client
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
FORWARDED = [0]
NAMES = {}
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "proxy-authorization", "te", "trailers",
              "transfer-encoding", "upgrade"}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.forward()

    def do_HEAD(self):
        self.forward()

    def do_POST(self):
        self.forward()

    def forward(self):
        if self.path == "/count":
            with LOCK:
                body = str(FORWARDED[0]).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        target = urllib.parse.urlsplit(self.path)
        if target.scheme != "http" or not target.hostname:
            self.send_response(400)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with LOCK:
            FORWARDED[0] += 1
        path = target.path or "/"
        if target.query:
            path += "?" + target.query
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        host = NAMES.get(target.hostname.lower(), target.hostname)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        upstream = http.client.HTTPConnection(host, target.port or 80, timeout=60)
        try:
            upstream.request(self.command, path, body=body, headers=headers)
            answer = upstream.getresponse()
            self.send_response(answer.status, answer.reason)
            for k, v in answer.getheaders():
                if k.lower() not in HOP_BY_HOP:
                    self.send_header(k, v)
            self.end_headers()
            if self.command != "HEAD":
                while True:
                    chunk = answer.read(65536)
                    if not chunk:
                        break
                    self.wfile.write(chunk)
        except OSError:
            self.close_connection = True
        finally:
            upstream.close()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128  # the download's parallel connections, without dropped attempts

    def handle_error(self, request, client_address):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--resolve", action="append", default=[])
    args = ap.parse_args()
    for entry in args.resolve:
        name, _, address = entry.partition("=")
        NAMES[name.lower()] = address
    server = Server(("127.0.0.1", args.port), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
