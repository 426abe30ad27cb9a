#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks what lands where,
# and runs the desktop entry and the AppStream metainfo through their validators.
# Usage: check_install_tree.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 id=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --prefix "$dest/usr" >/dev/null

expected=$(sort <<EOF_LIST
usr/bin/partiva
usr/bin/partiva-cli
usr/share/applications/$id.desktop
usr/share/bash-completion/completions/partiva-cli
usr/share/doc/partiva-cli/changelog.gz
usr/share/doc/partiva-cli/copyright
usr/share/doc/partiva/changelog.gz
usr/share/doc/partiva/copyright
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/partiva-cli.1.gz
usr/share/man/man1/partiva.1.gz
usr/share/metainfo/$id.metainfo.xml
usr/share/mime/packages/partiva.xml
usr/share/partiva/readme.de.txt
usr/share/partiva/readme.txt
EOF_LIST
)
actual=$(cd "$dest" && find . -type f -printf '%P\n' | sort)
diff <(echo "$expected") <(echo "$actual") || { echo "installed files differ (< expected, > installed)" >&2; exit 1; }

desktop-file-validate "$dest/usr/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$dest/usr/share/metainfo/$id.metainfo.xml"

# The menu entry starts a program that is installed.
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$dest/usr/share/applications/$id.desktop")
[ -x "$dest/usr/bin/$exec_program" ] || { echo "Exec=$exec_program is not installed in bin" >&2; exit 1; }

# File managers offer Partiva for any file, and for a set's manifest, SFV and
# PAR2 files first; docks tie its window to the entry.
desktop_types=$(sed -n 's/^MimeType=//p' "$dest/usr/share/applications/$id.desktop" | tr ';' '\n')
for type in application/octet-stream text/x-partiva-manifest text/x-sfv application/x-par2; do
  grep -qxF "$type" <<<"$desktop_types" || { echo "the desktop entry does not offer Partiva for $type" >&2; exit 1; }
done
grep -qx 'StartupWMClass=Partiva' "$dest/usr/share/applications/$id.desktop" \
  || { echo "the desktop entry names no window class" >&2; exit 1; }

# The package registers the manifest's and the SFV file's types, and a
# database built from them knows a manifest by its first line and its name,
# and an SFV file by its name.
mime_xml=$dest/usr/share/mime/packages/partiva.xml
for type in text/x-partiva-manifest text/x-sfv; do
  grep -qF "type=\"$type\"" "$mime_xml" || { echo "partiva.xml does not register $type" >&2; exit 1; }
done
if command -v update-mime-database >/dev/null; then
  mkdir -p "$dest/mime/packages"
  cp "$mime_xml" "$dest/mime/packages/"
  update-mime-database "$dest/mime"
  grep -qF 'text/x-partiva-manifest' "$dest/mime/magic" \
    || { echo "the built database does not know a manifest by its first line" >&2; exit 1; }
  grep -q '^text/x-partiva-manifest:\*\.info$' <(cut -d: -f2- "$dest/mime/globs2") \
    || { echo "the built database has no *.info glob for the manifest" >&2; exit 1; }
  grep -q '^text/x-sfv:\*\.sfv$' <(cut -d: -f2- "$dest/mime/globs2") \
    || { echo "the built database has no *.sfv glob" >&2; exit 1; }
fi

# The man pages are well-formed roff.
if command -v groff >/dev/null; then
  for page in "$dest"/usr/share/man/man1/*.gz; do
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
  done
fi
echo "install tree OK"
