#!/usr/bin/python3
"""pokoran-ranking's moderation commands: list, export and remove open only a ranking database
that is there, and say where they looked when there is none, leaving no file behind and every
file as it was; export --csv writes what players typed as cells a spreadsheet shows as text,
never runs. The board is filled by `serve` itself, and with the rows its rules refuse (a name
or comment beginning with a tab or CR) written into its database directly.
Usage: moderation_test.py RANKING"""

import csv
import hashlib
import io
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

ranking = os.path.abspath(sys.argv[1])
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(arguments, directory):
    started = time.monotonic()
    done = subprocess.run([ranking] + arguments, cwd=directory, capture_output=True, timeout=60)
    return (done.returncode, done.stdout.decode(), done.stderr.decode(),
            time.monotonic() - started)


def snapshot(directory):
    """Every file under `directory` with a hash of its bytes."""
    files = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, directory)] = hashlib.sha256(file.read()).hexdigest()
    return files


def refusals(directory):
    """Each command against each place without a ranking database."""
    with open(os.path.join(directory, "notes.txt"), "w") as file:
        file.write("id,name\n1,=1+1\n")
    open(os.path.join(directory, "empty.db"), "w").close()
    other = sqlite3.connect(os.path.join(directory, "other.db"))
    other.execute("CREATE TABLE entries (id INTEGER PRIMARY KEY, name TEXT)")
    other.execute("INSERT INTO entries (name) VALUES ('someone else''s')")
    other.commit()
    other.close()
    # --database (none: the default) | what it says after "pokoran-ranking: "
    cases = [
        (None, "no ranking database at sqlite:ranking.db (serve creates it)"),
        ("sqlite:gone/ranking.db", "no ranking database at sqlite:gone/ranking.db (serve creates it)"),
        ("sqlite:notes.txt", "sqlite:notes.txt: cannot open the database: file is not a database"),
        ("sqlite:empty.db", "sqlite:empty.db: not a ranking database (no schema_version table)"),
        ("sqlite:other.db", "sqlite:other.db: not a ranking database (no schema_version table)"),
        ("postgresql://moderator:hunter2@127.0.0.1:1/none",
         "cannot connect to postgresql://moderator:***@127.0.0.1:1/none: "),
    ]
    for command in (["list"], ["export", "--csv"], ["remove", "1"]):
        for database, said in cases:
            arguments = command + (["--database", database] if database else [])
            before = snapshot(directory)
            status, out, err, seconds = run(arguments, directory)
            name = " ".join(arguments)
            check(status == 1, "%s: status %d, not 1" % (name, status))
            check(err.startswith("pokoran-ranking: " + said), "%s said: %r" % (name, err))
            check(out == "", "%s printed %r" % (name, out))
            check("hunter2" not in err, "%s showed the password" % name)
            check(snapshot(directory) == before, "%s changed the files: %s" % (name, snapshot(directory)))
            check(seconds < 10, "%s took %.1f s" % (name, seconds))
    with sqlite3.connect(os.path.join(directory, "other.db")) as other:
        check(other.execute("PRAGMA journal_mode").fetchone()[0] == "delete",
              "another program's database was put in WAL mode")


def serve(database, directory):
    server = subprocess.Popen([ranking, "serve", "--listen", "127.0.0.1:0", "--database", database,
                               "--submissions-per-minute", "0"],
                              cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True)
    match = re.search(r"http://127\.0\.0\.1:(\d+)/", server.stdout.readline())
    if not match:
        server.kill()
        server.wait()
        raise RuntimeError("the server did not start")
    return server, "http://127.0.0.1:%s/" % match.group(1)


def submit(address, name, coins, comment):
    pass_number = subprocess.run([ranking, "pass", str(coins)], check=True, capture_output=True,
                                 text=True).stdout.strip()
    body = json.dumps({"name": name, "coins": coins, "pass": pass_number, "comment": comment})
    request = urllib.request.Request(address + "api/entries", data=body.encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.load(answer)["entry"]["id"]


def formula_safe_export(directory):
    database = "sqlite:" + os.path.join(directory, "board.db")
    # name | comment | coins: what players wrote, as the board keeps it
    through_the_page = [
        ("=SUM(A1:A9)", '=HYPERLINK("http://example.com/","見て")', 900),
        ("+81 3 1234", "+", 800),
        ("-2", "-1+1", 700),
        ("@risk", "@SUM(1)", 600),
        ('=a,"b"', 'plain, "quoted"', 500),
        ("ok=1", "a+b-c@d", 400),
        ("名前", "コメント", 300),
    ]
    server, address = serve(database, directory)
    try:
        for name, comment, coins in through_the_page:
            submit(address, name, coins, comment)
    finally:
        server.terminate()
        server.wait(timeout=30)
    around_the_page = [("\tTAB", "\r=cmd|' /C calc'!A0", 200), ("\rCR", "\t=1", 100)]
    with sqlite3.connect(os.path.join(directory, "board.db")) as board:
        for name, comment, coins in around_the_page:
            # (names the page refuses; each its own skeleton, as the server would tell them)
            board.execute("INSERT INTO entries (month, name, coins, comment, created_ms, skeleton)"
                          " VALUES ('2026-12', ?, ?, ?, 1796083200000, ?)",
                          (name, coins, comment, name))
    written = through_the_page + around_the_page

    status, _, err, _ = run(["list", "--database", database], directory)
    check(status == 0, "list on the board: %d %s" % (status, err))
    done = subprocess.run([ranking, "export", "--csv", "--database", database], cwd=directory,
                          capture_output=True, timeout=60)
    check(done.returncode == 0, "export on the board: %s" % done.stderr.decode())
    rows = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))
    check(rows[0] == ["id", "month", "name", "coins", "comment", "date"], "header %r" % rows[0])
    exported = {row[3]: row for row in rows[1:]}  # by coins, each different
    check(len(rows) - 1 == len(written), "%d rows for %d entries" % (len(rows) - 1, len(written)))

    def cell(text):
        return "'" + text if text[0] in "=+-@\t\r" else text

    for name, comment, coins in written:
        row = exported.get(str(coins))
        check(row is not None and row[2] == cell(name) and row[4] == cell(comment),
              "%r %r came out as %r" % (name, comment, row))
    ids = [row[0] for row in rows[1:]]
    check(all(re.fullmatch(r"\d+", value) for value in ids), "ids %r" % ids)

    victim = exported["700"][0]
    status, out, _, _ = run(["remove", victim, "--database", database], directory)
    check(status == 0 and out == "removed %s\n" % victim, "remove %s: %d %r" % (victim, status, out))
    status, _, err, _ = run(["remove", victim, "--database", database], directory)
    check(status == 1 and "no entry " + victim in err, "remove %s again: %d %r" % (victim, status, err))
    status, out, _, _ = run(["export", "--csv", "--database", database], directory)
    check("\n%s," % victim not in out, "the removed entry is still exported")


with tempfile.TemporaryDirectory(prefix="pokoran-moderation-") as scratch:
    refusals(scratch)
    formula_safe_export(scratch)

for failure in failures:
    print("FAIL:", failure)
print("ok" if not failures else "%d failures" % len(failures))
sys.exit(1 if failures else 0)
