#!/usr/bin/env bash
# Takes the Debian sources of the libraries the pack tool links (zlib,
# libpng, libgd) and FreeType (for the names on the title) into DIR,
# unpacked with Debian's patches, for the maker page to compile in: the
# page then writes the same pictures and the same one-file disk as the
# native tool. Needs the source index that scripts/install-deps.sh --web
# sets up. Does nothing when DIR has them.
#   scripts/web-sources.sh DIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
for package in zlib1g libpng16-16 libgd3 libfreetype6; do
  # The source package of the installed library (e.g. libgd2), its version
  # the one the source index offers.
  source=$(dpkg-query -W -f='${source:Package}' "$package")
  if [ -f "$source.stamp" ]; then continue; fi
  rm -rf "$source.partial" && mkdir "$source.partial"
  (cd "$source.partial" && apt-get source -qq "$source" >/dev/null 2>&1) || {
    echo "web-sources: cannot take the source of $source from Debian's archive" >&2
    echo "(is deb-src set up? scripts/install-deps.sh --web does it)" >&2
    exit 1
  }
  dir=$(find "$source.partial" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  rm -rf "$source" && mv "$dir" "$source" && rm -rf "$source.partial"
  # What was taken, for the record.
  (cd "$source" && dpkg-parsechangelog -S Version) >"$source.stamp"
done
