"""The manual pages: each English page in man/ has its Simplified Chinese translation in
man/zh_CN/, naming the same commands, options and entries, so that a teacher who reads either
learns the same program; every page renders without a warning; and once installed, man shows
the Chinese page under a Chinese locale and the English one otherwise."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
ENGLISH = sorted(glob.glob(os.path.join(SOURCE, "man", "*.1")))
CHINESE_DIR = os.path.join(SOURCE, "man", "zh_CN")

FONT_MACROS = {"B": "B", "I": "I", "R": "R", "SM": "R", "SB": "B"}
SPECIAL = {"ha": "^", "*S": "Σ", "pc": "·", ">=": "≥", "<=": "≤", "em": "—", "en": "–",
           "aq": "'", "dq": '"', "bu": "•", "mu": "×"}


def unescape(text):
    """The text of roff input as a reader sees it, font changes aside."""
    text = re.sub(r"\\\((..)", lambda m: SPECIAL.get(m.group(1), "\\(" + m.group(1)), text)
    text = text.replace("\\-", "-").replace("\\&", "").replace("\\ ", " ").replace("\\e", "\\")
    return text


def runs(text, font="R"):
    """The runs of text of one line, each with its font, after its inline font changes."""
    result = []
    for piece in re.split(r"(\\f(?:\[[A-Z]*\]|[BIRP]))", text):
        if piece.startswith("\\f"):
            name = piece[2:].strip("[]") or "R"
            font = "R" if name == "P" else name
        elif piece:
            result.append((font, unescape(piece)))
    return result


def arguments(line):
    """A macro line's arguments, split at blanks outside double quotes."""
    return [quoted if quoted or bare == "" else bare
            for quoted, bare in re.findall(r'"((?:[^"]|"")*)"|(\S+)', line)]


def line_runs(line):
    """The runs of one input line, a text line or a font macro; None for any other request."""
    if not line.startswith((".", "'")):
        return runs(line)
    name, _, rest = line[1:].partition(" ")
    if name in FONT_MACROS:
        return runs(rest, FONT_MACROS[name])
    if len(name) == 2 and set(name) <= {"B", "I", "R"}:
        result = []
        for i, argument in enumerate(arguments(rest)):
            result += runs(argument, name[i % 2])
        return result
    return None


def text_of(found):
    return re.sub(r"\s+", " ", "".join(text for _, text in found)).strip()


