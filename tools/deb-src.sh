# The deb-src entry that `apt-get source` needs, for the archive the
# binary packages come from. Sourced by tools/setup.sh (and its test,
# which runs it against fixture folders); bash only.
#
#   deb_src_entry ETC_APT [PREFIX...]
#
# reads ETC_APT/sources.list and ETC_APT/sources.list.d/*.list (classic
# one-line entries) and ETC_APT/sources.list.d/*.sources (deb822 stanzas),
# finds the first enabled binary entry of a release suite (not
# "-security"), and, unless a deb-src entry for that archive is already
# there, writes one in the same layout: qarno-deb-src.sources (Types:
# deb-src, the same URIs, Suites and Signed-By, Components: main) or
# qarno-deb-src.list ("deb-src [options] URI suite main" per suite of that
# archive). PREFIX runs the write (e.g. a function that uses sudo). Prints
# the file it wrote, nothing when an entry was already there; fails, with a
# message on stderr, when no binary entry is found. Idempotent: the file
# it writes is itself an entry that a second run finds.

# Prints "layout<TAB>uri" of the archive: deb822 or classic.
_deb_src_archive() {
  local etc=$1 f
  for f in "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v file="$f" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "" && release) {
          split(uris, u, " "); printf "deb822\t%s\t%s\n", u[1], file; found = 1; exit
        }
        types = ""; uris = ""; enabled = ""; release = 0
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { $1 = ""; types = $0 " " }
      tolower($1) == "uris:" { $1 = ""; sub(/^ +/, ""); uris = $0 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i !~ /-security$/) release = 1 }
      END { if (!found) flush() }' "$f"
  done | head -1 | grep . && return 0
  for f in "$etc"/sources.list "$etc"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v file="$f" '
      /^[ \t]*deb[ \t]/ {
        line = $0; sub(/^[ \t]*deb[ \t]+/, "", line)
        if (line ~ /^\[/) sub(/^\[[^]]*\][ \t]*/, "", line)
        split(line, w, /[ \t]+/)
        if (w[2] !~ /-security$/) { printf "classic\t%s\t%s\n", w[1], file; exit }
      }' "$f"
  done | head -1 | grep .
}

# True when a deb-src entry for `uri` is there in either layout.
_deb_src_present() {
  local etc=$1 uri=$2 f
  for f in "$etc"/sources.list "$etc"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v uri="$uri" '
      /^[ \t]*deb-src[ \t]/ {
        line = $0; sub(/^[ \t]*deb-src[ \t]+/, "", line)
        if (line ~ /^\[/) sub(/^\[[^]]*\][ \t]*/, "", line)
        split(line, w, /[ \t]+/); if (w[1] == uri) found = 1
      }
      END { exit found ? 0 : 1 }' "$f" && return 0
  done
  for f in "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v uri="$uri" '
      function flush() {
        if (types ~ /(^| )deb-src( |$)/ && enabled != "no" && (" " uris " ") ~ (" " uri " ")) found = 1
        types = ""; uris = ""; enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { $1 = ""; types = $0 " " }
      tolower($1) == "uris:" { $1 = ""; sub(/^ +/, ""); uris = $0 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      END { flush(); exit found ? 0 : 1 }' "$f" && return 0
  done
  return 1
}

deb_src_entry() {
  local etc=$1; shift
  local found layout uri file target
  if ! found=$(_deb_src_archive "$etc"); then
    echo "no binary package entry in $etc/sources.list or $etc/sources.list.d" >&2
    return 1
  fi
  IFS=$'\t' read -r layout uri file <<<"$found"
  if _deb_src_present "$etc" "$uri"; then return 0; fi
  if [ "$layout" = deb822 ]; then
    target="$etc/sources.list.d/qarno-deb-src.sources"
    # The first binary stanza of that archive: its Suites and Signed-By
    # (a path, or a key block on continuation lines).
    awk -v uri="$uri" '
      function flush() {
        if (!done && types ~ /(^| )deb( |$)/ && enabled != "no" && (" " uris " ") ~ (" " uri " ")) {
          print "Types: deb-src"; print "URIs: " uri; print "Suites: " suites; print "Components: main"
          if (signed != "") printf "%s", signed
          done = 1
        }
        types = ""; uris = ""; enabled = ""; suites = ""; signed = ""; insigned = 0
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (insigned) signed = signed $0 "\n"; next }
      { insigned = 0 }
      tolower($1) == "types:" { $1 = ""; types = $0 " " }
      tolower($1) == "uris:" { $1 = ""; sub(/^ +/, ""); uris = $0 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      tolower($1) == "suites:" { $1 = ""; sub(/^ +/, ""); suites = $0 }
      tolower($1) == "signed-by:" { sub(/^[^:]*:[ \t]*/, ""); signed = "Signed-By: " $0 "\n"; insigned = 1 }
      END { flush() }' "$file" | "$@" tee "$target" >/dev/null
  else
    target="$etc/sources.list.d/qarno-deb-src.list"
    # One deb-src line per binary line of that archive, options kept.
    for f in "$etc"/sources.list "$etc"/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk -v uri="$uri" '
        /^[ \t]*deb[ \t]/ {
          line = $0; sub(/^[ \t]*deb[ \t]+/, "", line); options = ""
          if (line ~ /^\[/) { match(line, /^\[[^]]*\]/); options = substr(line, 1, RLENGTH) " "
                              line = substr(line, RLENGTH + 1); sub(/^[ \t]+/, "", line) }
          split(line, w, /[ \t]+/)
          if (w[1] == uri && !seen[w[2]]++) print "deb-src " options uri " " w[2] " main"
        }' "$f"
    done | "$@" tee "$target" >/dev/null
  fi
  echo "$target"
}
