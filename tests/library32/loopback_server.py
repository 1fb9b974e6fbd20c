#!/usr/bin/env python3
"""A loopback web server for the downloader tests: http.server's file server on
127.0.0.1 and a port of the system's choice, with TLS when a certificate is given.

    loopback_server.py ROOT PORTFILE LIFETIME [CERT KEY]

Serves the files under ROOT; "/slow" answers only after 10 seconds (for time-outs).
The port is written to PORTFILE once the server listens. The server ends by itself
after LIFETIME seconds, so that it never outlives a test run that lost it.
"""
import functools
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/slow":
            time.sleep(10)
        return super().do_GET()

    def log_message(self, *args):
        pass


def main():
    root, portfile, lifetime = sys.argv[1], sys.argv[2], float(sys.argv[3])
    handler = functools.partial(Handler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if len(sys.argv) > 5:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(lifetime, lambda: os._exit(0)).start()
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
