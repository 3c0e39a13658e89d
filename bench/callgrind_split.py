#!/usr/bin/env python3
"""Splits callgrind profiles of drivesign-host into where its instructions go.

    callgrind_split.py BARE.cg NAME=COMMAND.cg...

BARE.cg is bare_process under callgrind; each NAME=FILE is one host request.
Prints a Markdown table, one column per request, of instructions (Ir):

  bare process       all of bare_process: loading libcrypto and json-c, exit
  host start-up      the host's start beyond the bare process: its own
                     loading and relocation, static constructors, process
                     shielding, module directory, standard streams, exit
  OpenSSL start      the host's OpenSSL start-up call and every provider it
                     loads by hand (the legacy provider)
  allocator hooks    OpenSSL's allocation functions themselves, without the
                     allocation and the wiping they pass on to
  wiping free        wiping blocks as they are freed: the process's free()
                     and OpenSSL's free hook, without the C library's free()
  drive discovery    finding the removable drives (mount table, sysfs)
  the request        the rest of the exchange: reading, parsing, the
                     command's own work (OpenSSL's algorithm tables, which
                     OpenSSL builds at the first use of each kind, included)

The rows add up to the total. Functions are matched by name, so the profile
needs the host's symbols (the RelWithDebInfo build has them).
"""

import collections
import re
import sys


def read_profile(path):
    """Self cost per function and inclusive cost per call edge.

    A function is (object, name); the callgrind format compresses both
    names to "(id)" after their first use."""
    names = {"ob": {}, "fn": {}}
    self_cost = collections.Counter()
    edges = collections.Counter()
    total = 0
    current_object = None
    function = None
    callee_object = None
    callee = None
    call_pending = False

    def name(kind, text):
        match = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not match:
            return text
        if match.group(2) is not None:
            names[kind][match.group(1)] = match.group(2)
        return names[kind][match.group(1)]

    with open(path) as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition("=")
            if key == "ob":
                current_object = name("ob", value)
            elif key == "fn":
                function = (current_object, name("fn", value))
                callee_object = None
            elif key == "cob":
                callee_object = name("ob", value)
            elif key == "cfn":
                callee = (callee_object or current_object, name("fn", value))
            elif key == "calls":
                call_pending = True
            elif key in ("fl", "fi", "fe", "cfi", "cfl"):
                continue
            elif line.startswith("totals:") or line.startswith("summary:"):
                total = int(line.split()[1])
            elif line[0] in "0123456789+-*":
                fields = line.split()
                cost = int(fields[1]) if len(fields) > 1 else 0
                if call_pending:
                    edges[(function, callee)] += cost
                    call_pending = False
                    callee_object = None
                else:
                    self_cost[function] += cost
    return total, self_cost, edges


class Profile:
    def __init__(self, path):
        self.total, self.self_cost, self.edges = read_profile(path)
        self.functions = set(self.self_cost) | {f for edge in self.edges for f in edge}

    def matching(self, pattern):
        expression = re.compile(pattern)
        return {f for f in self.functions if expression.search(f[1])}

    def inclusive(self, functions):
        """Instructions spent in functions and below them, each once: the
        functions' own cost and their calls to functions outside the set."""
        return sum(self.self_cost[f] for f in functions) + sum(
            cost for (caller, callee), cost in self.edges.items() if caller in functions and callee not in functions)

    def calls(self, callers, callees):
        return sum(cost for (caller, callee), cost in self.edges.items() if caller in callers and callee in callees)


def split(profile, bare_total):
    host = lambda f: not f[0].startswith("/usr/") and not f[0].startswith("/lib")
    named = lambda pattern: {f for f in profile.matching(pattern) if host(f)}
    c_free = {f for f in profile.functions if not host(f) and f[1] in ("free", "__libc_free", "cfree")}
    allocation = {f for f in profile.functions if re.match(r"(__libc_)?(malloc|realloc|calloc)$", f[1])}

    exchange = profile.inclusive(named(r"\bRunExchange\(|\bExchange::Run\("))
    init = profile.inclusive(named(r"\bInitOpenSsl\(\)"))
    legacy = profile.inclusive(named(r"\bLoadLegacyProvider\(\)"))
    discovery = profile.inclusive(named(r"\bFindRemovableDrives\(\)"))
    # The process's free() and what OpenSSL's free hook wipes with; the C
    # library's free() that they end in is the allocator's own work.
    wiping_functions = named(r"^free$|\bWipeAndFree\(|\bUsableSize\(")
    wiping = profile.inclusive(wiping_functions) - profile.calls(wiping_functions, c_free)
    hook_functions = named(r"::(Allocate|Reallocate|Free)\(.*char const\*, int\)$|\bWipingRealloc\(")
    hooks = profile.inclusive(hook_functions) - profile.calls(hook_functions, allocation | c_free | wiping_functions)

    rows = {
        "bare process": bare_total,
        "host start-up": profile.total - bare_total - exchange - init,
        "OpenSSL start": init + legacy,
        "drive discovery": discovery,
        "the request": exchange - legacy - discovery,
        # Spread over the rows above (nearly all inside the request and the
        # drive discovery), shown on their own:
        "wiping free": wiping,
        "allocator hooks": hooks,
    }
    return rows


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bare = Profile(sys.argv[1])
    columns = []
    for argument in sys.argv[2:]:
        label, _, path = argument.partition("=")
        columns.append((label, Profile(path)))
    splits = [(label, split(profile, bare.total), profile.total) for label, profile in columns]
    def line(label, values):
        print("| %s | %s |" % (label, " | ".join(values)))

    line("instructions (Ir)", [label for label, _, _ in splits])
    print("|---|" + "---:|" * len(splits))
    for row in ("bare process", "host start-up", "OpenSSL start", "drive discovery", "the request"):
        line(row, ["{:,}".format(rows[row]) for _, rows, _ in splits])
    line("**total**", ["**{:,}**".format(total) for _, _, total in splits])
    line("total / bare process", ["%.3f" % (total / bare.total) for _, _, total in splits])
    for row in ("wiping free", "allocator hooks"):
        line("of these: " + row, ["{:,}".format(rows[row]) for _, rows, _ in splits])


if __name__ == "__main__":
    main()
