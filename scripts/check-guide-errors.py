#!/usr/bin/env python3
"""Fails when an error text that the wizard can show is missing from the
error table of the user's guide (docs/使用指南.md, the section "## 错误信息一览"),
and names each missing text with the place it comes from.

The error texts are found in the sources under src/, with no list kept here:

- In C++ files (comments left out, adjacent literals joined): every string
  literal in the arguments of an error call. The error calls are Error,
  wrapError, withContext, every function declared to return Error, a
  declaration `Error name(...)`, any call that passes Icon::error or
  Icon::warning (the error dialog, warnings, the retry question), and every
  function that passes one of its own parameters on to an error call (fatal,
  warn, ...). A name in those arguments brings in the literals it stands
  for: a local variable of the same function (`x = ...`, `x += ...`,
  `x.append(...)`, `Type x(...)`), a constant of any file (`kName = ...`), a
  function whose return value is text (the literals it returns), followed
  again through the names these use. A name followed by `.` or `->` (an
  object whose member is used, `s.error()`) is not followed.
- In every file under src/: a literal or line holding "✗", the result line
  of a Terminal step, from the "✗" to the end of its line or quote.

Each such text is cut into pieces at line breaks, at the placeholders %w, %d,
%s and %q and where it is joined with something else; a piece counts when it
holds a Chinese character, and must then appear, as it stands (less blanks
and ASCII punctuation at either end), in the table.

    python3 scripts/check-guide-errors.py [SRC_DIR [GUIDE]]
"""

import os
import re
import sys

TABLE_HEADING = "## 错误信息一览"
ERROR_CALLS = {"Error", "wrapError", "withContext"}
NOT_FOLLOWED_TYPES = {"Error", "Status", "Result", "void", "bool", "int", "long", "double", "auto"}
KEYWORDS = {
    "if", "for", "while", "switch", "return", "case", "default", "else", "do", "sizeof", "catch", "new", "delete",
    "static_cast", "const_cast", "reinterpret_cast", "dynamic_cast", "decltype", "alignof", "noexcept", "throw",
    "co_return", "requires", "typeid",
}
HAN = re.compile(r"[\u4e00-\u9fff]")
PLACEHOLDER = re.compile(r"%[wdsq]")
EDGE = " \t\r\n!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"

# --- C++ tokens ---------------------------------------------------------------

TOKEN = re.compile(
    r"""(?P<comment>//[^\n]*|/\*.*?\*/)
      |(?P<pre>^[ \t]*\#[^\n]*(?:\\\n[^\n]*)*)
      |(?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?P<rawbody>.*?)\)(?P=delim)")
      |(?P<str>(?:u8|u|U|L)?"(?P<body>(?:[^"\\\n]|\\.)*)")
      |(?P<chr>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)+')
      |(?P<id>[A-Za-z_]\w*)
      |(?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
      |(?P<op>::|->|\+=|==|!=|<=|>=|&&|\|\||<<|>>|[^\s\w])
      |(?P<ws>\s+)""",
    re.S | re.M | re.X,
)
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'", "a": "\a", "b": "\b",
           "f": "\f", "v": "\v", "?": "?"}


def decode(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != "\\" or i + 1 == len(body):
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)) if m else "x")
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
        else:
            out.append(ESCAPES.get(e, e))
            i += 2
    return "".join(out)


class Tok:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return "%s:%r" % (self.kind, self.text)


def tokenize(source):
    tokens, line = [], 1
    for m in TOKEN.finditer(source):
        kind = m.lastgroup
        text = m.group(0)
        if kind in ("raw", "str"):
            value = m.group("rawbody") if kind == "raw" else decode(m.group("body"))
            if tokens and tokens[-1].kind == "str":
                tokens[-1].text += value  # adjacent literals are one
            else:
                tokens.append(Tok("str", value, line))
        elif kind in ("id", "num", "chr"):
            tokens.append(Tok("id" if kind == "id" else "num", text, line))
        elif kind == "op":
            tokens.append(Tok("op", text, line))
        line += text.count("\n")
    return tokens


PAIRS = {"(": ")", "[": "]", "{": "}"}


