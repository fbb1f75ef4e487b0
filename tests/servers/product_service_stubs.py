#!/usr/bin/python3
"""Local stand-ins for the outside services the product layer talks to, on 127.0.0.1:

  18703  configuration and reporting service (/QueryDownloader, /QueryUser, /AddUserLog, ...)
  18704  bootstrap file (/downloads/service/softwarelog.txt)
  18705  IP geolocation (/csv)
  18706  analytics collector (/collect)

Every port also answers the control paths, so a test can set a scenario and read back what
reached the servers:

  GET  /__reset                      forget scenarios and recorded requests
  POST /__set?path=P&status=S&fail=N&failstatus=F&failbody=B&delay=MS&repeat=R&chunked=C&drip=D&driphead=H
                                     answer requests for path P with the posted body and
                                     status S, after N failing answers (F, body B; N=-1: always
                                     fail); every answer waits MS milliseconds first; the
                                     posted body is sent R times over (oversize answers
                                     without posting them whole); C=1 sends the answer
                                     chunked, without a Content-Length; D>0 sends the body
                                     (with its length announced) one byte every D ms;
                                     driphead=H>0 sends the status line and headers one
                                     byte every H ms
  GET  /__arrived?path=P             how many requests for P have arrived (answered or not)
  GET  /__requests?path=P            requests for P, one per line, tab-separated:
                                     start-ms end-ms method target body user-agent accept-language

usage: product_service_stubs.py [--background PIDFILE | --stop PIDFILE]
"""
import os
import signal
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

PORTS = (18703, 18704, 18705, 18706)
GIF = b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;"
GEO = b"success,United States,US,NY,New York,New York City,10001,40.71,-74.00,America/New_York,Example ISP,Example Org,AS64500 Example,203.0.113.9"


def default_scenarios():
    return {
        "/collect": {"status": 200, "body": GIF},
        "/csv": {"status": 200, "body": GEO},
    }


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.generation = 0
        self.reset()

    def reset(self):
        with self.lock:
            # A request still being answered when the reset comes (a dripping answer whose
            # client has gone) belongs to the test before; it is not recorded after the reset.
            self.generation += 1
            self.scenarios = default_scenarios()
            self.served = {}
            self.arrived = {}
            self.requests = []


STATE = State()


def clean(text):
    return text.replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="text/plain", chunked=False, drip=0, driphead=0):
        if driphead > 0:
            # The status line and headers one byte every driphead ms, then the body at once.
            head = ("HTTP/1.1 %d OK\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
                    "X-Padding: %s\r\n\r\n" % (status, content_type, len(body), "p" * 64)).encode()
            for at in range(len(head)):
                self.wfile.write(head[at:at + 1])
                self.wfile.flush()
                time.sleep(driphead / 1000.0)
            if self.command != "HEAD":
                self.wfile.write(body)
            return
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if not chunked and drip > 0:
            for at in range(len(body)):
                self.wfile.write(body[at:at + 1])
                self.wfile.flush()
                time.sleep(drip / 1000.0)
            return
        if not chunked:
            self.wfile.write(body)
            return
        step = 65536
        for at in range(0, len(body), step):
            part = body[at:at + step]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
        self.wfile.write(b"0\r\n\r\n")

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def control(self, url, payload):
        q = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        if url.path == "/__reset":
            STATE.reset()
            return self.reply(200, b"ok")
        if url.path == "/__set":
            scenario = {
                "status": int(q.get("status", "200")),
                "body": payload,
                "fail": int(q.get("fail", "0")),
                "failstatus": int(q.get("failstatus", "503")),
                "failbody": q.get("failbody", "").encode(),
                "delay": int(q.get("delay", "0")),
                "chunked": q.get("chunked", "0") == "1",
                "drip": int(q.get("drip", "0")),
                "driphead": int(q.get("driphead", "0")),
            }
            scenario["body"] = payload * int(q.get("repeat", "1"))
            with STATE.lock:
                STATE.scenarios[q["path"]] = scenario
                STATE.served[q["path"]] = 0
            return self.reply(200, b"ok")
        if url.path == "/__arrived":
            with STATE.lock:
                count = STATE.arrived.get(q.get("path"), 0)
            return self.reply(200, str(count).encode())
        if url.path == "/__requests":
            with STATE.lock:
                lines = [r for r in STATE.requests if r[0] == q.get("path")]
            text = "".join("\t".join(r[1:]) + "\n" for r in lines)
            return self.reply(200, text.encode())
        return self.reply(404, b"unknown control path")

    def serve(self):
        start = time.monotonic()
        url = urlsplit(self.path)
        payload = self.body()
        if url.path.startswith("/__"):
            return self.control(url, payload)
        with STATE.lock:
            generation = STATE.generation
            scenario = STATE.scenarios.get(url.path)
            served = STATE.served.get(url.path, 0)
            STATE.served[url.path] = served + 1
            STATE.arrived[url.path] = STATE.arrived.get(url.path, 0) + 1
        if scenario and scenario.get("delay"):
            time.sleep(scenario["delay"] / 1000.0)
        if scenario is None:
            status, body = 404, b"no scenario"
        elif scenario.get("fail", 0) == -1 or served < scenario.get("fail", 0):
            status, body = scenario["failstatus"], scenario["failbody"]
        else:
            status, body = scenario["status"], scenario["body"]
        try:
            self.reply(status, body, "image/gif" if body.startswith(b"GIF") else "text/plain",
                       bool(scenario and scenario.get("chunked")), scenario.get("drip", 0) if scenario else 0,
                       scenario.get("driphead", 0) if scenario else 0)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # a client that refuses a long answer hangs up
        end = time.monotonic()
        with STATE.lock:
            if STATE.generation != generation:
                return
            STATE.requests.append((url.path, "%d" % (start * 1000), "%d" % (end * 1000), self.command,
                                   clean(self.path), clean(payload.decode("latin-1")),
                                   clean(self.headers.get("User-Agent", "")),
                                   clean(self.headers.get("Accept-Language", ""))))

    do_GET = serve
    do_POST = serve
    do_HEAD = serve


class Server(ThreadingHTTPServer):
    # The default backlog of 5 drops the download's parallel connection attempts beyond it:
    # they would be retried only after a second, as if the server stalled.
    request_queue_size = 128


def bind(port):
    # A stub from an earlier test run may still be letting go of the port.
    for _ in range(50):
        try:
            return Server(("127.0.0.1", port), Handler)
        except OSError:
            time.sleep(0.2)
    return Server(("127.0.0.1", port), Handler)


def run():
    servers = [bind(port) for port in PORTS]
    for s in servers:
        s.daemon_threads = True
        threading.Thread(target=s.serve_forever, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        time.sleep(3600)


def ready():
    for port in PORTS:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
        except OSError:
            return False
    return True


def main(argv):
    if len(argv) == 3 and argv[1] == "--stop":
        try:
            os.kill(int(open(argv[2]).read()), signal.SIGTERM)
        except (OSError, ValueError):
            pass
        return 0
    if len(argv) == 3 and argv[1] == "--background":
        pid = os.fork()
        if pid == 0:
            os.setsid()
            devnull = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(devnull, fd)
            run()
        with open(argv[2], "w") as f:
            f.write(str(pid))
        for _ in range(800):
            if ready():
                return 0
            time.sleep(0.1)
        print("product_service_stubs: servers did not come up", file=sys.stderr)
        return 1
    if len(argv) == 1:
        run()
    print(__doc__, file=sys.stderr)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
