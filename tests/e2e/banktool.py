"""Runs the real exambank as a process in a scratch directory of its own."""
import csv
import io
import os
import shutil
import subprocess
import tempfile
import unittest

EXAMBANK = os.environ["EXAMBANK"]
# exambank built with a bank lock that gives up after a short wait (see harness.SHORTLOCK).
EXAMBANK_SHORTLOCK = os.environ["EXAMBANK_SHORTLOCK"]
# A build under AddressSanitizer, whose shadow memory makes a peak RSS tell nothing of the program.
SANITIZED = os.environ.get("SANITIZED") == "1"


def csvrows(text):
    """The rows of a CSV table that exambank wrote, its byte order mark first, each cell as a
    spreadsheet shows it: a formula ="TEXT", as a text that would read otherwise is written, as
    its TEXT."""
    def shown(cell):
        if len(cell) >= 3 and cell.startswith('="') and cell.endswith('"'):
            return cell[2:-1].replace('""', '"')
        return cell
    return [{k: shown(v) for k, v in row.items()}
            for row in csv.DictReader(io.StringIO(text[1:], newline=""))]


class Tool(unittest.TestCase):
    """exambank run in a scratch folder of its own."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="exambank-e2e-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)

    def get(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, *args, stdin=None, stdout=subprocess.PIPE, program=EXAMBANK, text=False,
                 preexec=None):
        """Runs program (exambank, or an installed one) with args, after preexec in the child;
        its standard output as bytes, or as text with text, or to the file stdout; its standard
        error as text."""
        env = dict(os.environ, LC_ALL="C.UTF-8")
        result = subprocess.run([program, *args], cwd=self.dir, env=env, input=stdin,
                                stdout=stdout, stderr=subprocess.PIPE, timeout=30,
                                preexec_fn=preexec)
        result.stderr = result.stderr.decode()
        if text and result.stdout is not None:
            result.stdout = result.stdout.decode()
        return result
