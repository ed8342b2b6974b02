#!/usr/bin/python3
"""FTP server on loopback for tests (pyftpdlib).

Usage: ftp_server.py ROOT USER PASSWORD MODE
MODE is "resumable" (REST accepted; the transfer type is switched to binary
first, so a REST sent in text mode still works), "noresume" (REST answered
with 502) or "truncating" (resumable, but every retrieval ends at half the
file's size while SIZE reports the whole size). Listens on 127.0.0.1 on a free port and prints the port on the
first line of standard output.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class ResumableHandler(FTPHandler):
    def ftp_REST(self, line):
        self._current_type = 'i'
        return FTPHandler.ftp_REST(self, line)


class NoResumeHandler(FTPHandler):
    def ftp_REST(self, line):
        self.respond("502 Command not implemented.")


class HalfFile(object):
    """A file read that ends at half the file's size."""

    def __init__(self, f):
        self._f = f
        self._end = os.fstat(f.fileno()).st_size // 2

    def read(self, n=-1):
        left = self._end - self._f.tell()
        if left <= 0:
            return b""
        return self._f.read(left if n is None or n < 0 else min(n, left))

    def __getattr__(self, name):
        return getattr(self._f, name)


class HalfFS(AbstractedFS):
    def open(self, filename, mode):
        f = AbstractedFS.open(self, filename, mode)
        return HalfFile(f) if "r" in mode else f


class TruncatingHandler(ResumableHandler):
    abstracted_fs = HalfFS
    use_sendfile = False


def main():
    logging.basicConfig(level=logging.WARNING)
    root, user, password, mode = sys.argv[1:5]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = {"resumable": ResumableHandler, "noresume": NoResumeHandler,
               "truncating": TruncatingHandler}[mode]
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
