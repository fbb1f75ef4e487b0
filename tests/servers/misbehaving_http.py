#!/usr/bin/python3
"""A small HTTP/1.1 file server for the download engine's tests, which misbehaves on request.

usage: misbehaving_http.py --root DIR [--port N] [--tls DIR [--tls-host NAME]]
Prints "PORT <n>" on stdout once it listens on 127.0.0.1; with --tls it also serves HTTPS on a
second port with a certificate for 127.0.0.1 (or, with --tls-host, for the host name NAME) that
it makes in DIR (cert.pem, the one to trust) and prints "PORT <n> TLSPORT <m>".

GET/HEAD /<file>?<switches> serves DIR/<file> with byte ranges. Switches (query parameters):
  ignore_range=1      answer 200 with the whole file, whatever range was asked
  wrong_range=1       Content-Range claims one byte later than asked (body as asked)
  extra=N             send N bytes more than the range asked (Content-Length says so too)
  drop_after=N        close the connection after N body bytes
  drop_first=K        ... only for the first K GETs of this address (default: all)
  stall=S             wait S seconds after the headers before the body
  stall_at=N          ... after N body bytes instead
  stall_first=K       ... only for the first K GETs of this address (default: all)
  silent=S            accept the request and answer nothing for S seconds (then close)
  busy=K              answer the first K GETs of this address 503 (or status=429)
  retry_after=V       Retry-After value sent with busy answers (default 1)
  rate=BPS            send the body at BPS bytes per second, in pieces of 1/20 s
  rate_first=K        ... only for the first K GETs of this address (default: all)
  dead_after=N        the address dies once it has sent N body bytes in all: running answers end
                      there (the connection is closed), later GETs are closed unanswered
  link=BPS            every answer with this switch shares one link of BPS bytes per second:
                      the sum of their bodies goes no faster, however many connections there are
  pad_header=N        add a header line of N bytes ("X-Pad: aaa...") before the others
  lower_names=1       field names in lower case ("content-length")
  content_location=1  add "Content-Location: /elsewhere" to the answer
  head=STATUS         answer HEAD requests with STATUS (405, 501) and no length
  head_delay=S        answer HEAD requests (the length probe) only after S seconds
  length=N            HEAD answers announce N bytes, whatever the file holds
  range_total=N       partial answers name N as the total in Content-Range
  strict_end=1        answer 400 to a range that reaches past the file's last byte
  ignore_range_after=K  honour ranges for the first K GETs of this address, then ignore them
  short_body=N        every answer announces its full length but the body ends N bytes before
                      the file's end (the connection is then closed)
  error_page=STATUS   answer every request STATUS with a small HTML error page
  validators=1        add ETag and Last-Modified fields, made from the file's size and time
                      (validators=lastmod: Last-Modified only; validators=weak: a weak ETag
                      besides). A ranged GET whose If-Range names neither is answered 200 with
                      the whole file, as a server that honours If-Range does
  no_if_range=1       ... but If-Range is ignored (the range is answered whatever it names)
  other_version=A-B   GETs number A to B of this address are answered from DIR/<file>.other,
                      with its own validators: an edge that serves another version
  encoding=NAME       GET answers carry "Content-Encoding: NAME" (the body is the file's)
  no_length=1         GET answers carry no Content-Length; the connection closes after the body
Other paths:
  /hop/N/<file>?...   redirect (relative Location "../N-1/<file>") until N is 0
  /abs/<file>?...     redirect with an absolute Location to /<file>
  /loop               redirects to itself
  /to?u=ADDRESS       redirects to ADDRESS, whatever it is
  /agents             the User-Agent values seen, one a line, in order
  /ranges             the Range values of GETs seen, one a line, in order
  /ifranges           the If-Range values of GETs seen ("" when none), one a line, in order
  /encodings          the Accept-Encoding values of all requests seen, one a line, in order
  /ciphers            the TLS cipher suite of each request that came over TLS, in order
  /paths              method and path (without query) of every other request, one a line, in order
  /stats              JSON counters: requests, gets, heads, ranged_gets, body_bytes, statuses
  /reset              sets the counters to zero
  /outage?on=1        the host stops answering: every file request is closed unanswered and
                      the bodies under way end at their next piece (counted as "refused");
                      /outage?on=0 ends the outage
"""
import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
COUNTERS = {}
PER_ADDRESS = {}
# Body bytes each address with dead_after has sent.
DEAD_SENT = {}
# When the shared link (link=BPS) is free again, on time.monotonic()'s clock.
LINK_FREE = [0.0]
AGENTS = []
RANGES = []
IF_RANGES = []
ENCODINGS = []
CIPHERS = []
PATHS = []
# Asking for what was seen is not counted as a request in /paths.
OWN_PATHS = ("/agents", "/ranges", "/ifranges", "/encodings", "/ciphers", "/paths", "/stats", "/reset", "/outage")
OUTAGE = threading.Event()


