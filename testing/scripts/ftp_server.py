#!/usr/bin/python3
"""FTP server on loopback for tests (pyftpdlib).

Usage: ftp_server.py ROOT USER PASSWORD MODE
MODE is "resumable" (REST accepted; the transfer type is switched to binary
first, so a REST sent in text mode still works) or "noresume" (REST answered
with 502). Listens on 127.0.0.1 on a free port and prints the port on the
first line of standard output.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class ResumableHandler(FTPHandler):
    def ftp_REST(self, line):
        self._current_type = 'i'
        return FTPHandler.ftp_REST(self, line)


class NoResumeHandler(FTPHandler):
    def ftp_REST(self, line):
        self.respond("502 Command not implemented.")


def main():
    logging.basicConfig(level=logging.WARNING)
    root, user, password, mode = sys.argv[1:5]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = ResumableHandler if mode == "resumable" else NoResumeHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    handler.auth_failed_timeout = 0
    handler.banner = "test server ready."
    server = FTPServer(("127.0.0.1", 0), handler)
    sys.stdout.write("%d\n" % server.address[1])
    sys.stdout.flush()
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