def partner(tokens, i):
    """Index of the bracket that pairs with the one at i: the one that closes
    it, or for a closing bracket the one that opens it."""
    text = tokens[i].text
    closing = text not in PAIRS
    mate = {v: k for k, v in PAIRS.items()}[text] if closing else PAIRS[text]
    step = -1 if closing else 1
    depth = 0
    for j in range(i, -1 if closing else len(tokens), step):
        if tokens[j].kind != "op":
            continue
        if tokens[j].text == text:
            depth += 1
        elif tokens[j].text == mate:
            depth -= 1
            if depth == 0:
                return j
    return 0 if closing else len(tokens) - 1


# --- what the files define -------------------------------------------------------


class Function:
    def __init__(self, path, name, returns, params, body):
        self.path, self.name, self.returns, self.params = path, name, returns, params
        self.body = body  # (first, last) token indexes
        self.locals = {}  # name -> list of token ranges


class Unit:
    """One C++ file: its tokens, its functions and its constants."""

    def __init__(self, path, source):
        self.path = path
        self.tokens = tokenize(source)
        self.functions = []
        self.constants = {}  # name -> list of (first, last)
        self.find_functions()
        self.find_definitions()

    def find_functions(self):
        t = self.tokens
        i = 0
        while i < len(t):
            if t[i].kind == "op" and t[i].text == "{":
                head = self.function_head(i)
                if head:
                    name, returns, params = head
                    end = partner(t, i)
                    self.functions.append(Function(self.path, name, returns, params, (i, end)))
            i += 1

    def function_head(self, brace):
        """(name, return type tokens, parameter names) when the brace at
        `brace` opens a function's or a lambda's body."""
        t = self.tokens
        j = brace - 1
        # Skip what may stand between the parameters and the body.
        while j >= 0 and t[j].kind == "id" and t[j].text in ("const", "override", "noexcept", "final", "mutable"):
            j -= 1
        returns = []
        k = j
        # A trailing return type: -> T
        while k >= 0 and not (t[k].kind == "op" and t[k].text in (")", ";", "{", "}", "->")):
            k -= 1
        if k >= 0 and t[k].text == "->":
            returns = [x.text for x in t[k + 1:j + 1]]
            j = k - 1
            while j >= 0 and t[j].kind == "id" and t[j].text in ("const", "noexcept", "mutable"):
                j -= 1
        if j < 0 or t[j].kind != "op" or t[j].text != ")":
            return None
        open_paren = partner(t, j)
        params = self.parameter_names(open_paren, j)
        n = open_paren - 1
        if n < 0:
            return None
        if t[n].kind == "op" and t[n].text == "]":
            # A lambda: its name is the variable it initialises.
            m = partner(t, n) - 1
            if m >= 1 and t[m].text == "=" and t[m - 1].kind == "id":
                return t[m - 1].text, returns, params
            return "<lambda>", returns, params
        if t[n].kind != "id" or t[n].text in KEYWORDS:
            return None
        # The return type: the tokens back to the start of the declaration.
        if not returns:
            b = n - 1
            while b >= 0 and not (t[b].kind == "op" and t[b].text in (";", "{", "}")) and not (
                    t[b].kind == "op" and t[b].text == ":" and b > 0 and t[b - 1].text in ("public", "private", "protected")):
                b -= 1
            returns = [x.text for x in t[b + 1:n] if x.kind == "id"]
        return t[n].text, returns, params

    def parameter_names(self, first, last):
        """The names of the parameters between the parentheses at first and
        last: the last name of each, before its default value."""
        names, depth, current, default = set(), 0, None, False
        for x in self.tokens[first + 1:last] + [Tok("op", ",", 0)]:
            if x.kind != "op" and x.kind != "id":
                continue
            if x.kind == "op" and x.text in ("(", "[", "{", "<"):
                depth += 1
            elif x.kind == "op" and x.text in (")", "]", "}", ">", ">>"):
                depth -= len(x.text)
            elif depth == 0 and x.text == ",":
                if current:
                    names.add(current)
                current, default = None, False
            elif depth == 0 and x.text == "=":
                default = True
            elif depth == 0 and x.kind == "id" and not default:
                current = x.text
        return names

    def function_at(self, i):
        """The innermost function whose body holds token i."""
        best = None
        for f in self.functions:
            if f.body[0] < i < f.body[1] and (best is None or f.body[0] > best.body[0]):
                best = f
        return best

    def find_definitions(self):
        t = self.tokens
        for i, x in enumerate(t):
            if x.kind != "id" or i + 1 >= len(t):
                continue
            nxt = t[i + 1]
            prev = t[i - 1] if i > 0 else None
            if prev is not None and prev.kind == "op" and prev.text in (".", "->"):
                continue
            span = None
            if nxt.kind == "op" and nxt.text in ("=", "+="):
                span = (i + 2, self.statement_end(i + 2))
            elif nxt.kind == "op" and nxt.text == "." and i + 2 < len(t) and t[i + 2].text == "append":
                span = (i + 2, self.statement_end(i + 2))
            elif nxt.kind == "op" and nxt.text in ("(", "{") and prev is not None and (
                    (prev.kind == "id" and prev.text not in KEYWORDS) or prev.text in (">", "&", "*")):
                span = (i + 1, partner(t, i + 1))
            if span is None:
                continue
            f = self.function_at(i)
            if f is not None:
                f.locals.setdefault(x.text, []).append(span)
            else:
                self.constants.setdefault(x.text, []).append(span)

    def statement_end(self, i):
        t = self.tokens
        depth = 0
        while i < len(t):
            if t[i].kind == "op":
                if t[i].text in "([{":
                    depth += 1
                elif t[i].text in ")]}":
                    depth -= 1
                    if depth < 0:
                        return i
                elif t[i].text == ";" and depth == 0:
                    return i
            i += 1
        return i


