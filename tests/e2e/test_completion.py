"""The bash completion of exambank, run in bash on the words as bash splits a command line:
"--format=gi" reaches it as "--format", "=" and "gi", as COMP_WORDBREAKS has it by default."""
import os
import subprocess
import unittest

COMPLETION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "completion",
                          "exambank")

SCRIPT = """
source "$1"
compopt() { :; }
shift
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_exambank
printf '%s\\n' "${COMPREPLY[@]}"
"""

FORMATS = ["aiken", "gift", "xml", "text", "csv", "docx", "xlsx"]


def complete(*words):
    result = subprocess.run(["bash", "-c", SCRIPT, "bash", COMPLETION, "exambank", *words],
                            capture_output=True, text=True, timeout=30, check=True)
    return result.stdout.split()


class Completion(unittest.TestCase):
    def test_option_values_after_an_equals_sign_or_a_blank(self):
        for words, offered in [
            (("import", "--format", "="), FORMATS),
            (("import", "--format", "=", "x"), ["xml", "xlsx"]),
            (("export", "--format=g"), ["gift"]),  # a COMP_WORDBREAKS without "="
            (("export", "-f", ""), FORMATS),
            (("import", "--bank", "="), ["1", "2"]),
            (("check", "--bank", "=", "2"), ["2"]),
            (("report", "--rank", "="), ["name", "raw", "fair"]),
            (("report", "--rank=f"), ["fair"]),
            (("report", "--attempt", "=", "b"), ["best"]),
            (("report", "--attempt=first"), ["first", "first-finished"]),
            (("report", "--ti"), ["--time-limit="]),
            (("report", "--table", "=", "s"), ["students"]),
            (("report", "--dr"), ["--drop-rapid"]),
            (("report", "--ro"), ["--roster="]),
            (("fix", "-b", ""), ["1", "2"]),
            (("import", "--d"), ["--dry-run"]),
            (("import", "--l"), ["--list-categories"]),
            (("", ), ["check", "fix", "init", "import", "export", "record", "report", "--help", "--version"]),
        ]:
            with self.subTest(words=words):
                self.assertEqual(complete(*words), offered)


if __name__ == "__main__":
    unittest.main()