def reset():
    with LOCK:
        COUNTERS.clear()
        COUNTERS.update(requests=0, gets=0, heads=0, ranged_gets=0, body_bytes=0, refused=0, statuses={})
        PER_ADDRESS.clear()
        DEAD_SENT.clear()
        del AGENTS[:]
        del RANGES[:]
        del IF_RANGES[:]
        del ENCODINGS[:]
        del CIPHERS[:]
        del PATHS[:]


def count(key, n=1):
    with LOCK:
        COUNTERS[key] += n


def nth_get(address):
    """1 for the first GET of this address, 2 for the second, ..."""
    with LOCK:
        PER_ADDRESS[address] = PER_ADDRESS.get(address, 0) + 1
        return PER_ADDRESS[address]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def handle(self):
        # A TLS handshake at the plain port is refused at once, as a web server refuses a request
        # line it cannot parse; read as a line, it could wait for a line end that never comes.
        if not isinstance(self.connection, ssl.SSLSocket):
            try:
                first = self.connection.recv(1, socket.MSG_PEEK)
            except OSError:
                return
            if first == b"\x16":
                self.wfile.write(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
        super().handle()

    def do_HEAD(self):
        count("requests")
        count("heads")
        self.serve(head=True)

    def do_GET(self):
        count("requests")
        count("gets")
        self.serve(head=False)

    def reply(self, status, headers, body=b"", lower=False):
        with LOCK:
            COUNTERS["statuses"][str(status)] = COUNTERS["statuses"].get(str(status), 0) + 1
        self.send_response(status)
        for k, v in headers:
            self.send_header(k.lower() if lower else k, v)
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def serve(self, head):
        url = urllib.parse.urlsplit(self.path)
        q = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query).items()}
        path = url.path
        query = ("?" + url.query) if url.query else ""
        with LOCK:
            AGENTS.append(self.headers.get("User-Agent", ""))
            if path not in OWN_PATHS:
                ENCODINGS.append(self.headers.get("Accept-Encoding", ""))
            if not head:
                RANGES.append(self.headers.get("Range", ""))
                if path not in OWN_PATHS:
                    IF_RANGES.append(self.headers.get("If-Range", ""))
            if isinstance(self.connection, ssl.SSLSocket):
                CIPHERS.append(self.connection.cipher()[0])
            if path not in OWN_PATHS:
                PATHS.append("%s %s" % (self.command, path))
        if path in ("/agents", "/ranges", "/ifranges", "/encodings", "/ciphers", "/paths"):
            with LOCK:
                seen = {"/agents": AGENTS, "/ranges": RANGES, "/ifranges": IF_RANGES, "/encodings": ENCODINGS,
                        "/ciphers": CIPHERS, "/paths": PATHS}[path]
                body = "".join(v + "\n" for v in seen).encode()
            return self.reply(200, [("Content-Length", str(len(body)))], body)
        if path == "/to":
            return self.reply(302, [("Location", q.get("u", "/")), ("Content-Length", "0")])
        if path == "/stats":
            with LOCK:
                body = json.dumps(COUNTERS).encode()
            return self.reply(200, [("Content-Type", "application/json"), ("Content-Length", str(len(body)))], body)
        if path == "/reset":
            reset()
            return self.reply(200, [("Content-Length", "0")])
        if path == "/outage":
            if q.get("on", "1") == "1":
                OUTAGE.set()
            else:
                OUTAGE.clear()
            return self.reply(200, [("Content-Length", "0")])
        if path == "/loop":
            return self.reply(302, [("Location", "/loop"), ("Content-Length", "0")])
        if path.startswith("/hop/"):
            parts = path.split("/", 3)
            n = int(parts[2])
            target = ("../%d/%s" % (n - 1, parts[3])) if n > 0 else None
            if target:
                return self.reply(302, [("Location", target + query), ("Content-Length", "0")])
            path = "/" + parts[3]
        elif path.startswith("/abs/"):
            host = self.headers.get("Host", "127.0.0.1")
            return self.reply(301, [("Location", "http://%s/%s%s" % (host, path[5:], query)),
                                    ("Content-Length", "0")])
        self.serve_file(path, q, head)

    def hang_up(self):
        count("refused")
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def serve_file(self, path, q, head):
        if OUTAGE.is_set():
            return self.hang_up()
        name = os.path.normpath(urllib.parse.unquote(path)).lstrip("/")
        full = os.path.join(self.root, name)
        if name.startswith("..") or not os.path.isfile(full):
            return self.reply(404, [("Content-Length", "0")])
        size = os.path.getsize(full)
        if "silent" in q:
            time.sleep(float(q["silent"]))
            self.close_connection = True
            return
        if head and "head_delay" in q:
            time.sleep(float(q["head_delay"]))
        if head and "head" in q:
            return self.reply(int(q["head"]), [("Allow", "GET")])
        if head and "length" in q:
            return self.reply(200, [("Accept-Ranges", "bytes"), ("Content-Length", q["length"])])
        if "error_page" in q:
            page = b"<html><body>Not here</body></html>"
            return self.reply(int(q["error_page"]), [("Content-Type", "text/html"),
                                                    ("Content-Length", str(len(page)))], page)
        n = 0 if head else nth_get(self.path)
        dead_after = int(q["dead_after"]) if "dead_after" in q else None
        if dead_after is not None and not head:
            with LOCK:
                dead = DEAD_SENT.get(self.path, 0) >= dead_after
            if dead:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
        if "other_version" in q and not head:
            a, _, b = q["other_version"].partition("-")
            if int(a) <= n <= int(b or a) and os.path.isfile(full + ".other"):
                full = full + ".other"
                size = os.path.getsize(full)
        etag = last_modified = None
        if "validators" in q:
            mtime = os.path.getmtime(full)
            if q["validators"] != "lastmod":
                etag = ('W/"%x-%x"' if q["validators"] == "weak" else '"%x-%x"') % (size, int(mtime))
            last_modified = self.date_time_string(mtime)

        if not head and "busy" in q and n <= int(q["busy"]):
            status = int(q.get("status", "503"))
            return self.reply(status, [("Retry-After", q.get("retry_after", "1")), ("Content-Length", "0")])

        first, last = 0, size - 1
        status = 200
        rng = self.headers.get("Range")
        ignoring = "ignore_range" in q or ("ignore_range_after" in q and n > int(q["ignore_range_after"]))
        if_range = self.headers.get("If-Range")
        if if_range and "validators" in q and "no_if_range" not in q and if_range not in (etag, last_modified):
            ignoring = True  # another version than the one asked about: all of this one
        if rng and rng.startswith("bytes=") and not ignoring:
            a, _, b = rng[6:].partition("-")
            first = int(a)
            if b and "strict_end" in q and int(b) > size - 1:
                page = b"<html><body>Bad range</body></html>"
                return self.reply(400, [("Content-Type", "text/html"), ("Content-Length", str(len(page)))], page)
            last = min(int(b), size - 1) if b else size - 1
            if first >= size:
                return self.reply(416, [("Content-Range", "bytes */%d" % size), ("Content-Length", "0")])
            status = 206
            if not head:
                count("ranged_gets")
        length = last - first + 1
        extra = int(q.get("extra", "0")) if status == 206 else 0
        headers = []
        if "pad_header" in q:
            headers.append(("X-Pad", "a" * int(q["pad_header"])))
        headers += [("Accept-Ranges", "none" if ignoring else "bytes"),
                    ("Content-Type", "application/octet-stream")]
        no_length = "no_length" in q and not head
        if no_length:
            headers.append(("Connection", "close"))
            self.close_connection = True
        else:
            headers.append(("Content-Length", str(length + extra)))
        if "encoding" in q and not head:
            headers.append(("Content-Encoding", q["encoding"]))
        if "content_location" in q:
            headers.append(("Content-Location", "/elsewhere"))
        if etag:
            headers.append(("ETag", etag))
        if last_modified:
            headers.append(("Last-Modified", last_modified))
        if status == 206:
            claimed = first + (1 if "wrong_range" in q else 0)
            total = int(q.get("range_total", size))
            headers.append(("Content-Range", "bytes %d-%d/%d" % (claimed, last, total)))
        self.reply(status, headers, lower="lower_names" in q)
        if head:
            return

        drop_after = int(q["drop_after"]) if "drop_after" in q and n <= int(q.get("drop_first", "1000000000")) else None
        if "short_body" in q:
            # The body ends short of the file's end, whatever the headers said.
            short = max(0, size - int(q["short_body"]) - first)
            if short < length:
                drop_after = short if drop_after is None else min(drop_after, short)
        stall_at = None
        if "stall" in q and n <= int(q.get("stall_first", "1000000000")):
            stall_at = int(q.get("stall_at", "0"))
        if stall_at == 0:
            time.sleep(float(q["stall"]))
        rate = float(q["rate"]) if "rate" in q and n <= int(q.get("rate_first", "1000000000")) else None
        piece = max(1024, min(65536, int(rate / 20))) if rate else 65536
        link = float(q["link"]) if "link" in q else None
        if link:
            piece = min(piece, 16384)
        with open(full, "rb") as f:
            f.seek(first)
            remaining = length
            sent = 0
            start = time.monotonic()
            while remaining > 0:
                if OUTAGE.is_set():
                    return self.hang_up()
                if stall_at and sent >= stall_at:
                    self.wfile.flush()
                    time.sleep(float(q["stall"]))
                    stall_at = None
                want = min(piece, remaining)
                if stall_at:
                    want = min(want, stall_at - sent)
                chunk = f.read(want)
                if not chunk:
                    break
                if dead_after is not None:
                    with LOCK:
                        allowed = max(0, dead_after - DEAD_SENT.get(self.path, 0))
                        DEAD_SENT[self.path] = DEAD_SENT.get(self.path, 0) + min(len(chunk), allowed)
                    if allowed < len(chunk):
                        self.send_body(chunk[:allowed])
                        self.close_connection = True
                        self.wfile.flush()
                        self.connection.shutdown(socket.SHUT_RDWR)
                        return
                if drop_after is not None and sent + len(chunk) > drop_after:
                    chunk = chunk[: max(0, drop_after - sent)]
                    self.send_body(chunk)
                    sent += len(chunk)
                    self.close_connection = True
                    self.wfile.flush()
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                if link:
                    # The chunk takes its turn on the link and leaves once it has crossed it.
                    with LOCK:
                        now = time.monotonic()
                        leaves = max(LINK_FREE[0], now) + len(chunk) / link
                        LINK_FREE[0] = leaves
                    if leaves > now:
                        time.sleep(leaves - now)
                self.send_body(chunk)
                sent += len(chunk)
                remaining -= len(chunk)
                if rate:
                    ahead = sent / rate - (time.monotonic() - start)
                    if ahead > 0:
                        time.sleep(ahead)
            if extra:
                f.seek(0)
                self.send_body((f.read(extra) + b"\0" * extra)[:extra])

    def send_body(self, data):
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
            raise
        count("body_bytes", len(data))


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # The default backlog of 5 drops connection attempts beyond it: they would be retried
    # only after a second, as if the server stalled.
    request_queue_size = 128

    def handle_error(self, request, client_address):
        pass  # clients that hang up are part of the tests


def tls_server(folder, host=None):
    """The same handler over TLS, with a certificate for 127.0.0.1 (or for the name host) made
    for this run."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    name = host or "127.0.0.1"
    alt = ("DNS:" + host) if host else "IP:127.0.0.1"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=" + name, "-addext", "subjectAltName=" + alt,
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The client's order of cipher suites decides, as in a web server's default set-up.
    context.options &= ~ssl.OP_CIPHER_SERVER_PREFERENCE
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--tls")
    ap.add_argument("--tls-host")
    args = ap.parse_args()
    Handler.root = args.root
    reset()
    server = Server(("127.0.0.1", args.port), Handler)
    line = "PORT %d" % server.server_address[1]
    if args.tls:
        secure = tls_server(args.tls, args.tls_host)
        threading.Thread(target=secure.serve_forever, daemon=True).start()
        line += " TLSPORT %d" % secure.server_address[1]
    print(line, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
