#!/usr/bin/env python3
"""Prints every test function of the tests under a folder with its count of assertions, keyed by
test case and function (not by path), one line each, sorted: "Case::function count".

The case of a C++ function is its class (or the class QTEST_MAIN names, for a free function), of
a QML function the `name` of the object it is declared in (or the file's base name). Run it on
two checkouts and compare: a move of files leaves the output as it was.

Usage: tests/inventory.py [FOLDER]   (default: the tests folder beside this script)
"""
import os
import re
import sys

CPP_ASSERTIONS = re.compile(
    r"^(QCOMPARE\w*|QVERIFY\w*|QTRY_\w+|QFAIL|QEXPECT_FAIL|QSKIP|QFETCH\w*|QTEST)$")
QML_ASSERTIONS = {
    "compare", "verify", "tryCompare", "tryVerify", "fail", "expectFail", "expectFailContinue",
    "skip", "fuzzyCompare", "ignoreWarning", "failOnWarning", "QVERIFY", "QCOMPARE",
}
CPP_KEYWORDS = {"if", "for", "while", "switch", "catch", "do", "else", "return", "sizeof"}
CPP_FUNCTION = re.compile(
    r"(?:^|[\s*&>])(?:(\w+)::)?(~?\w+)\s*\([^{}]*\)\s*(?:const\s*)?(?:override\s*)?"
    r"(?:noexcept\s*)?(?::[^{}]*)?$", re.S)
QML_FUNCTION = re.compile(r"\bfunction\s+(\w+)\s*\(")
CPP_CLASS = re.compile(r"\b(?:class|struct)\s+(\w+)\b[^;]*$", re.S)
QML_OBJECT = re.compile(r"(?:^|[\s:])([A-Z]\w*(?:\.[A-Z]\w*)*)\s*$")


class Block:
    def __init__(self, header):
        self.header = header
        self.function = None
        self.klass = None
        self.qml_object = False
        self.name = None


def tokens(text, qml):
    """Yields (kind, value) with kind one of 'id', 'punct', 'str' over the code, skipping comments."""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif not qml and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                yield ("punct", c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            yield ("str", text[i:end])
            i = end
        elif c in "\"'" or (qml and c == "`"):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            yield ("str", text[i + 1:j])
            i = j + 1
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            yield ("id", text[i:j])
            i = j
        elif c.isspace():
            i += 1
        else:
            yield ("punct", c)
            i += 1


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    out = []
    for root, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in ("corpus", "golden", "baselines"))
        for file in sorted(files):
            qml = file.endswith((".qml", ".js"))
            if not (qml or file.endswith((".cpp", ".h"))):
                continue
            path = os.path.join(root, file)
            out.extend(describe(path, qml))
    for line in sorted(out):
        print(line)


def describe(path, qml):
    """The lines of one file: its functions that hold assertions or that a test runner calls."""
    text = open(path, encoding="utf-8", errors="replace").read()
    base = os.path.splitext(os.path.basename(path))[0]
    m = re.search(r"QTEST_(?:GUILESS_|APPLESS_)?MAIN\s*\(\s*(\w+)", text)
    main_case = m.group(1) if m else None
    stack, header, previous, lines = [], "", [], []
    for kind, value in tokens(text, qml):
        if kind == "punct" and value == "{":
            block = Block(" ".join(header.split()))
            block.count = 0
            h = block.header
            if qml:
                fm = QML_FUNCTION.search(h)
                if fm:
                    block.function = fm.group(1)
                elif QML_OBJECT.search(h):
                    block.qml_object = True
            else:
                cm = CPP_CLASS.search(h)
                fm = CPP_FUNCTION.search(h)
                if cm and "(" not in h:
                    block.klass = cm.group(1)
                elif fm and fm.group(2) not in CPP_KEYWORDS and "[" not in h.split("(")[0]:
                    block.klass = fm.group(1)
                    block.function = fm.group(2)
            block.outer = list(stack)
            stack.append(block)
            header, previous = "", []
            continue
        if kind == "punct" and value in "};":
            if value == "}" and stack:
                done = stack.pop()
                if done.function and (done.count or done.function.startswith("test_")):
                    lines.append(done)
            header, previous = "", []
            continue
        if qml and stack and stack[-1].qml_object and kind == "str" and previous == ["name", ":"]:
            if stack[-1].name is None:
                stack[-1].name = value
        header += " " + (value if kind != "str" else '""')
        if kind != "str":
            previous = (previous + [value])[-2:]
        if kind == "id" and (value in QML_ASSERTIONS if qml else CPP_ASSERTIONS.match(value)):
            for block in reversed(stack):
                if block.function:
                    block.count += 1
                    break
    result = []
    for block in lines:
        case = None
        if qml:
            for outer in reversed(block.outer):
                if outer.qml_object and outer.name:
                    case = outer.name
                    break
        else:
            case = block.klass
            if not case:
                for outer in reversed(block.outer):
                    if outer.klass:
                        case = outer.klass
                        break
        result.append(f"{case or main_case or base}::{block.function} {block.count}")
    return result


if __name__ == "__main__":
    main()
