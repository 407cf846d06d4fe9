#!/usr/bin/env python3
"""Runs every recipe of the top-level README and of each component's README.

A recipe is a fenced block whose info string is `sh`. Its lines are shell
commands (a line ending in a backslash goes on), and lines starting
`devhost>` are what a person types at the stand-in host's prompt: they go to
the standard input of the shell command before them. Other blocks:

    ```sh no-test: WHY           shown only: needs root, a second machine or the
                                 network beyond this one (WHY says which)
    ```sh terminal=NAME          one terminal of several running at the same time:
                                 consecutive terminal blocks with different names
                                 run together; a name that comes again continues
                                 that terminal's host once every block before it
                                 has been answered; a name that comes again with
                                 a command that starts a host (a restart) first
                                 ends every host of the terminals before it (their
                                 input ends, so each quits) and then starts afresh
                                 on the same folders
    ```sh again                  run twice in a row, as someone trying it a second
                                 time would: what it promises holds on every run
    ```cpp, ```json, ```text ... not recipes (code, file contents, output)

Recipes are written for the optimised tree, build/release; here they run
against the tree this script is given, with only that folder's name
substituted. Each README's recipes run in order in a scratch folder that looks
like a clone after the main command (the source's top-level entries linked in,
the build tree at build/NAME), with a fresh home and none of the variables a
recipe sets itself, so a recipe that leans on something it does not make fails
here as it would for a newcomer.

A recipe fails when a command ends with a status other than 0, or the host
prints an error or a fault. Everything runs in a network namespace of its own
when the system allows one: the chat recipes broadcast to 127.255.255.255, and
another test's hosts must not join them.
"""
import argparse
import concurrent.futures
import fcntl
import os
import re
import shlex
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

RECIPE_FILES = ["README.md", "plugins/*/README.md", "tools/*/README.md", "dusklet/README.md", "devhost/README.md"]
NOT_RECIPES = {"cpp", "c", "json", "text", "glsl", "cmake"}
HOST_PROMPT = "devhost>"
# A generous bound for one command or one terminal stage, so that a hang ends
# the test with what was printed instead of stalling CI; no recipe comes near it.
DEADLINE_S = 300
INSIDE_MARK = "KELVANE_README_RECIPES_INSIDE"


class RecipeError(Exception):
    pass


# ---- reading the READMEs ----

class Block:
    def __init__(self, path, line, info, lines):
        self.path, self.line, self.info, self.lines = path, line, info, lines
        words = info.split()
        self.kind = words[0] if words else ""
        self.skip_reason = None
        self.terminal = None
        self.again = False
        rest = info[len(self.kind):].strip()
        if self.kind == "sh":
            if rest.startswith("no-test"):
                self.skip_reason = rest[len("no-test"):].lstrip(":").strip()
                if not self.skip_reason:
                    raise RecipeError(f"{self.where()}: say why a recipe is not run (```sh no-test: WHY)")
            elif rest.startswith("terminal="):
                self.terminal = rest[len("terminal="):].strip()
            elif rest == "again":
                self.again = True
            elif rest:
                raise RecipeError(f"{self.where()}: unknown recipe marker {rest!r}")

    def where(self):
        return f"{self.path}:{self.line}"

    def starts_host(self):
        for line in self.lines:
            stripped = line.strip()
            if stripped and not stripped.startswith("#"):
                return not stripped.startswith(HOST_PROMPT)
        return False


