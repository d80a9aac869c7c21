#!/usr/bin/python3
"""Lists test helpers whose ASSERT_* can let a test run on after a failure.

A fatal assertion only returns from the function it is in. In a helper (a free function, a
fixture method or a lambda) the test goes on unless every call of the helper stands inside
ASSERT_NO_FATAL_FAILURE(...) in the function that makes it. This script finds every non-test
function in the */tests/ and */testing/ sources that holds an ASSERT_* and lists its unwrapped
calls. Lambdas without a name count through what they are handed to: the call they are passed to
(and that function's calls of its callable parameter) or, in a table of cases, the calls through
the table's void callable fields. The bodies of SetUp() and TearDown() themselves are left alone:
gtest skips the test body after a fatal failure in SetUp, and nothing follows TearDown.
A rough parser: it strips comments and literals and matches braces; it does not follow calls
through an object (obj.Name() is taken for another class's member).

Usage: tools/check_test_asserts.py [--verbose] [root]   (exit status 1 when something is listed)
"""

import pathlib
import re
import sys

TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
CONTROL = {"if", "for", "while", "switch", "catch"}
ALLOWED_HELPERS = {"SetUp", "TearDown", "SetUpTestSuite", "TearDownTestSuite"}
QUALIFIER_WORDS = ("const", "override", "final", "noexcept", "mutable", "constexpr", "&&", "&")
# The qualifiers ending a text, matched on the text reversed from its start: a search for them at
# its end tries every position and took most of the run.
REVERSED_QUALIFIERS = re.compile(r"(\s*(" + "|".join(re.escape(q[::-1]) for q in QUALIFIER_WORDS) + r"))*\s*")


def StripQualifiers(head):
    """The text without the qualifiers (const, override, &, ...) and blanks that end it."""
    return head[: len(head) - REVERSED_QUALIFIERS.match(head[::-1]).end()]
TRAILING_RETURN = re.compile(r"->\s*[\w:<>,\s\*&]+$")