# --- the error texts --------------------------------------------------------------


class Finder:
    def __init__(self, units):
        self.units = units
        self.functions = {}
        self.constants = {}
        for u in units:
            for f in u.functions:
                self.functions.setdefault(f.name, []).append((u, f))
            for name, spans in u.constants.items():
                self.constants.setdefault(name, []).extend((u, s) for s in spans)
        self.error_calls = set(ERROR_CALLS)
        for name, defs in self.functions.items():
            if any(f.returns and f.returns[-1] == "Error" for _, f in defs):
                self.error_calls.add(name)
        self.texts = {}  # (path, line, text)

    def run(self):
        # Calls that pass a parameter on to an error call are error calls in
        # turn: repeat until nothing new is learned.
        while True:
            before = len(self.error_calls)
            self.texts = {}
            self.seen = set()
            for u in self.units:
                for first, last, f, dialog in self.contexts(u):
                    self.take(u, f, first, last, dialog)
            if len(self.error_calls) == before:
                return self.texts

    def contexts(self, u):
        """(first, last, function, dialog) of every error call's arguments in
        u; `dialog` when the call passes an error or warning icon, that is,
        shows its arguments."""
        t = u.tokens
        for i, x in enumerate(t):
            if x.kind != "op" or x.text != "(" or i == 0:
                continue
            end = partner(t, i)
            name = t[i - 1]
            is_call = name.kind == "id" and (
                name.text in self.error_calls or (i >= 2 and t[i - 2].text == "Error" and t[i - 2].kind == "id"))
            with_icon = any(t[k].text == "Icon" and k + 2 <= end and t[k + 1].text == "::" and
                            t[k + 2].text in ("error", "warning") for k in range(i + 1, end))
            if name.kind == "id" and name.text in KEYWORDS:
                is_call = False
            if is_call or (with_icon and name.kind == "id" and name.text not in KEYWORDS):
                yield i + 1, end, u.function_at(i), with_icon

    def take(self, u, f, first, last, dialog):
        """The literals of tokens first..last of u (in function f), and of the
        names they use. `dialog`: they are shown in a dialog, so that a
        parameter of f among them makes f an error call."""
        key = (u.path, first, last, dialog)
        if key in self.seen:
            return
        self.seen.add(key)
        t = u.tokens
        for k in range(first, min(last, len(t))):
            x = t[k]
            if x.kind == "str":
                self.add(u.path, x.line, x.text)
                continue
            if x.kind != "id" or x.text in KEYWORDS:
                continue
            prev = t[k - 1] if k > 0 else None
            nxt = t[k + 1] if k + 1 < len(t) else None
            if prev is not None and prev.kind == "op" and prev.text in (".", "->"):
                continue
            if nxt is not None and nxt.kind == "op" and nxt.text in (".", "->", "::"):
                continue
            self.follow(u, f, x.text, nxt is not None and nxt.text == "(", dialog)

    def follow(self, u, f, name, called, dialog):
        if f is not None and not called:
            if name in f.locals:
                for span in f.locals[name]:
                    self.take(u, f, *span, dialog)
                return
            if name in f.params:
                if dialog:
                    self.error_calls.add(f.name)
                return
        if not called:
            for cu, span in self.constants.get(name, []):
                self.take(cu, None, *span, dialog)
            if name in self.constants:
                return
        for cu, g in self.functions.get(name, []):
            if name in self.error_calls:
                continue
            if g.returns and g.returns[-1] in NOT_FOLLOWED_TYPES:
                continue
            self.take_returns(cu, g, dialog)

    def take_returns(self, u, g, dialog):
        t = u.tokens
        i = g.body[0]
        while i < g.body[1]:
            if t[i].kind == "id" and t[i].text == "return":
                end = u.statement_end(i + 1)
                self.take(u, g, i + 1, end, dialog)
                i = end
            i += 1

    def add(self, path, line, text):
        self.texts.setdefault((path, line, text), None)