def read_blocks(root, relative):
    path = os.path.join(root, relative)
    blocks, problems = [], []
    with open(path, encoding="utf-8") as f:
        text = f.read().split("\n")
    fence = None
    for number, line in enumerate(text, 1):
        stripped = line.strip()
        if fence is None:
            m = re.match(r"^ {0,3}(```+)(.*)$", line)
            if m:
                fence = (m.group(1), number, m.group(2).strip(), [])
                continue
            # A recipe in an indented block would never run here: fence it.
            if line.startswith("    ") and (stripped.startswith(("build/", "scripts/", HOST_PROMPT))
                                           or re.match(r"^[A-Z_]+=\S+ ", stripped)):
                problems.append(f"{relative}:{number}: a recipe in an indented block; put it in a ```sh block")
        elif stripped.startswith(fence[0]) and stripped.strip("`") == "":
            try:
                block = Block(relative, fence[1], fence[2], fence[3])
            except RecipeError as e:
                problems.append(str(e))
            else:
                if block.kind not in NOT_RECIPES and block.kind != "sh":
                    problems.append(f"{block.where()}: a code block needs a kind: ```sh for a recipe, "
                                    "```sh no-test: WHY for one only shown, or its language")
                blocks.append(block)
            fence = None
        else:
            fence[3].append(line)
    if fence is not None:
        problems.append(f"{relative}:{fence[1]}: a code block that never ends")
    return blocks, problems


def recipe_files(root):
    found = []
    for pattern in RECIPE_FILES:
        if "*" in pattern:
            top, _, leaf = pattern.partition("/*/")
            for name in sorted(os.listdir(os.path.join(root, top))):
                candidate = f"{top}/{name}/{leaf}"
                if os.path.isfile(os.path.join(root, candidate)):
                    found.append(candidate)
        elif os.path.isfile(os.path.join(root, pattern)):
            found.append(pattern)
    return found


def plugin_folders(root):
    names = []
    for name in sorted(os.listdir(os.path.join(root, "plugins"))):
        cmake = os.path.join(root, "plugins", name, "CMakeLists.txt")
        if os.path.isfile(cmake) and "kelvane_add_plugin(" in open(cmake, encoding="utf-8").read():
            names.append(name)
    return names


# A step: a shell command and what is typed into it.
def steps_of(block, substitute, continuing=False):
    # A terminal's later blocks type into the host it already runs.
    steps, command = ([(None, [])] if continuing else []), []
    for raw in block.lines:
        line = substitute(raw)
        if command:
            command.append(line)
        elif line.lstrip().startswith(HOST_PROMPT):
            if not steps:
                raise RecipeError(f"{block.where()}: `{HOST_PROMPT}` lines come after the command that starts the host")
            steps[-1][1].append(line.lstrip()[len(HOST_PROMPT):].strip())
            continue
        else:
            command = [line]
        if not line.rstrip().endswith("\\"):
            if command[0].strip() and not command[0].lstrip().startswith("#"):
                steps.append(("\n".join(command), []))
            command = []
    if command:
        raise RecipeError(f"{block.where()}: the last line goes on (ends with a backslash)")
    return steps


# ---- running them ----

def host_trouble(output):
    for line in output.splitlines():
        if line.startswith("error:") or "devhost fault:" in line:
            return line
    return None


class Scratch:
    """A folder that looks like a clone after the main command."""

    def __init__(self, source, build, build_name):
        self.dir = tempfile.mkdtemp(prefix="readme-recipes-")
        for entry in os.listdir(source):
            if entry in ("build", ".git"):
                continue
            os.symlink(os.path.join(source, entry), os.path.join(self.dir, entry))
        os.makedirs(os.path.join(self.dir, "build"))
        os.symlink(build, os.path.join(self.dir, "build", build_name))
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("KELVANE_", "XDG_")) and k not in ("APPDATA", "COMPUTERNAME", "TERM_PROGRAM")}
        env["HOME"] = self.home
        # The same sanitizer settings as every other test of the tree: a
        # recipe that leaks fails like any other test would.
        env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        return env


def run_plain(block, steps, scratch):
    script = ["set -e", "exec 0</dev/null"]
    for index, (command, typed) in enumerate(steps):
        if typed:
            feed = os.path.join(scratch.dir, f".typed-{block.line}-{index}")
            with open(feed, "w", encoding="utf-8") as f:
                f.write("\n".join(typed) + "\n")
            script += [f"exec 0<{shlex.quote(feed)}", command, "exec 0</dev/null"]
        else:
            script.append(command)
    try:
        done = subprocess.run(["bash", "-c", "\n".join(script)], cwd=scratch.dir, env=scratch.environment(),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=DEADLINE_S)
    except subprocess.TimeoutExpired as e:
        raise RecipeError(f"{block.where()}: still running after {DEADLINE_S} s\n"
                          + (e.stdout or b"").decode("utf-8", "replace"))
    output = done.stdout.decode("utf-8", "replace")
    trouble = host_trouble(output)
    if done.returncode != 0 or trouble:
        why = f"ended with status {done.returncode}" if done.returncode != 0 else f"printed {trouble!r}"
        raise RecipeError(f"{block.where()}: the recipe {why}\n--- its output:\n{output}")
    return output


