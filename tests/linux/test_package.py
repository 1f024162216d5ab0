"""The Debian package of the native trees as a user meets it: ./package writes it with Debian's
tools, lintian finds nothing to warn about, apt installs it with its dependencies, each tree
starts from its menu entry and registers itself for log-on, and a purge takes every file of the
package away while the user's settings and log-on entries stay.

Installing needs root and dpkg and apt; without them the tests skip. The machine is left as it
was found, also when a step fails: the package (and anything apt brought in for it) is purged
and the trees are ended."""
import functools
import gzip
import os
import re
import shutil
import stat
import subprocess
import tarfile
import tempfile
import unittest

import harness
from harness import PROFILES

PACKAGE = "tree-ornaments"
METAINFO = "usr/share/metainfo/example.orvella.TreeOrnaments.metainfo.xml"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
WORK = os.path.join(harness.ROOT, "build", "linux-e2e", "package")
APT_ENV = {**os.environ, "DEBIAN_FRONTEND": "noninteractive", "LC_ALL": "C.UTF-8"}
# apt waits this long for a dpkg lock held by another process (an install running beside us).
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]


def project_version():
    return subprocess.run(["cmake", "-P", os.path.join(harness.ROOT, "packaging", "version.cmake")], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout.strip()


def missing_tools(*tools):
    return [t for t in tools if not shutil.which(t)]


def skip_unless_can_build():
    missing = missing_tools("dpkg-deb", "dpkg-shlibdeps", "dpkg-gencontrol", "dpkg-parsechangelog")
    if missing:
        raise unittest.SkipTest("missing " + ", ".join(missing) + " (Debian's dpkg-dev; scripts/deps.sh installs it)")
    if harness.missing_programs():
        raise unittest.SkipTest("not built: " + ", ".join(harness.missing_programs()))


def build_package(dist, epoch=None):
    """./package --deb-only from the programs under test; returns the path of the package."""
    env = {**os.environ, "SOURCE_DATE_EPOCH": str(epoch)} if epoch else None
    done = subprocess.run([os.path.join(harness.ROOT, "package"), "--deb-only", "--no-build", "--linux-bin",
                           harness.bin_dir(), "--dist", dist], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=300, env=env)
    if done.returncode != 0:
        raise AssertionError(f"./package --deb-only failed:\n{done.stdout[-3000:]}")
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()
    path = os.path.join(dist, f"{PACKAGE}_{project_version()}_{arch}.deb")
    if not os.path.isfile(path):
        raise AssertionError(f"./package wrote no {path}:\n{done.stdout[-3000:]}")
    return path


@functools.lru_cache(maxsize=None)
def built_package():
    """The package, built once per run."""
    dist = os.path.join(WORK, "dist")
    shutil.rmtree(dist, ignore_errors=True)
    return build_package(dist)


@functools.lru_cache(maxsize=None)
def unpacked():
    """The package's files, unpacked once per run into a folder of their own."""
    folder = os.path.join(WORK, "unpacked")
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-x", built_package(), folder], check=True, timeout=120)
    return folder


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def members(deb):
    """{path without './': (mode, owner, group)} of the data archive, read with dpkg-deb."""
    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, stdout=subprocess.PIPE).stdout
    with tempfile.TemporaryFile() as f:
        f.write(listing)
        f.seek(0)
        with tarfile.open(fileobj=f) as tar:
            return {m.name.removeprefix("./"): (m.mode, m.uname, m.gname, m.type) for m in tar.getmembers()
                    if m.name not in (".", "./")}


def expected_files():
    files = {f"usr/share/doc/{PACKAGE}/copyright", f"usr/share/doc/{PACKAGE}/changelog.gz", METAINFO}
    for p in PROFILES.values():
        files |= {f"usr/games/{p.program}", f"usr/share/applications/{p.program}.desktop",
                  f"usr/share/man/man6/{p.program}.6.gz"}
        files |= {f"usr/share/icons/hicolor/{n}x{n}/apps/{p.program}.png" for n in ICON_SIZES}
    return files


