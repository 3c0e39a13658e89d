#!/usr/bin/env python3
"""Checks the README and the documents in docs/: every relative link names a
file that exists, and every #anchor a heading of that file, as GitHub
renders it (links to other sites are not followed); and every block of
commands in docs/ (```sh, ```bat) says what it is on its first line: either
"# example" (REM in a batch file), or "# run by PATH", where PATH is the test
that runs those commands and names each command's program and subcommand.
Usage: check_links.py [REPOSITORY_ROOT]; exit status 1 lists each fault."""
import pathlib
import re
import sys

LINK = re.compile(r'!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+"[^"]*")?\)')
FENCE = re.compile(r'^\s*(```|~~~)')
CODE_SPAN = re.compile(r'`+[^`]*`+')


def prose_lines(text):
    """The lines outside fenced code blocks, with inline code removed."""
    fenced = False
    for number, line in enumerate(text.split('\n'), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, CODE_SPAN.sub('', line)


def anchors(text):
    """The anchors GitHub gives a document's headings: lower case, punctuation
    dropped, spaces as hyphens, a repeated one numbered -1, -2..."""
    seen = {}
    result = set()
    for _, line in prose_lines(text):
        heading = re.match(r'#{1,6}\s+(.*?)\s*#*\s*$', line)
        if not heading:
            continue
        slug = ''.join(c for c in heading.group(1).lower() if c.isalnum() or c in ' -_').replace(' ', '-')
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f'{slug}-{count}')
    return result


def broken_links(root):
    documents = [root / 'README.md'] + sorted((root / 'docs').glob('*.md'))
    texts = {path.resolve(): path.read_text(encoding='utf-8') for path in documents}
    problems = []
    for path in documents:
        for number, line in prose_lines(texts[path.resolve()]):
            for target in LINK.findall(line):
                if re.match(r'[a-z][a-z0-9+.-]*:', target):
                    continue  # another site, or mailto:
                file_part, _, anchor = target.partition('#')
                linked = (path.parent / file_part).resolve() if file_part else path.resolve()
                where = f'{path.relative_to(root)}:{number}: {target}'
                if not linked.exists():
                    problems.append(f'{where}: no such file')
                elif anchor:
                    if linked not in texts and linked.suffix == '.md':
                        texts[linked] = linked.read_text(encoding='utf-8')
                    if anchor not in anchors(texts.get(linked, '')):
                        problems.append(f'{where}: no heading with this anchor')
    return problems


COMMAND_BLOCK = re.compile(r'^\s*```(sh|bash|bat|cmd|console|powershell)\s*$')
MARK = re.compile(r'^(?:#|REM) (?:(example)\b|run by (\S+))')


def unmarked_commands(root):
    """Command blocks of docs/ without a first line that says what they are,
    and "run by" marks whose test does not name the commands."""
    problems = []
    for path in sorted((root / 'docs').glob('*.md')):
        lines = path.read_text(encoding='utf-8').split('\n')
        for number, line in enumerate(lines, 1):
            if not COMMAND_BLOCK.match(line):
                continue
            block = []
            for following in lines[number:]:
                if FENCE.match(following):
                    break
                block.append(following.strip())
            where = f'{path.relative_to(root)}:{number}'
            mark = MARK.match(block[0]) if block else None
            if not mark:
                problems.append(f'{where}: commands not marked "# example" or "# run by TEST"')
                continue
            if mark.group(1):
                continue
            test = root / mark.group(2)
            if not test.is_file():
                problems.append(f'{where}: no test {mark.group(2)}')
                continue
            text = test.read_text(encoding='utf-8')
            for command in block[1:]:
                words = command.split('#')[0].split()
                if words and words[0] == 'sudo':
                    words = words[1:]
                if not words:
                    continue
                # The program by its name, and a subcommand where one follows.
                names = [words[0].strip('"').rsplit('/', 1)[-1].rsplit('\\', 1)[-1]]
                if len(words) > 1 and re.fullmatch(r'[a-z][a-z0-9-]*', words[1]):
                    names.append(words[1])
                missing = [name for name in names if name not in text]
                if missing:
                    problems.append(f'{where}: {mark.group(2)} does not name {" ".join(missing)} of: {command}')
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    problems = broken_links(root) + unmarked_commands(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
