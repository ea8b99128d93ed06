#!/usr/bin/env python3
"""A stand-in for MusicBrainz's web service on the loopback address, for the tests.

    musicbrainz_server.py ANSWERS PLAN LOG PORTFILE [CERT KEY]

Each request to /ws/2/discid/ID takes the next line of PLAN: "STATUS [FILE] [retry-after=N]
[delay=SECONDS]"; FILE is read from ANSWERS with "@DISCID@" made the requested ID. A request
past the plan's end is answered 500. Each request is logged to LOG as one line: the time on
the server's clock, the path with its query, and the User-Agent. The chosen port is written
to PORTFILE once the server listens. With CERT and KEY it speaks HTTPS.
"""

import http.server
import os
import ssl
import sys
import threading
import time


def main():
    answers, plan_file, log_file, port_file = sys.argv[1:5]
    with open(plan_file, encoding="utf-8") as f:
        plan = [line.split() for line in f if line.strip()]
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with lock:
                step = plan.pop(0) if plan else ["500"]
                with open(log_file, "a", encoding="utf-8") as log:
                    log.write("%.3f %s %s\n" % (time.monotonic(), self.path, self.headers.get("User-Agent", "")))
            status, body, headers = int(step[0]), b"", {}
            for word in step[1:]:
                if word.startswith("retry-after="):
                    headers["Retry-After"] = word.split("=", 1)[1]
                elif word.startswith("delay="):
                    # The answer is slow, not the test: the player must not wait for it.
                    time.sleep(float(word.split("=", 1)[1]))
                else:
                    disc = self.path.split("?")[0].rsplit("/", 1)[-1]
                    with open(os.path.join(answers, word), "rb") as f:
                        body = f.read().replace(b"@DISCID@", disc.encode())
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers.items():
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 6:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[5], sys.argv[6])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file + ".new", "w", encoding="utf-8") as f:
        f.write("%d\n" % server.server_address[1])
    os.rename(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
