"""Reference values for the TOML reader, from Python's own tomllib.

Writes toml_values.json beside this script: a list of {"doc", "expect"} where
"expect" is the document read by tomllib in a tagged form (null when tomllib
refuses the document). Tables are lists of [key, value] pairs in the order
tomllib inserted them (the order of first definition), so the test checks key
order too:

  {"string": s} {"integer": "decimal"} {"float": "16 hex digits of the bits"}
  (NaN as "nan") {"bool": b} {"datetime": text} {"array": [...]}
  {"table": [[key, value], ...]}

Date-times are written the way the reader writes them: YYYY-MM-DD, T,
HH:MM:SS, a fraction without trailing zeros, Z or +HH:MM. tomllib keeps
microseconds only, so the documents use at most six fractional digits; a zero
offset reads back as Z in tomllib, so they write zero offsets as Z.

Documents tomllib reads differently on purpose are left out: integers beyond
the signed 64-bit range (tomllib takes any size, the reader refuses them) and
a leading byte-order mark (tomllib refuses it, the reader skips it).

Run: python3 toml_oracle.py
"""

import datetime
import json
import math
import os
import struct
import tomllib

VALID = [
    # scalars
    'a = "plain"\nb = "esc \\" \\\\ \\b \\t \\n \\f \\r"\nc = "\\u00e9\\U0001F600"\nd = "tab\there"\n',
    "a = 'C:\\path\\x'\nb = ''\nc = 'quote \" inside'\n",
    'a = """\nline one\nline two"""\nb = """no leading newline"""\n',
    'a = """\\\n    folded \\\n    text"""\nb = """quotes "" inside"""\nc = """ends with quote""""\nd = """two"""""\n',
    "a = '''\nraw \\n text\n'''\nb = '''it's '' fine'''\nc = '''ends''''\n",
    'a = 0\nb = +17\nc = -42\nd = 1_000_000\ne = 9223372036854775807\nf = -9223372036854775808\n',
    'a = 0xDEADbeef\nb = 0o755\nc = 0b1101_0101\nd = 0x0000_00ff\n',
    'a = 1.0\nb = -0.0\nc = 3e2\nd = 6.626e-34\ne = 1_000.5\nf = 5e+22\ng = 0e0\nh = 1E-05\n',
    'a = inf\nb = -inf\nc = +inf\nd = nan\ne = -nan\nf = 1e400\ng = 1e-400\n',
    'a = 0.1\nb = 123456789.123456789\nc = 2.5e-7\nd = 1e16\ne = -3.14159\n',
    # beyond the double range: the place of the first digit, not the exponent's
    # sign, tells overflow from underflow
    'a = 0.' + '0' * 400 + '1\nb = 1' + '0' * 400 + '.0\nc = -0.' + '0' * 400 + '1e5\n'
    'd = 0.' + '0' * 400 + '1e800\ne = 1' + '0' * 400 + 'e-800\nf = -1' + '0' * 400 + 'e-1\n',
    'a = true\nb = false\n',
    # date-times
    'a = 1979-05-27T07:32:00Z\nb = 1979-05-27T00:32:00-07:00\nc = 1979-05-27T00:32:00.999999+05:30\n',
    'a = 1979-05-27 07:32:00\nb = 1979-05-27t07:32:00.5\nc = 1979-05-27\nd = 07:32:00\ne = 00:32:00.25\n',
    'a = 2000-02-29\nb = 1979-05-27T07:32:00z\nc = [1979-05-27, 12:00:00]\n',
    # arrays
    'a = []\nb = [1, 2, 3]\nc = [[1, 2], ["a", "b"], []]\nd = [1, "mixed", 2.5, true]\n',
    'a = [\n  1,  # one\n  2,\n  # a comment line\n  3,\n]\nb = [ "x" , "y" ]\n',
    'a = [{x = 1}, {y = 2, z = [3]}]\n',
    # inline tables
    'a = {}\nb = { x = 1, y = "two" }\nc = { nested = { deep = { x = 1 } } }\n',
    'a = { p.q = 1, p.r = 2, s = 3 }\n',
    # keys
    '"quoted key" = 1\n\'literal key\' = 2\n1234 = 3\ntrue = 4\n"" = 5\nbare-key_1 = 6\n',
    'a.b.c = 1\na.b.d = 2\na.e = 3\n"x.y".z = 4\n x . y = 5\n',
    'z = 1\ny = 2\nx = 3\n[m]\nb = 1\na = 2\n',
    # tables
    '[a]\nx = 1\n[b]\ny = 2\n',
    '[a.b.c]\nx = 1\n[a]\ny = 2\n',
    '[ a . "b c" ]\nx = 1\n',
    '[a.b]\nx = 1\n[a.c]\ny = 2\n',
    '[fruit]\napple.color = "red"\napple.taste.sweet = true\n[fruit.apple.texture]\nsmooth = true\n',
    '[a.b.c]\nx = 1\n[a]\nb.d = 2\n',
    'root = 0\n[t]\nk = 1\n',
    # arrays of tables
    '[[a]]\nx = 1\n[[a]]\nx = 2\n[[a]]\n',
    '[[fruits]]\nname = "apple"\n[fruits.physical]\ncolor = "red"\n[[fruits.varieties]]\nname = "red delicious"\n[[fruits.varieties]]\nname = "granny smith"\n[[fruits]]\nname = "banana"\n[[fruits.varieties]]\nname = "plantain"\n',
    '[[a.b]]\nx = 1\n[a]\ny = 2\n',
    # layout
    '',
    '# only a comment\n\n   \n',
    'a = 1 # trailing comment\r\nb = 2\r\n[t] # header comment\r\nc = 3',
    'a = """\r\nwindows\r\nlines"""\r\n',
    '\t a\t=\t1\t\n',
    'a = "#not a comment"\n',
]