class DebianPackage(unittest.TestCase):
    """What ./package writes, looked at without installing it."""

    @classmethod
    def setUpClass(cls):
        skip_unless_can_build()
        cls.deb = built_package()
        cls.root = unpacked()

    def read(self, path):
        with open(os.path.join(self.root, path), "rb") as f:
            return f.read()

    def test_holds_the_programs_menu_entries_icons_metainfo_manual_pages_and_copyright_and_nothing_else(self):
        listed = members(self.deb)
        files = {path for path, (_, _, _, kind) in listed.items() if kind == tarfile.REGTYPE}
        self.assertEqual(files, expected_files())
        self.assertEqual([p for p, (_, _, _, kind) in listed.items() if kind not in (tarfile.REGTYPE, tarfile.DIRTYPE)],
                         [], "only files and folders")
        for path, (mode, owner, group, kind) in listed.items():
            with self.subTest(path):
                self.assertEqual((owner, group), ("root", "root"))
                want = 0o755 if kind == tarfile.DIRTYPE or path.startswith("usr/games/") else 0o644
                self.assertEqual(stat.S_IMODE(mode), want, oct(mode))

    def test_control_fields_name_the_version_the_games_section_and_the_system_libraries(self):
        self.assertEqual(field(self.deb, "Package"), PACKAGE)
        self.assertEqual(field(self.deb, "Version"), project_version())
        arch = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True).stdout.strip()
        self.assertEqual(field(self.deb, "Architecture"), arch)
        self.assertEqual(field(self.deb, "Section"), "games")
        depends = {d.split()[0] for d in field(self.deb, "Depends").split(", ")}
        # From dpkg-shlibdeps: GTK, and zlib as the system's shared library, not a copy inside.
        for library in ("libc6", "libgtk-3-0", "libglib2.0-0", "libx11-6", "zlib1g"):
            self.assertIn(library, depends)

    def test_programs_are_stripped_and_take_zlib_from_the_system(self):
        for name, p in PROFILES.items():
            with self.subTest(name):
                path = os.path.join(self.root, "usr", "games", p.program)
                sections = subprocess.run(["readelf", "-S", "-W", path], check=True, stdout=subprocess.PIPE,
                                          text=True).stdout
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".debug_info", sections)
                needed = re.findall(r"\(NEEDED\).*\[(.*)\]", subprocess.run(
                    ["readelf", "-d", path], check=True, stdout=subprocess.PIPE, text=True).stdout)
                self.assertIn("libgtk-3.so.0", needed)
                # The PNG decoder inflates with the system's zlib (the GIF trees need none); no
                # copy of zlib is linked in, whose banner string would show it.
                if not p.animated:
                    self.assertIn("libz.so.1", needed)
                with open(path, "rb") as f:
                    self.assertIsNone(re.search(rb"(?:in|de)flate \d+\.\d+(?:\.\d+)* Copyright", f.read()))

    def test_menu_entries_start_the_installed_programs_as_games(self):
        for name, p in PROFILES.items():
            with self.subTest(name):
                text = self.read(f"usr/share/applications/{p.program}.desktop").decode("utf-8")
                entry = harness.parse_key_file(text)["Desktop Entry"]
                self.assertEqual(entry["Type"], "Application")
                self.assertEqual(entry["Name"], name)
                self.assertEqual(harness.split_exec(entry["Exec"]), [f"/usr/games/{p.program}"])
                self.assertEqual(entry["Icon"], p.program)
                self.assertEqual(entry["StartupWMClass"], name)
                self.assertEqual([c for c in entry["Categories"].split(";") if c], ["Game", "Amusement"])
                if shutil.which("desktop-file-validate"):
                    done = subprocess.run(["desktop-file-validate",
                                           os.path.join(self.root, f"usr/share/applications/{p.program}.desktop")],
                                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                    self.assertEqual((done.returncode, done.stdout), (0, ""))

    def test_icons_are_the_committed_pictures_at_the_size_of_their_folder(self):
        for p in PROFILES.values():
            for n in ICON_SIZES:
                with self.subTest(p.name, size=n):
                    data = self.read(f"usr/share/icons/hicolor/{n}x{n}/apps/{p.program}.png")
                    with open(os.path.join(harness.ROOT, "resources", "icon", "hicolor", f"{n}x{n}", "apps",
                                           f"{p.program}.png"), "rb") as f:
                        self.assertEqual(data, f.read())
                    self.assertEqual(data[12:16], b"IHDR")
                    size = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
                    self.assertEqual(size, (n, n))
                    self.assertEqual(data[24:26], bytes([8, 6]), "8-bit RGBA")

    def test_metainfo_launches_the_four_entries_and_names_this_release(self):
        text = self.read(METAINFO).decode("utf-8")
        self.assertEqual(re.findall(r'<launchable type="desktop-id">([^<]*)</launchable>', text),
                         [f"{p.program}.desktop" for p in PROFILES.values()])
        self.assertEqual(re.findall(r'<release version="([^"]*)"', text), [project_version()])
        if shutil.which("appstreamcli"):
            done = subprocess.run(["appstreamcli", "validate", "--no-net", os.path.join(self.root, METAINFO)],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(done.returncode, 0, done.stdout)
            self.assertNotRegex(done.stdout, r"(?m)^[EW]: ")

    def test_manual_pages_are_in_section_6_and_tell_the_menu_the_files_and_the_exit_status(self):
        for p in PROFILES.values():
            with self.subTest(p.name):
                page = gzip.decompress(self.read(f"usr/share/man/man6/{p.program}.6.gz")).decode("utf-8")
                self.assertRegex(page, rf"(?m)^\.TH {p.program.upper()} 6 ")
                for line in (".B add", ".SH MENU", ".B StartUp", '.SH "EXIT STATUS"', ".SH FILES",
                             f".I $XDG_CONFIG_HOME/{p.program}/settings.ini",
                             f".I $XDG_CONFIG_HOME/autostart/{p.program}.desktop"):
                    self.assertIn(line, page.splitlines())
                self.assertNotIn("@", page, "a placeholder left unfilled")
                if shutil.which("man"):
                    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                           os.path.join(self.root, f"usr/share/man/man6/{p.program}.6.gz")],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                          env={**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
                    self.assertEqual(done.stderr, "")

    def test_copyright_is_machine_readable_and_carries_the_licence(self):
        text = self.read(f"usr/share/doc/{PACKAGE}/copyright").decode("utf-8")
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        paragraphs = text.split("\n\n")
        self.assertRegex(paragraphs[1], r"(?m)^Files: \*$")
        self.assertRegex(paragraphs[1], r"(?m)^License: Expat$")
        with open(os.path.join(harness.ROOT, "packaging", "LICENSE.txt"), encoding="utf-8") as f:
            licence = f.read()
        body = licence[licence.index("Permission is hereby granted"):].rstrip("\n")
        want = "License: Expat\n" + "\n".join(" " + (line or ".") for line in body.split("\n"))
        self.assertEqual(paragraphs[-1].rstrip("\n"), want)

    def test_lintian_reports_no_error_and_no_warning(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is missing (scripts/deps.sh installs it)")
        done = subprocess.run(["lintian", "--pedantic", self.deb], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=600)
        self.assertEqual(re.findall(r"(?m)^[EW]: .*$", done.stdout), [], done.stdout)


# Installing ----------------------------------------------------------------------------------

def dpkg_l():
    """`dpkg -l` as a user reads it, wide enough that nothing is cut."""
    return subprocess.run(["dpkg", "-l"], check=True, stdout=subprocess.PIPE, text=True,
                          env={**os.environ, "COLUMNS": "300"}).stdout


def installed_packages():
    out = subprocess.run(["dpkg-query", "-W", "-f", "${binary:Package} ${db:Status-Status}\n"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return {line.split()[0].split(":")[0] for line in out.splitlines() if line.endswith(" installed")}


def is_installed(package):
    return package in installed_packages()


def apt(*args):
    done = subprocess.run([*APT, *args], env=APT_ENV, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=900)
    if done.returncode != 0:
        raise AssertionError(f"apt-get {' '.join(args)} failed:\n{done.stdout[-3000:]}")
    return done.stdout


def ended(pid):
    """True once the process is gone (or a zombie nobody has reaped yet)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


class InstalledUse(harness.TreeTestCase):
    """apt-get install, the trees started from their menu entries, apt-get purge."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing a package needs root")
        missing = missing_tools("dpkg", "dpkg-query", "apt-get", "gtk-launch")
        if missing:
            raise unittest.SkipTest("missing " + ", ".join(missing))
        skip_unless_can_build()
        if is_installed(PACKAGE):
            raise unittest.SkipTest(f"{PACKAGE} is installed on this machine already; the test would remove it")
        super().setUpClass()
        cls.deb = built_package()

    def start_from_menu(self, name):
        """gtk-launch <program> on the test desktop, as a menu starts it; returns its client window."""
        program = PROFILES[name].program
        with open(f"/usr/share/applications/{program}.desktop", encoding="utf-8") as f:
            entry = harness.parse_key_file(f.read())["Desktop Entry"]
        before = {c["id"] for c in self.desk.tree_windows(name)}
        # Into a file, not a pipe: the tree inherits gtk-launch's output and keeps it open.
        log = os.path.join(self.desk.home, f"gtk-launch-{program}.log")
        with open(log, "w") as out:
            status = subprocess.run(["gtk-launch", program], env=self.desk.env, stdout=out, stderr=out,
                                    stdin=subprocess.DEVNULL, timeout=60).returncode
        with open(log, encoding="utf-8", errors="replace") as f:
            self.assertEqual(status, 0, f.read())
        window = harness.wait_until(lambda: [c for c in self.desk.tree_windows(name) if c["id"] not in before], 20,
                                    what=f"{name} started from its menu entry")[0]
        # The installed program, matched to its entry by the window's class.
        self.assertEqual(os.readlink(f"/proc/{window['pid']}/exe"), f"/usr/games/{program}")
        self.assertEqual(window["class"], entry["StartupWMClass"])
        return window

    def test_install_start_from_the_menu_and_purge_leave_the_machine_as_it_was(self):
        listing_before = dpkg_l()
        packages_before = installed_packages()
        folders = [f"/{path}" for path, (_, _, _, kind) in members(self.deb).items() if kind == tarfile.DIRTYPE]
        folders_before = {f for f in folders if os.path.isdir(f)}
        brought = set()  # what the install added to the machine, purged again at the end
        try:
            apt("install", os.path.abspath(self.deb))
            brought = installed_packages() - packages_before
            self.assertIn(PACKAGE, brought)
            files = subprocess.run(["dpkg", "-L", PACKAGE], check=True, stdout=subprocess.PIPE,
                                   text=True).stdout.splitlines()
            self.assertEqual({f.lstrip("/") for f in files if os.path.isfile(f)}, expected_files())

            windows = {}
            for name, p in PROFILES.items():
                self.desk.reset(name)
                windows[name] = self.start_from_menu(name)
                # A first run registers the tree for log-on with the installed program.
                entry = harness.wait_until(lambda: self.desk.autostart(name), 10, what=f"{name}'s autostart entry")
                self.assertEqual(harness.split_exec(entry["Exec"]), [f"/usr/games/{p.program}"], name)
                self.assertEqual(entry.get("Icon"), p.program, name)
            for name, window in windows.items():
                self.desk.probe("close", window["id"])
            for name, window in windows.items():
                harness.wait_until(lambda: ended(window["pid"]), 20, what=f"{name} to close")

            # What the user has now: the settings each tree saved at its close and its log-on entry.
            kept = {}
            for name in PROFILES:
                for path in (self.desk.settings_path(name), self.desk.autostart_path(name)):
                    with open(path, "rb") as f:
                        kept[path] = f.read()
                self.assertIn("Left", self.desk.settings(name))

            apt("purge", PACKAGE)
            self.assertFalse(is_installed(PACKAGE))
            left = [f for f in files if os.path.lexists(f) and not os.path.isdir(f)]
            self.assertEqual(left, [], "files of the package after the purge")
            # The folders the install made are gone too; those that were there before stay.
            self.assertEqual([f for f in folders if os.path.isdir(f) and f not in folders_before], [],
                             "folders the install made, after the purge")
            for path, data in kept.items():
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), data, f"{path} changed by the purge")
        finally:
            self.desk.kill_trees()
            if is_installed(PACKAGE):
                apt("purge", PACKAGE)
            others = sorted(brought - {PACKAGE})
            if others:
                apt("purge", *others)
        self.assertEqual(dpkg_l(), listing_before)
