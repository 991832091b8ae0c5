"""Runs the real exambank as a process in a scratch directory of its own."""
import os
import shutil
import subprocess
import tempfile
import unittest

EXAMBANK = os.environ["EXAMBANK"]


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