INVALID = [
    'a = 1\na = 2\n',
    '[a]\n[a]\n',
    '[a]\nx = 1\n[a]\ny = 2\n',
    'a.b = 1\n[a]\n',
    'a = 1\n[a]\n',
    'a = 1\na.b = 2\n',
    'a.b = 1\na = 2\n',
    '[a.b]\nx = 1\n[a]\nb.y = 2\n',
    '[a]\nb.c = 1\n[a.b]\n',
    'a = {x = 1}\n[a.b]\n',
    'a = {x = 1}\na.y = 2\n',
    'a = [1]\n[[a]]\n',
    '[[a]]\n[a]\n',
    '[a]\n[[a]]\n',
    'a = {x = 1, x = 2}\n',
    'a = 01\n', 'a = 1__0\n', 'a = _1\n', 'a = 1_\n', 'a = 0x_1\n', 'a = +0x1\n', 'a = 0X1\n',
    'a = 1.\n', 'a = .5\n', 'a = 1e\n', 'a = 3.e5\n', 'a = 1.5.2\n', 'a = 00.5\n', 'a = -01\n',
    'a = infinity\n', 'a = NaN\n', 'a = 0b102\n', 'a = 0o8\n',
    'a = "\\x41"\n', 'a = "\\e"\n', 'a = "\\u12"\n', 'a = "\\uD800"\n', 'a = "\\U00110000"\n',
    'a = "open\n', 'a = "line\nbreak"\n', "a = 'open\n", 'a = """never closed\n',
    "a = '''never closed\n", 'a = "ctrl\x01"\n', 'a = 1 # ctrl \x01 in comment\n',
    'a = """bad \\ escape"""\n', 'a = """x""""""\n',
    'a = { x = 1,\n y = 2 }\n', 'a = { x = 1, }\n', 'a = {x = 1\n', 'a = [1 2]\n', 'a = [1,\n',
    'a = \n', 'a =\n', '= 1\n', 'a\n', 'a = 1 b = 2\n', 'a = "x" "y"\n', 'a = tru\n',
    'a = 2021-02-30\n', 'a = 2021-13-01\n', 'a = 24:00:00\n', 'a = 12:60:00\n', 'a = 12:00:60\n',
    'a = 1979-05-27T07:32\n', 'a = 1979-05-27T07:32:00+25:00\n', 'a = 1979-5-27\n',
    'a = 1979-05-27T\n', 'a = 12:00:00Z\n', 'a = 1979-05-27 07:32:00 extra\n',
    'a = 1\rb = 2\n', '[a]b = 1\n', '[[a]\n', '[a\n', '[]\n', '[a.]\n', '[.a]\n', 'a..b = 1\n',
    '[ [a] ]\n', 'a = [1] [2]\n', '"""key""" = 1\n',
]


def tag(v):
    if isinstance(v, bool):
        return {"bool": v}
    if isinstance(v, int):
        return {"integer": str(v)}
    if isinstance(v, float):
        if math.isnan(v):
            return {"float": "nan"}
        return {"float": struct.pack(">d", v).hex()}
    if isinstance(v, str):
        return {"string": v}
    if isinstance(v, list):
        return {"array": [tag(e) for e in v]}
    if isinstance(v, dict):
        return {"table": [[k, tag(e)] for k, e in v.items()]}
    if isinstance(v, datetime.datetime):
        return {"datetime": v.date().isoformat() + "T" + time_text(v.timetz())}
    if isinstance(v, datetime.date):
        return {"datetime": v.isoformat()}
    if isinstance(v, datetime.time):
        return {"datetime": time_text(v)}
    raise TypeError(type(v))


def time_text(t):
    out = "%02d:%02d:%02d" % (t.hour, t.minute, t.second)
    if t.microsecond:
        out += ("." + "%06d" % t.microsecond).rstrip("0")
    off = t.utcoffset()
    if off is not None:
        if off == datetime.timedelta(0):
            out += "Z"
        else:
            minutes = int(off.total_seconds()) // 60
            sign = "+" if minutes >= 0 else "-"
            minutes = abs(minutes)
            out += "%s%02d:%02d" % (sign, minutes // 60, minutes % 60)
    return out


def main():
    cases = []
    for doc in VALID:
        cases.append({"doc": doc, "expect": tag(tomllib.loads(doc))})
    for doc in INVALID:
        try:
            tomllib.loads(doc)
        except tomllib.TOMLDecodeError:
            cases.append({"doc": doc, "expect": None})
        else:
            raise SystemExit("tomllib reads a document listed as invalid: %r" % doc)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "toml_values.json"), "w", encoding="utf-8") as f:
        f.write("[\n" + ",\n".join(json.dumps(c, ensure_ascii=False) for c in cases) + "\n]\n")


if __name__ == "__main__":
    main()