def Strip(text):
    """Blanks comments, string and character literals and preprocessor lines, keeping offsets."""
    out = list(text)
    i, n = 0, len(text)

    def Blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n and (text[j] != "\n" or text[j - 1] == "\\"):
                j += 1
            Blank(i, j)
            i = j
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            Blank(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            Blank(i, j)
            i = j
        elif c == "R" and text.startswith('R"', i) and not (text[i - 1].isalnum() or text[i - 1] == "_"):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            Blank(i + 1, end)
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            Blank(i + 1, j)
            i = j + 1
        else:
            i += 1
    return "".join(out)


def MatchBackward(s, close, open_ch, close_ch):
    depth = 0
    for k in range(close, -1, -1):
        if s[k] == close_ch:
            depth += 1
        elif s[k] == open_ch:
            depth -= 1
            if depth == 0:
                return k
    return -1


def MatchForward(s, open_pos, open_ch, close_ch):
    depth = 0
    for k in range(open_pos, len(s)):
        if s[k] == open_ch:
            depth += 1
        elif s[k] == close_ch:
            depth -= 1
            if depth == 0:
                return k
    return len(s)


def WordBefore(s, pos):
    m = re.search(r"([A-Za-z_]\w*)\s*$", s[:pos])
    return m.group(1) if m else None


def Classify(s, brace):
    """Returns (kind, name, name_pos) for the block opened at brace: kind is test, function,
    lambda, control or other."""
    head = s[max(0, brace - 2000):brace]
    offset = brace - len(head)
    head = head.rstrip()
    head = StripQualifiers(head).rstrip()
    m = TRAILING_RETURN.search(head)
    if m:
        head = head[: m.start()].rstrip()
        head = StripQualifiers(head).rstrip()
    if not head:
        return "other", None, None
    if re.search(r"\b(else|do|try)$", head):
        return "control", None, None
    if head.endswith("]"):
        return ("lambda",) + LambdaName(s, offset + MatchBackward(head, len(head) - 1, "[", "]"))
    if head.endswith(")"):
        open_paren = MatchBackward(head, len(head) - 1, "(", ")")
        before = head[:open_paren].rstrip()
        if before.endswith("]"):
            return ("lambda",) + LambdaName(s, offset + MatchBackward(before, len(before) - 1, "[", "]"))
        name = WordBefore(before, len(before))
        if name in CONTROL:
            return "control", None, None
        if name in TEST_MACROS:
            return "test", name, None
        if name is None:
            return "other", None, None
        return "function", name, offset + len(before) - len(name)
    return "other", None, None


def LambdaName(s, bracket):
    m = re.search(r"(?:auto|std::function<[^;]*>)\s*&?\s*([A-Za-z_]\w*)\s*=\s*$", s[:bracket])
    if m:
        return m.group(1), bracket
    return None, bracket


def Blocks(s):
    """Maps each '{' offset to its '}' offset."""
    pairs, stack = {}, []
    for k, c in enumerate(s):
        if c == "{":
            stack.append(k)
        elif c == "}" and stack:
            pairs[stack.pop()] = k
    return pairs


def Enclosing(pairs, pos):
    return sorted((o for o, c in pairs.items() if o < pos < c), reverse=True)


class Source:
    def __init__(self, path):
        self.path = path
        self.text = path.read_text(encoding="utf-8", errors="replace")
        self.s = Strip(self.text)
        self.pairs = Blocks(self.s)
        self.classes = {o: Classify(self.s, o) for o in self.pairs}
        self.wraps = []
        for m in re.finditer(r"\b[A-Z]+_NO_FATAL_FAILURE\s*\(", self.s):
            if m.group(0).startswith("ASSERT_"):
                open_pos = m.end() - 1
                self.wraps.append((open_pos, MatchForward(self.s, open_pos, "(", ")")))

    def Line(self, pos):
        return self.text.count("\n", 0, pos) + 1

    def Owner(self, pos):
        """The innermost test, function or lambda block holding pos."""
        for o in Enclosing(self.pairs, pos):
            kind = self.classes[o][0]
            if kind in ("test", "function", "lambda"):
                return o
        return None

    def Wrapped(self, pos):
        """Whether pos lies inside ASSERT_NO_FATAL_FAILURE(...) within its own function or lambda."""
        owner = self.Owner(pos)
        return any(a < pos < b and (owner is None or a > owner) for a, b in self.wraps)

    def CallableParameterCalls(self, name):
        """Unwrapped calls of the void callable parameters of function `name` inside its body."""
        out = []
        for o, (kind, n, name_pos) in self.classes.items():
            if kind != "function" or n != name:
                continue
            params = self.s[name_pos:o]
            callables = re.findall(r"std::function<void\b[^;{}]*>\s*&?\s*(\w+)", params)
            callables += re.findall(r"\bvoid\s*\(\s*\*\s*(\w+)\s*\)", params)
            for c in callables:
                for m in re.finditer(r"(?<![\w.>])" + c + r"\s*\(", self.s[o:self.pairs[o]]):
                    if not self.Wrapped(o + m.start()):
                        out.append(o + m.start())
        return out

    def CallParen(self, pos):
        """The '(' of the call whose arguments hold pos (through brace initialisers), or None."""
        depth = 0
        for k in range(pos - 1, -1, -1):
            c = self.s[k]
            if c in ")]}":
                depth += 1
            elif c in "([{":
                if depth:
                    depth -= 1
                elif c == "(":
                    return k
                elif c == "{" and k in self.pairs and self.classes[k][0] != "other":
                    return None
        return None

    def InCallArgument(self, pos):
        return self.CallParen(pos) is not None

    def CalleeOf(self, pos):
        paren = self.CallParen(pos)
        return None if paren is None else WordBefore(self.s, paren)

    def UnwrappedFieldCalls(self):
        """Calls through fields that hold a void callable (tables of cases) not inside
        ASSERT_NO_FATAL_FAILURE."""
        if not hasattr(self, "_field_calls"):
            names = set(re.findall(r"std::function<void\b[^;{}]*>\s+(\w+)\s*;", self.s))
            names |= set(re.findall(r"\bvoid\s*\(\s*\*\s*(\w+)\s*\)\s*\([^;{}]*\)\s*;", self.s))
            for alias in re.findall(r"\busing\s+(\w+)\s*=\s*std::function<void\b", self.s):
                names |= set(re.findall(r"\b" + alias + r"\s+(\w+)\s*;", self.s))
            self._field_calls = []
            for name in names:
                for m in re.finditer(r"(?:\.|->)\s*" + name + r"\s*\(", self.s):
                    if not self.Wrapped(m.start()):
                        self._field_calls.append(m.start())
        return self._field_calls


def Main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    verbose = "--verbose" in sys.argv
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    files = []
    for p in sorted(root.rglob("*")):
        rel = p.relative_to(root)
        if rel.parts[0].startswith("build") or p.suffix not in (".cpp", ".h"):
            continue
        if "tests" in rel.parts[:-1] or "testing" in rel.parts[:-1]:
            files.append(Source(p))

    # Helpers holding a fatal assertion, by (file, name); unnamed lambdas are checked at once.
    helpers = {}  # (path, name) -> [(source, block)]
    problems = []
    seen_lambdas = set()
    for src in files:
        for m in re.finditer(r"\bASSERT_[A-Z_]+\s*\(", src.s):
            owner = src.Owner(m.start())
            if owner is None:
                problems.append(f"{src.path.relative_to(root)}:{src.Line(m.start())}: ASSERT_ outside "
                                f"any function this script recognises")
                continue
            kind, name, name_pos = src.classes[owner]
            if kind == "test" or name in ALLOWED_HELPERS:
                continue
            if name is None:
                if (src.path, owner) in seen_lambdas:
                    continue
                seen_lambdas.add((src.path, owner))
                # Passed straight to a wrapped call, or kept in a table of cases and called through
                # a field.
                if src.InCallArgument(owner):
                    # The function it is passed to must wrap its calls of it, and its call be wrapped.
                    callee = src.CalleeOf(owner)
                    inner = [k for f in files for k in f.CallableParameterCalls(callee)] if callee else []
                    if inner:
                        problems.append(f"{src.path.relative_to(root)}:{src.Line(owner)}: lambda with ASSERT_ "
                                        f"passed to {callee}, which calls it unwrapped")
                if not src.Wrapped(owner) and (src.InCallArgument(owner) or src.UnwrappedFieldCalls()):
                    problems.append(f"{src.path.relative_to(root)}:{src.Line(owner)}: unnamed lambda with "
                                    f"ASSERT_ at line {src.Line(m.start())}: " +
                                    ("wrap the call it is passed to" if src.InCallArgument(owner) else
                                     "unwrapped calls through fields at " +
                                     " ".join(str(src.Line(k)) for k in src.UnwrappedFieldCalls())))
                continue
            entry = helpers.setdefault((src.path, name), [])
            if (src, owner) not in entry:
                entry.append((src, owner))

    for (path, name), defs in sorted(helpers.items()):
        def_names = {(src.path, src.classes[o][2]) for src, o in defs}
        if "testing" in path.parts:
            candidates = files  # a shared test library
        elif path.suffix == ".h":
            candidates = [f for f in files if f.path.parent == path.parent or
                          re.search(r'#include\s+"[^"]*\b' + re.escape(path.name) + '"', f.text)]
        else:
            candidates = [f for f in files if f.path == path]
        unwrapped = []
        for src in candidates:
            # Taken as a value (a table of cases): its calls go through the table's fields.
            for m in re.finditer(r"(?<![\w~.>])" + re.escape(name) + r"\b(?!\s*\()", src.s):
                if src.Owner(m.start()) is not None or src.InCallArgument(m.start()):
                    unwrapped += [f"{src.path.relative_to(root)}:{src.Line(k)}" for k in src.UnwrappedFieldCalls()]
                    break
            # Calls through an object are of another class's member of the same name.
            for m in re.finditer(r"(?<![\w~.>])" + re.escape(name) + r"\s*\(", src.s):
                if (src.path, m.start()) in def_names:
                    continue
                # Skip declarations and out-of-line definitions: followed by a body or ';' after ')'.
                close = MatchForward(src.s, m.end() - 1, "(", ")")
                rest = src.s[close + 1: close + 200].lstrip()
                if re.match(r"(const\s*|override\s*|noexcept\s*)*(\{|;)", rest) and \
                        src.Owner(m.start()) is None:
                    continue
                if not src.Wrapped(m.start()):
                    unwrapped.append(f"{src.path.relative_to(root)}:{src.Line(m.start())}")
        if unwrapped:
            where = ", ".join(f"{s.path.relative_to(root)}:{s.Line(o)}" for s, o in defs)
            problems.append(f"{name} ({where}): {len(unwrapped)} unwrapped call(s)" +
                            (": " + " ".join(unwrapped) if verbose else ""))
        elif verbose:
            print(f"ok: {name} ({path.relative_to(root)})")
    for p in problems:
        print(p)
    print(f"{len(problems)} case(s): helpers with ASSERT_ whose calls are not all wrapped in "
          f"ASSERT_NO_FATAL_FAILURE, unnamed lambdas with ASSERT_, unrecognised places")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(Main())
