"""A strict reader of the part of HCL that a Nomad job file of this project uses.

Debian has no HCL parser for Python, so the check of the job file reads it with this one:
blocks with labels, attributes of strings, numbers, booleans and lists, heredocs
(<<EOT and the indented <<-EOT), and the three forms of comment. Anything else is an
error (an expression, an interpolation, a duplicate attribute, an unclosed brace), so a
file that this reader accepts is also plain HCL; the reverse need not hold.
"""

import re


class HclError(ValueError):
    def __init__(self, line, message):
        super().__init__(f"line {line}: {message}")
        self.line = line


class Block:
    def __init__(self, kind, labels, line):
        self.kind = kind
        self.labels = labels
        self.line = line
        self.attributes = {}
        self.blocks = []

    def all(self, kind):
        return [block for block in self.blocks if block.kind == kind]

    def one(self, kind):
        found = self.all(kind)
        if len(found) != 1:
            raise AssertionError(f"{self.kind} {self.labels}: {len(found)} {kind} blocks, not one")
        return found[0]


_IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_-]*")
_NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?")
_HEREDOC = re.compile(r"<<(-?)([A-Za-z_][A-Za-z0-9_]*)\n")


def _literal(text, line):
    """The text of a template without interpolation: $${ and %%{ stand for ${ and %{."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("$${", i) or text.startswith("%%{", i):
            out.append(text[i] + "{")
            i += 3
        elif text.startswith("${", i) or text.startswith("%{", i):
            raise HclError(line, "an interpolation or directive, which this reader does not take")
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def _tokens(source):
    """(kind, value, line): kinds ident, string, number, bool, newline and the punctuation."""
    i = 0
    line = 1
    n = len(source)
    while i < n:
        c = source[i]
        if c == "\n":
            yield ("newline", None, line)
            line += 1
            i += 1
        elif c in " \t\r":
            i += 1
        elif c == "#" or source.startswith("//", i):
            end = source.find("\n", i)
            i = n if end < 0 else end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            if end < 0:
                raise HclError(line, "a comment that is not closed")
            line += source.count("\n", i, end)
            i = end + 2
        elif c in "{}[]=,":
            yield (c, None, line)
            i += 1
        elif c == '"':
            start_line = line
            i += 1
            out = []
            while True:
                if i >= n or source[i] == "\n":
                    raise HclError(start_line, "a string that is not closed on its line")
                d = source[i]
                if d == '"':
                    i += 1
                    break
                if d == "\\":
                    escapes = {'"': '"', "\\": "\\", "n": "\n", "t": "\t", "r": "\r"}
                    if i + 1 >= n or source[i + 1] not in escapes:
                        raise HclError(line, "an unknown escape in a string")
                    out.append(escapes[source[i + 1]])
                    i += 2
                    continue
                out.append(d)
                i += 1
            yield ("string", _literal("".join(out), start_line), start_line)
        elif source.startswith("<<", i):
            match = _HEREDOC.match(source, i)
            if not match:
                raise HclError(line, "a heredoc needs a marker and a line break: <<EOT or <<-EOT")
            indented, marker = match.group(1) == "-", match.group(2)
            start_line = line
            i = match.end()
            line += 1
            lines = []
            while True:
                end = source.find("\n", i)
                if end < 0:
                    raise HclError(start_line, f"the heredoc has no closing {marker}")
                text = source[i:end]
                i = end + 1
                line += 1
                if text.strip() == marker and (indented or text == marker):
                    break
                lines.append(text)
            if indented:
                margins = [len(t) - len(t.lstrip(" ")) for t in lines if t.strip()]
                cut = min(margins) if margins else 0
                lines = [t[cut:] for t in lines]
            yield ("string", _literal("".join(t + "\n" for t in lines), start_line), start_line)
            # The line of the closing marker ends the attribute.
            yield ("newline", None, line - 1)
        elif _NUMBER.match(source, i) and (c != "-" or source[i + 1 : i + 2].isdigit()):
            match = _NUMBER.match(source, i)
            text = match.group(0)
            yield ("number", float(text) if "." in text else int(text), line)
            i = match.end()
        elif _IDENT.match(source, i):
            match = _IDENT.match(source, i)
            word = match.group(0)
            if word in ("true", "false"):
                yield ("bool", word == "true", line)
            else:
                yield ("ident", word, line)
            i = match.end()
        else:
            raise HclError(line, f"unexpected character {c!r}")
    yield ("end", None, line)


class _Reader:
    def __init__(self, source):
        self.tokens = list(_tokens(source))
        self.at = 0

    def peek(self):
        return self.tokens[self.at]

    def take(self, *kinds):
        token = self.tokens[self.at]
        if token[0] not in kinds:
            raise HclError(token[2], f"expected {' or '.join(kinds)}, found {token[0]} {token[1]!r}")
        self.at += 1
        return token

    def skip_newlines(self):
        while self.peek()[0] == "newline":
            self.at += 1

    def body(self, into, closing):
        while True:
            self.skip_newlines()
            kind, value, line = self.peek()
            if kind == closing:
                return
            name = self.take("ident")[1]
            if self.peek()[0] == "=":
                self.take("=")
                if name in into.attributes:
                    raise HclError(line, f"the attribute {name} twice")
                into.attributes[name] = self.value()
                if self.peek()[0] != closing:
                    self.take("newline")
                continue
            labels = []
            while self.peek()[0] in ("string", "ident"):
                labels.append(self.take("string", "ident")[1])
            self.take("{")
            block = Block(name, labels, line)
            self.body(block, "}")
            self.take("}")
            if self.peek()[0] != closing:
                self.take("newline")
            into.blocks.append(block)

    def value(self):
        kind, value, line = self.peek()
        if kind in ("string", "number", "bool"):
            self.at += 1
            return value
        if kind == "[":
            self.take("[")
            items = []
            while True:
                self.skip_newlines()
                if self.peek()[0] == "]":
                    break
                items.append(self.value())
                self.skip_newlines()
                if self.peek()[0] != ",":
                    break
                self.take(",")
            self.skip_newlines()
            self.take("]")
            return items
        raise HclError(line, f"a value this reader does not take: {kind} {value!r}")


def parse(source):
    """The file as a Block of kind "file"; raises HclError for anything it does not take."""
    reader = _Reader(source)
    root = Block("file", [], 1)
    reader.body(root, "end")
    return root