class Terminal:
    """One host in a terminal of its own, fed stage by stage."""

    def __init__(self, block, command, scratch):
        self.name = block.terminal
        self.lines = []
        self.changed = threading.Condition()
        self.process = subprocess.Popen(["bash", "-c", "set -e\n" + command], cwd=scratch.dir,
                                        env=scratch.environment(), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            with self.changed:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)
            self.changed.notify_all()

    def output(self):
        with self.changed:
            return "\n".join(line for line in self.lines if line is not None)

    def type(self, typed, marker):
        # The marker tells where the answers to these lines end.
        text = "".join(line + "\n" for line in typed) + f"echo {marker}\n"
        try:
            self.process.stdin.write(text.encode("utf-8"))
            self.process.stdin.flush()
        except BrokenPipeError:
            raise RecipeError(f"{self.name}'s host ended before it was given its lines")

    def await_marker(self, marker, block):
        deadline = time.monotonic() + DEADLINE_S
        with self.changed:
            while True:
                if marker in self.lines:
                    break
                if None in self.lines:
                    raise RecipeError(f"{block.where()}: {self.name}'s host ended before its lines were answered")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RecipeError(f"{block.where()}: {self.name}'s host did not answer in {DEADLINE_S} s")
                self.changed.wait(left)
        trouble = host_trouble(self.output())
        if trouble:
            raise RecipeError(f"{block.where()}: {self.name}'s host printed {trouble!r}")

    def finish(self, block):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            status = self.process.wait(timeout=DEADLINE_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise RecipeError(f"{block.where()}: {self.name}'s host did not end when its input did")
        self.reader.join()
        if status != 0:
            raise RecipeError(f"{block.where()}: {self.name}'s host ended with status {status}")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def run_terminals(group, substitute, scratch):
    """Consecutive terminal blocks: each stage's blocks at the same time."""
    terminals, stages, stage = {}, [], []
    for block in group:
        if any(b.terminal == block.terminal for b in stage):
            stages.append(stage)
            stage = []
        stage.append(block)
    stages.append(stage)
    try:
        for number, stage in enumerate(stages):
            marker = f"@@ readme stage {number}"
            for block in stage:
                terminal = terminals.get(block.terminal)
                steps = steps_of(block, substitute, continuing=terminal is not None)
                typed = [line for _, lines in steps for line in lines]
                if terminal is None:
                    if len(steps) != 1:
                        raise RecipeError(f"{block.where()}: a terminal's first block starts one host and types into it")
                    terminal = terminals[block.terminal] = Terminal(block, steps[0][0], scratch)
                elif len(steps) != 1:
                    raise RecipeError(f"{block.where()}: a terminal's later blocks only type into its host")
                terminal.type(typed, marker)
            for block in stage:
                terminals[block.terminal].await_marker(marker, block)
        for name, terminal in terminals.items():
            terminal.finish(next(b for b in reversed(group) if b.terminal == name))
    except RecipeError as e:
        for terminal in terminals.values():
            terminal.stop()
        text = str(e)
        for terminal in terminals.values():
            text += f"\n--- {terminal.name}'s terminal:\n{terminal.output()}"
        raise RecipeError(text)
    return {name: t.output() for name, t in terminals.items()}


def run_file(relative, blocks, args, build_name):
    scratch = Scratch(args.source, args.build, build_name)
    try:
        report = run_recipes_of(blocks, args, build_name, scratch)
    except RecipeError as e:
        raise RecipeError(f"{e}\n(what the recipes made is kept in {scratch.dir})")
    subprocess.run(["rm", "-rf", scratch.dir])
    return report


def run_recipes_of(blocks, args, build_name, scratch):
    substitute = lambda line: line.replace("build/release", f"build/{build_name}")
    report = []
    runnable = [b for b in blocks if b.kind == "sh" and b.skip_reason is None]
    i = 0
    while i < len(runnable):
        block = runnable[i]
        started = time.monotonic()
        if block.terminal:
            group = []
            while i < len(runnable) and runnable[i].terminal:
                # A terminal that starts its host again is a restart: the hosts
                # so far end before the new ones start.
                if runnable[i].starts_host() and any(b.terminal == runnable[i].terminal for b in group):
                    break
                group.append(runnable[i])
                i += 1
            outputs = run_terminals(group, substitute, scratch)
            if args.verbose:
                for name, text in outputs.items():
                    report.append(f"--- {name}'s terminal:\n{text}")
            names = ", ".join(sorted({b.terminal for b in group}))
            report.append(f"ran   {block.where()} ({len(group)} blocks in terminals {names}, "
                          f"{time.monotonic() - started:.1f} s)")
            continue
        output = run_plain(block, steps_of(block, substitute), scratch)
        if block.again:
            output += run_plain(block, steps_of(block, substitute), scratch)
        report.append(f"ran   {block.where()} ({'twice, ' if block.again else ''}"
                      f"{time.monotonic() - started:.1f} s)")
        if args.verbose:
            report.append(output)
        i += 1
    for block in blocks:
        if block.kind == "sh" and block.skip_reason is not None:
            report.append(f"shown {block.where()} (not run: {block.skip_reason})")
    return report


# ---- a network of its own ----

def loopback_up():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH14s", fcntl.ioctl(s.fileno(), SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s.fileno(), SIOCSIFFLAGS, struct.pack("16sH14s", b"lo", flags | IFF_UP, b""))


def enter_private_network():
    if os.environ.get(INSIDE_MARK):
        loopback_up()
        return
    if subprocess.run(["unshare", "--net", "--map-root-user", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("note: no private network here; the recipes use this machine's loopback")
        return
    env = dict(os.environ, **{INSIDE_MARK: "1"})
    done = subprocess.run(["unshare", "--net", "--map-root-user", sys.executable] + sys.argv, env=env)
    sys.exit(done.returncode)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True, help="the source tree (where README.md is)")
    parser.add_argument("--build", required=True, help="a build tree laid out as build/release")
    parser.add_argument("--list", action="store_true", help="list the recipes without running them")
    parser.add_argument("--verbose", action="store_true", help="print what each recipe printed")
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)
    args.build = os.path.abspath(args.build)
    build_name = os.path.basename(args.build.rstrip("/"))

    problems, files = [], {}
    for relative in recipe_files(args.source):
        blocks, found = read_blocks(args.source, relative)
        problems += found
        files[relative] = blocks
    for name in plugin_folders(args.source):
        readme = f"plugins/{name}/README.md"
        if not any(b.kind == "sh" and b.skip_reason is None for b in files.get(readme, [])):
            problems.append(f"{readme}: every plug-in has a README with a recipe that runs")
    if problems:
        print("\n".join(problems))
        return 1
    if args.list:
        for relative, blocks in files.items():
            for b in blocks:
                if b.kind == "sh":
                    print(f"{b.where()}: {'not run: ' + b.skip_reason if b.skip_reason is not None else 'runs'}")
        return 0

    enter_private_network()
    failures, reports = [], {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = {pool.submit(run_file, relative, blocks, args, build_name): relative
                for relative, blocks in files.items()
                if any(b.kind == "sh" for b in blocks)}
        for job in concurrent.futures.as_completed(jobs):
            try:
                reports[jobs[job]] = job.result()
            except RecipeError as e:
                failures.append(str(e))
    for relative in files:
        for line in reports.get(relative, []):
            print(line)
    for failure in failures:
        print("\nFAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
