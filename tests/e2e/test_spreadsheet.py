"""The CSV export opened in LibreOffice Calc, as a teacher opens it in a spreadsheet: every cell
shows its field's text, none is read as a number, date, boolean or formula of anything else,
whatever the locale; and the same file imports back as the bank it came from."""
import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from banktool import Tool

SOFFICE = shutil.which("soffice")
NBSP = "\u00a0"
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"

# Texts that Calc reads as something else when a CSV holds them as they are: formulas, numbers
# of either width, dates and times of the English and the Chinese locale, booleans, currencies,
# percentages; and texts beside them that it keeps.
TRICKY = [
    "=p->next", "=SUM(A1:A2)", "+1", "-1", "@x", "0110", "TRUE", "false", "1/2", "2024-01-01",
    "1e5", "50%", "1,234", "$5", "(5)", "12:30", "Jan 1", "1月2日", "2024年1月2日", "3-4",
    "０１１０", "１/２", "￥5", "1 1/2", "1E+02", "1.0", "-0", "=\"0110\"", "'0012", "#N/A",
    "p->next", "后缀 3 4", "C++11", "x=1", "一", "第1题", "TRUE的", "a,b", "说\"是\"", "NaN",
]

# Calc's CSV filter: comma, double quote, UTF-8, from line 1, the locale, quoted fields not
# forced to text, special numbers detected, formulas evaluated: as a user who opens the file
# with the settings that change the most.
FILTER = "CSV:44,34,76,1,,{locale},false,true,false,false,false,,true"


def bank():
    """A bank of the tricky texts, five to a record, a blank stored as U+00A0."""
    texts = [t.replace(" ", NBSP) for t in TRICKY]
    records = []
    for n in range(0, len(texts), 5):
        q, a, b, c, d = (texts + texts)[n:n + 5]
        records.append(f"{q}\t{'ABCD'[n // 5 % 4]}\n{a}\t{b}\t{c}\t{d}\n")
    return "".join(records)


def cells(fods):
    """Each row of the first sheet as (value type, shown text, formula) for each cell."""
    rows = []
    for row in ET.parse(fods).getroot().iter(f"{{{TABLE}}}table-row"):
        found = []
        for cell in row.findall(f"{{{TABLE}}}table-cell"):
            repeat = int(cell.get(f"{{{TABLE}}}number-columns-repeated", "1"))
            shown = "\n".join("".join(p.itertext()) for p in cell.findall(f"{{{TEXT}}}p"))
            found += [(cell.get(f"{{{OFFICE}}}value-type"), shown,
                       cell.get(f"{{{TABLE}}}formula"))] * min(repeat, 8)
        rows.append(found)
    return rows


@unittest.skipIf(SOFFICE is None, "LibreOffice Calc (soffice) is not installed: "
                                  "bash .ci/deps installs libreoffice-calc-nogui")
class CalcOpensTheCsvExport(Tool):
    def convert(self, csv, locale):
        """The CSV as Calc reads it with the locale (a Windows language number), saved as a
        flat OpenDocument spreadsheet."""
        profile = tempfile.mkdtemp(prefix="calc-profile-")
        out = self.path(f"calc-{locale}")
        try:
            subprocess.run([SOFFICE, f"-env:UserInstallation=file://{profile}", "--headless",
                            f"--infilter={FILTER.format(locale=locale)}", "--convert-to", "fods",
                            "--outdir", out, self.path(csv)],
                           check=True, capture_output=True, timeout=240)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        return os.path.join(out, csv.replace(".csv", ".fods"))

    def test_every_cell_shows_its_field(self):
        self.put("questionbank1.txt", bank())
        result = self.run_tool("export", "-b", "1", "-o", "bank.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        fields = [["题目", "选项A", "选项B", "选项C", "选项D", "答案"]]
        lines = bank().split("\n")
        for question, options in zip(lines[0::2], lines[1::2]):
            q, answer = question.split("\t")
            fields.append([f.replace(NBSP, " ") for f in [q, *options.split("\t"), answer]])
        for locale in ("1033", "2052"):  # English (United States), Chinese (PRC)
            with self.subTest(locale=locale):
                rows = cells(self.convert("bank.csv", locale))
                for want, got in zip(fields, rows):
                    for field, (kind, shown, formula) in zip(want, got):
                        with self.subTest(field=field):
                            self.assertEqual((kind, shown), ("string", field), formula)
                self.assertEqual(len([r for r in rows if r and r[0][1]]), len(fields))
        self.assertEqual(self.run_tool("import", "-o", "back.txt", "bank.csv").returncode, 0)
        self.assertEqual(self.get("back.txt").decode(), bank())


if __name__ == "__main__":
    unittest.main()
