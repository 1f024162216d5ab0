#!/usr/bin/env bash
# Writes the Debian package of the native Linux trees with Debian's own tools:
#   DIST/tree-ornaments_<version>_<arch>.deb
# holding the four programs in /usr/games, a menu entry and the icons (16 to 256 pixels, from
# resources/icon/hicolor) of each, one AppStream metainfo file, a manual page per program in
# section 6, and the copyright file with the licence of packaging/LICENSE.txt. Depends comes
# from dpkg-shlibdeps.
#
# usage: packaging/linux/deb.sh BIN_DIR DIST_DIR
#   BIN_DIR holds the stripped programs (build/linux/bin), DIST_DIR receives the package.
# The version is project(VERSION) of the top CMakeLists.txt; the top entry of
# packaging/linux/changelog must name the same one.
set -euo pipefail
umask 022 # the modes of the package's files and folders come from here
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE="$ROOT/packaging/linux"
bin=$(cd "${1:?usage: deb.sh BIN_DIR DIST_DIR}" && pwd)
dist=$(mkdir -p "${2:?usage: deb.sh BIN_DIR DIST_DIR}" && cd "$2" && pwd)
cd "$ROOT"

for tool in dpkg-deb dpkg-shlibdeps dpkg-gencontrol dpkg-parsechangelog dpkg-architecture readelf strip gzip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done

package=tree-ornaments
version=$(cmake -P packaging/version.cmake)
logged=$(dpkg-parsechangelog -l "$HERE/changelog" -S Version)
if [ "$logged" != "$version" ]; then
  echo "packaging/linux/changelog begins with $logged, but the version is $version: add an entry" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
# Same inputs, same package: every time in it is the last commit's (or SOURCE_DATE_EPOCH's).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
released=$(date -u -d "@$(dpkg-parsechangelog -l "$HERE/changelog" -S Timestamp)" +%Y-%m-%d)

# program  class  summary (the menu entry's comment and the manual page's name line),
# then how the manual page describes the tree.
trees=(
  "fernlight|Fernlight|still tree with soft edges on the desktop|a still, decorated fir tree whose soft edges blend into whatever lies behind it"
  "glimmerlode|Glimmerlode|animated tree with twinkling lights on the desktop|a decorated fir tree with twinkling lights and a pulsing star"
  "quorrisk|Quorrisk|animated tree, snowman and presents on the desktop|a small animated scene: a decorated fir tree, a snowman and a heap of presents"
  "vudododoz|Vudododoz|animated tree with a light chase and snow on the desktop|a decorated fir tree with a light chase up its garland and falling snow"
)
programs=()
for row in "${trees[@]}"; do programs+=("${row%%|*}"); done

for p in "${programs[@]}"; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: build the Linux tree (scripts/build.sh --linux-only)" >&2; exit 1; }
  # The build strips the programs and keeps their debugging information beside them: a
  # program with its symbols still in it is not what the build made.
  if readelf -S "$bin/$p" | grep -q '\.symtab'; then
    echo "$bin/$p is not stripped" >&2; exit 1
  fi
done

# A staging folder of its own, so that two runs at once do not meet.
mkdir -p "$ROOT/build/package"
stage=$(mktemp -d "$ROOT/build/package/deb.XXXXXX")
trap 'rm -rf "$stage"' EXIT
pkg="$stage/$package"
mkdir -p "$pkg"
doc="$pkg/usr/share/doc/$package"

install -d "$pkg/DEBIAN" "$pkg/usr/games" "$pkg/usr/share/applications" "$pkg/usr/share/metainfo" \
  "$pkg/usr/share/man/man6" "$doc"
for row in "${trees[@]}"; do
  IFS='|' read -r program class summary description <<<"$row"
  # Without the compiler's notes, as Debian's own packaging tools leave programs.
  strip --remove-section=.comment --remove-section=.note -o "$pkg/usr/games/$program" "$bin/$program"
  chmod 0755 "$pkg/usr/games/$program"
  sed -e "s|@PROGRAM@|$program|g" -e "s|@NAME@|$class|g" -e "s|@SUMMARY@|${summary^}|g" \
    "$HERE/tree.desktop.in" >"$pkg/usr/share/applications/$program.desktop"

  hint=""
  if [ "$program" != fernlight ]; then
    hint="Resting the mouse on the tree shows how many days are left until 25 December."
  fi
  see_also=""
  for other in "${programs[@]}"; do
    [ "$other" = "$program" ] && continue
    see_also+="${see_also:+, }\\fB$other\\fP(6)"
  done
  sed -e "s|@PROGRAM@|$program|g" -e "s|@UPPER@|${program^^}|g" -e "s|@SUMMARY@|$summary|g" \
      -e "s|@DESCRIPTION@|$description|g" -e "s|@VERSION@|$version|g" \
      -e "s|@DATE@|$released|g" -e "s|@SEE_ALSO@|${see_also//\\/\\\\}|g" \
      -e "s|@HINT@|$hint|g" -e '/^$/d' "$HERE/tree.6.in" | gzip -9n >"$pkg/usr/share/man/man6/$program.6.gz"

  for icon in resources/icon/hicolor/*/apps/"$program.png"; do
    install -D -m 0644 "$icon" "$pkg/usr/share/icons/${icon#resources/icon/}"
  done
done
sed -e "s|@VERSION@|$version|g" -e "s|@DATE@|$released|g" \
  "$HERE/tree-ornaments.metainfo.xml.in" >"$pkg/usr/share/metainfo/example.orvella.TreeOrnaments.metainfo.xml"

# The copyright file: its header, then the licence text of LICENSE.txt as a stand-alone paragraph.
if [ "$(head -n 1 packaging/LICENSE.txt)" != "MIT License" ]; then
  echo "packaging/LICENSE.txt is no longer the MIT licence: update packaging/linux/copyright" >&2; exit 1
fi
{
  cat "$HERE/copyright"
  echo
  echo "License: Expat"
  sed -n '/^Permission is hereby granted/,$p' packaging/LICENSE.txt | sed -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"
gzip -9n <"$HERE/changelog" >"$doc/changelog.gz"

# Control data: dpkg-shlibdeps and dpkg-gencontrol work in a folder holding debian/control.
src="$stage/source"
mkdir -p "$src/debian"
cp "$HERE/control" "$src/debian/control"
cp "$HERE/changelog" "$src/debian/changelog"
(
  cd "$src"
  dpkg-shlibdeps -Tdebian/substvars "${programs[@]/#/$pkg/usr/games/}"
  dpkg-gencontrol -p"$package" -v"$version" -Tdebian/substvars -P"$pkg"
)
(cd "$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

mkdir -p "$dist"
out="$dist/${package}_${version}_${arch}.deb"
rm -f "$out"
find "$pkg" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$out" >/dev/null
echo "  $out ($(stat -c %s "$out") bytes)"