def cross_lines(path, text):
    """The result lines of Terminal steps in a literal or a line of a file."""
    for line in text.split("\n"):
        at = line.find("✗")
        if at < 0:
            continue
        rest = line[at:]
        quote = rest.find('"')
        yield rest if quote < 0 else rest[:quote]


def pieces(text):
    for line in text.split("\n"):
        for part in PLACEHOLDER.split(line):
            piece = part.strip(EDGE)
            if HAN.search(piece):
                yield piece


def error_texts(src):
    """[(path, line, piece)] of every error text under src."""
    units, found = [], []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(root, name)
            try:
                source = open(path, encoding="utf-8").read()
            except (UnicodeDecodeError, OSError):
                continue
            if name.endswith((".cpp", ".h")):
                units.append(Unit(path, source))
            else:
                for n, line in enumerate(source.split("\n"), 1):
                    found.extend((path, n, p) for c in cross_lines(path, line) for p in pieces(c))
    finder = Finder(units)
    for (path, line, text) in finder.run():
        found.extend((path, line, p) for p in pieces(text))
    for u in units:
        for x in u.tokens:
            if x.kind == "str" and "✗" in x.text:
                found.extend((u.path, x.line, p) for c in cross_lines(u.path, x.text) for p in pieces(c))
    return found


def table_text(guide):
    lines = open(guide, encoding="utf-8").read().split("\n")
    out, inside = [], False
    for line in lines:
        if line.startswith("## "):
            inside = line.strip() == TABLE_HEADING
            continue
        if inside:
            out.append(line)
    text = "\n".join(out).replace("`", "").replace("\\|", "|").replace("<br>", "\n")
    return text if out else None


def main(argv):
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = argv[1] if len(argv) > 1 else os.path.join(repo, "src")
    guide = argv[2] if len(argv) > 2 else os.path.join(repo, "docs", "使用指南.md")
    table = table_text(guide)
    if table is None:
        print("%s: no section %r" % (guide, TABLE_HEADING))
        return 1
    missing, seen = [], set()
    for path, line, piece in sorted(error_texts(src)):
        if piece in table or piece in seen:
            continue
        seen.add(piece)
        missing.append("%s:%d: 「%s」" % (os.path.relpath(path, os.path.dirname(src)), line, piece))
    if missing:
        print("%s: the error table (%s) lacks these texts the wizard can show:" % (guide, TABLE_HEADING))
        for m in missing:
            print("  " + m)
        return 1
    print("every error text of %s is in the error table of %s" % (src, guide))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
