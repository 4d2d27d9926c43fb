#!/usr/bin/env bash
# The set-up's deb-src step against fixture apt folders (never /etc/apt):
# both layouts, options and signed-by kept, an entry already there, a
# second run that changes nothing, and a folder without any entry.
set -euo pipefail
. "$(dirname "$0")/../../tools/deb-src.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# fixture NAME: a fresh apt folder; the caller fills it.
fixture() { rm -rf "$work/$1"; mkdir -p "$work/$1/sources.list.d"; echo "$work/$1"; }

# expect NAME FILE CONTENT: the run wrote FILE with CONTENT, and a second
# run writes nothing and leaves every file as it was.
expect() {
  local etc=$1 file=$2 want=$3 out before after
  out=$(deb_src_entry "$etc") || { fail "$etc: set-up failed"; return; }
  [ "$out" = "$etc/$file" ] || fail "$etc: wrote '$out', not $file"
  [ "$(cat "$etc/$file" 2>/dev/null)" = "$want" ] || fail "$etc: $file is
$(cat "$etc/$file" 2>/dev/null)
wanted
$want"
  before=$(cd "$etc" && find . -type f | sort | xargs sha1sum)
  out=$(deb_src_entry "$etc") || fail "$etc: second run failed"
  [ -z "$out" ] || fail "$etc: second run wrote $out"
  after=$(cd "$etc" && find . -type f | sort | xargs sha1sum)
  [ "$before" = "$after" ] || fail "$etc: second run changed files"
}

# 1. deb822 (Debian 12's default), with a security stanza first.
etc=$(fixture deb822)
cat >"$etc/sources.list.d/debian.sources" <<'SRC'
# security first
Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# a comment inside
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
expect "$etc" sources.list.d/qarno-deb-src.sources "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

# 2. classic one-line sources.list, a security line and a disabled source line.
etc=$(fixture classic)
cat >"$etc/sources.list" <<'SRC'
deb http://security.debian.org/debian-security bookworm-security main
# deb-src http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm main contrib
deb http://deb.debian.org/debian bookworm-updates main
SRC
expect "$etc" sources.list.d/qarno-deb-src.list "deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main"

# 3. classic with options, in a .list file of the folder.
etc=$(fixture options)
echo "deb [arch=amd64 signed-by=/etc/apt/keyrings/mirror.gpg] http://mirror.example/debian bookworm main" \
  >"$etc/sources.list.d/mirror.list"
expect "$etc" sources.list.d/qarno-deb-src.list \
  "deb-src [arch=amd64 signed-by=/etc/apt/keyrings/mirror.gpg] http://mirror.example/debian bookworm main"

# 4. deb822 with the key embedded in the stanza.
etc=$(fixture embedded)
cat >"$etc/sources.list.d/debian.sources" <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----
SRC
expect "$etc" sources.list.d/qarno-deb-src.sources "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: 
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----"

# 5. An entry already there, in either layout: nothing is written.
etc=$(fixture present-classic)
printf 'deb http://deb.debian.org/debian bookworm main\ndeb-src http://deb.debian.org/debian bookworm main\n' \
  >"$etc/sources.list"
out=$(deb_src_entry "$etc") || fail "present-classic: failed"
[ -z "$out" ] && [ ! -e "$etc/sources.list.d/qarno-deb-src.list" ] || fail "present-classic: wrote $out"
etc=$(fixture present-deb822)
printf 'Types: deb deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n' \
  >"$etc/sources.list.d/debian.sources"
out=$(deb_src_entry "$etc") || fail "present-deb822: failed"
[ -z "$out" ] && [ ! -e "$etc/sources.list.d/qarno-deb-src.sources" ] || fail "present-deb822: wrote $out"

# 6. A disabled stanza does not count, and no entry at all is an error.
etc=$(fixture none)
printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n' \
  >"$etc/sources.list.d/debian.sources"
if deb_src_entry "$etc" 2>"$work/none.err"; then fail "none: succeeded"; fi
grep -q "no binary package entry" "$work/none.err" || fail "none: no message"

[ "$failures" = 0 ] && echo "deb-src set-up: all cases pass"
exit "$failures"
