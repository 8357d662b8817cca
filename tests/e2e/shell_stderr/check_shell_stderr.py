"""Searches the shell's standard error of a whole e2e run for secrets.

Every token and ticket of the tests has one form: the fake server issues "access-", "refresh-"
and "ticket-" followed by a serial, and the tests store and send texts of the same forms
("stored-refresh-0001", "access-from-page", "ticket-x"). The hand-off address is recognised by
its path and its query member. A finding names the file, the line and what was found, never the
text itself. Exit status 77 (a skip) when no shell ran."""

import os
import re
import sys

SECRETS = [
    ("a token or ticket", re.compile(r"(?<![A-Za-z])(access|refresh|ticket)-[A-Za-z0-9]")),
    ("the hand-off address", re.compile(r"/api/sso/session|[?&]ticket=")),
]


def main(folder):
    files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    if not files:
        print("no shell standard error was kept: no e2e test started the shell")
        return 77
    findings, lines = [], 0
    for name in files:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                lines += 1
                for what, pattern in SECRETS:
                    if pattern.search(line):
                        findings.append("%s:%d: %s" % (name, number, what))
    print("searched %d lines of %d shell runs" % (lines, len(files)))
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