class Page:
    """What a page names: the commands of its synopsis and of its entries, the options set in
    bold anywhere, and every entry tag (.TP), which is the program's own text in any language."""

    def __init__(self, path):
        self.path = os.path.relpath(path, SOURCE)
        with open(path, encoding="utf-8") as f:
            lines = [line.rstrip("\n") for line in f if not line.startswith('.\\"')]
        self.commands, self.options, self.entries = set(), set(), set()
        self.sections = []
        program = None
        for i, line in enumerate(lines):
            if line.startswith(".TH "):
                program = arguments(line[4:])[0].lower()
            elif line.startswith(".SH "):
                self.sections.append([text_of(runs(" ".join(arguments(line[4:])))), 0])
            elif line.startswith(".SS ") and self.sections:
                self.sections[-1][1] += 1
            found = line_runs(line)
            if found is None:
                continue
            for font, text in found:
                if font == "B":
                    self.options.update(re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*", text))
                    words = text.split()
                    if len(words) > 1 and words[0] == program and re.fullmatch("[a-z]+", words[1]):
                        self.commands.add(words[1])
            if i > 0 and lines[i - 1] == ".TP" and found:
                tag = text_of(found)
                self.entries.add(tag)
                first = found[0][1].split()
                if found[0][0] == "B" and first and re.fullmatch("[a-z]+", first[0]):
                    self.commands.add(first[0])


def render(path, *options):
    return subprocess.run(["groff", "-ww", "-z", "-k", "-mandoc", "-Tutf8", *options, path],
                          capture_output=True, text=True, timeout=60)


class Translation(unittest.TestCase):
    def test_each_page_has_its_chinese_translation(self):
        self.assertEqual(sorted(os.path.basename(p) for p in ENGLISH), ["exam.1", "exambank.1"])
        for path in glob.glob(os.path.join(CHINESE_DIR, "*.1")):
            with self.subTest(path=path):
                self.assertIn(os.path.join(SOURCE, "man", os.path.basename(path)), ENGLISH,
                              "a Chinese page without its English one")

    def test_both_languages_name_the_same_commands_options_and_entries(self):
        for path in ENGLISH:
            english = Page(path)
            chinese = Page(os.path.join(CHINESE_DIR, os.path.basename(path)))
            self.assertTrue(english.entries, f"{english.path} has no entries: the reading is broken")
            for kind in ("commands", "options", "entries"):
                with self.subTest(page=english.path, kind=kind):
                    mine, theirs = getattr(english, kind), getattr(chinese, kind)
                    if mine != theirs:
                        self.fail(f"{kind} only in {english.path}: {sorted(mine - theirs)}; "
                                  f"only in {chinese.path}: {sorted(theirs - mine)}")
            with self.subTest(page=english.path, kind="sections"):
                self.assertEqual([n for _, n in english.sections], [n for _, n in chinese.sections],
                                 f"the subsections (.SS) under each section (.SH): "
                                 f"{english.path} has {english.sections}, "
                                 f"{chinese.path} has {chinese.sections}")

    def test_the_reading_finds_what_a_page_names(self):
        page = Page(os.path.join(SOURCE, "man", "exambank.1"))
        self.assertLessEqual({"check", "fix", "init", "record", "import", "export", "report"},
                             page.commands)
        self.assertLessEqual({"-b", "--bank", "--dry-run", "--list-categories", "--sheet",
                              "--attempt", "--help", "-V"}, page.options)
        self.assertLessEqual({"平均分, 中位数, 标准差, 最高分, 最低分", "--pass=PERCENT, --excellent=PERCENT",
                              "TMPDIR", "0"}, page.entries)
        self.assertNotIn("-", page.options)
        self.assertNotIn("cov", page.commands)


@unittest.skipUnless(shutil.which("groff"), "groff is not installed")
class Rendering(unittest.TestCase):
    def test_every_page_renders_without_a_warning(self):
        for path in ENGLISH + sorted(glob.glob(os.path.join(CHINESE_DIR, "*.1"))):
            with self.subTest(path=path):
                result = render(path)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                # a merge left unresolved renders as text without a warning
                with open(path, encoding="utf-8") as f:
                    self.assertEqual([line for line in f if re.match("(<{7}|={7}|>{7})( |$)", line)],
                                     [])

    def test_a_chinese_paragraph_without_the_chinese_macros_is_a_warning(self):
        with tempfile.NamedTemporaryFile("w", suffix=".1", encoding="utf-8") as page:
            page.write(".TH X 1\n.SH 描述\n" + "题库里每道题占两行。" * 20 + "\n")
            page.flush()
            self.assertIn("can't break line", render(page.name).stderr)


@unittest.skipUnless(shutil.which("man"), "man is not installed")
class Installed(unittest.TestCase):
    def test_man_shows_the_chinese_page_under_a_chinese_locale(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run([os.environ["CMAKE"], "--install", os.environ["BUILD"], "--prefix", prefix],
                           check=True, capture_output=True)
            manpath = os.path.join(prefix, "share", "man")
            for name, english, chinese in (
                    ("exam", "standardised exam of single-choice questions", "单项选择题标准化考试"),
                    ("exambank", "the teachers' tool for the question banks", "教师用的题库工具")):
                for language, shown, not_shown in (("zh_CN.UTF-8", chinese, english),
                                                   ("zh_CN", chinese, english),
                                                   ("en_US.UTF-8", english, chinese),
                                                   ("C", english, chinese)):
                    with self.subTest(page=name, language=language):
                        # man looks for a language's pages under each folder of MANPATH
                        environment = dict(os.environ, MANPATH=manpath, MANPAGER="cat",
                                           PAGER="cat", MANWIDTH="100", LC_ALL="C.UTF-8")
                        environment.pop("LANGUAGE", None)
                        result = subprocess.run(["man", "-L", language, name], capture_output=True,
                                                text=True, env=environment, timeout=60)
                        self.assertEqual((result.returncode, result.stderr), (0, ""))
                        shown_text = re.sub(r"\s+", " ", result.stdout)
                        self.assertIn(shown, shown_text)
                        self.assertNotIn(not_shown, shown_text)

if __name__ == "__main__":
    unittest.main()
