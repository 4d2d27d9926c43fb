#!/usr/bin/env bash
# Installs and builds everything the project needs, idempotently.
#
#   tools/setup.sh            packages + dependency builds (cached)
#   tools/setup.sh --bench    also the stock and control LuaJIT builds that
#                             only the benchmarks link
#
# Packages come from Debian's archive; LuaJIT and curl are cross-built from
# Debian's source packages into a cache keyed by their version (and, for
# LuaJIT, by the hash of the project's own patches), so a second run costs
# a few seconds. The cache folder is $QARNO_DEPS_CACHE, by default
# ~/.cache/qarno-deps; it prints the dependency prefix on its last line.
#
# patches/luajit/*.patch are applied in name order to a copy of Debian's
# LuaJIT source before the build; one that does not apply stops the set-up.
# QARNO_LUAJIT_CHECKS=1 builds LuaJIT with its assertions and API checks,
# e.g. QARNO_LUAJIT_CHECKS=1 BUILD_DIR=build-checks ./qarno.sh test
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QARNO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qarno-deps}
mkdir -p "$cache"
# One set-up at a time per cache (parallel builds share it).
exec 8>"$cache/.lock"
flock 8
log() { echo "[setup] $*" >&2; }

packages=(wine wine32:i386 xvfb xauth g++-mingw-w64-i686 gcc-multilib
          libz-mingw-w64-dev lzma-dev googletest cmake ninja-build make
          python3 dpkg-dev x11-apps imagemagick xcompmgr x11-utils
          rapidjson-dev osslsigncode)
# The signed stand-in loader of the launcher tests (openssl makes its
# throwaway certificates); the loader benchmark's peer (curl); the real web
# server of the downloader tests and benchmarks (nginx, run from a config
# of their own on 127.0.0.1, never as the system's service).
packages+=(openssl curl nginx)
# A font with the Chinese glyphs of the product's texts: a bare machine has
# none, and Wine then draws no Chinese character at all. The Wine prefixes
# map the skin's faces to it (tools/wine-run.sh).
packages+=(fonts-wqy-microhei)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# ---- packages ---------------------------------------------------------------
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  as_root apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

# ---- source packages ---------------------------------------------------------
# apt-get source needs a deb-src entry for the archive the binaries come from.
# apt keeps its sources in either layout (deb822 .sources files or classic
# one-line lists); tools/deb-src.sh handles both and an entry already there.
. "$here/tools/deb-src.sh"
ensure_deb_src() {
  if apt-get source --print-uris luajit >/dev/null 2>&1; then return; fi
  local written
  written=$(deb_src_entry /etc/apt as_root) || exit 1
  [ -n "$written" ] && log "added deb-src entry $written"
  as_root apt-get update -q >&2
}

# Unpacks Debian's source of $1 into $cache/src and prints its folder.
fetch_source() {
  local pkg=$1 ver dir
  ver=$(apt-cache showsrc "$pkg" | awk '/^Version:/{print $2}' | sort -V | tail -1)
  dir="$cache/src/$pkg-$ver"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    ( cd "$dir" && apt-get source -q "$pkg=$ver" >&2 2>/dev/null || apt-get source -q "$pkg=$ver" >&2 )
    touch "$dir/.unpacked"
  fi
  echo "$dir/$(cd "$dir" && ls -d "$pkg"-*/ | head -1)"
}

ensure_deb_src

# ---- LuaJIT ------------------------------------------------------------------
# build_luajit [stock|padded]: the project's runtime (Debian's source with
# patches/luajit/*.patch), or with "stock" the same source unpatched, built
# with the same flags; the benchmarks measure one against the other. With
# "padded" the stock source gets only bench/LuaRuntime/stock-table-block-size.patch
# (tables in blocks as large as the project's), the benchmark's control for
# what the larger blocks alone cost.
build_luajit() {
  local flavour=${1:-patched} src patches_hash key out
  local padding="$here/bench/LuaRuntime/stock-table-block-size.patch"
  src=$(fetch_source luajit)
  if [ "$flavour" = stock ]; then
    key="luajit-$(basename "$(dirname "$src")")-stock"
  elif [ "$flavour" = padded ]; then
    key="luajit-$(basename "$(dirname "$src")")-padded-$(sha1sum <"$padding" | cut -c1-12)"
  else
    patches_hash=$(cat "$here"/patches/luajit/*.patch 2>/dev/null | sha1sum | cut -c1-12)
    key="luajit-$(basename "$(dirname "$src")")-$patches_hash"
  fi
  # QARNO_LUAJIT_CHECKS=1 builds the runtime with its assertions and API
  # checks (a separate cache entry), for a test run of the runtime itself.
  local xcflags=""
  if [ "${QARNO_LUAJIT_CHECKS:-0}" = 1 ]; then
    key="$key-checks"; xcflags="-DLUA_USE_ASSERT -DLUA_USE_APICHECK"
  fi
  out="$cache/$key"
  if [ -f "$out/.done" ]; then echo "$out"; return; fi
  log "building $key"
  rm -rf "$out"; mkdir -p "$out/lib" "$out/include"
  local work="$cache/work/$key"
  rm -rf "$work"; mkdir -p "$(dirname "$work")"; cp -a "$src" "$work"
  local patches=("$here"/patches/luajit/*.patch)
  [ "$flavour" = padded ] && patches=("$padding")
  for p in "${patches[@]}"; do
    [ -f "$p" ] && [ "$flavour" != stock ] || continue
    log "applying $(basename "$p")"
    if ! patch -d "$work" -p1 --forward --batch --dry-run <"$p" >/dev/null; then
      log "patch $(basename "$p") does not apply to $(basename "$src")"; exit 1
    fi
    patch -d "$work" -p1 --forward --batch --quiet <"$p"
  done
  make -C "$work/src" -j"$(nproc)" HOST_CC="gcc -m32" CROSS=i686-w64-mingw32- \
       TARGET_SYS=Windows BUILDMODE=static XCFLAGS="$xcflags" libluajit.a >&2
  cp "$work/src/libluajit.a" "$out/lib/"
  cp "$work"/src/{lua.h,lualib.h,lauxlib.h,luaconf.h,lua.hpp,luajit.h} "$out/include/"
  # The runtime's internal headers, for the project's runtime tests.
  mkdir -p "$out/include/luajit-internal"; cp "$work"/src/lj_*.h "$out/include/luajit-internal/"
  rm -rf "$work"
  touch "$out/.done"
  echo "$out"
}

# ---- curl ----------------------------------------------------------------------
build_curl() {
  local src key out
  src=$(fetch_source curl)
  key="curl-$(basename "$(dirname "$src")")"
  out="$cache/$key"
  if [ -f "$out/.done" ]; then echo "$out"; return; fi
  log "building $key"
  local work="$cache/work/$key"
  rm -rf "$work" "$out"; mkdir -p "$work"
  cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_ENABLE_SSL=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DUSE_WIN32_LDAP=OFF -DCURL_USE_GSSAPI=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_ZLIB=ON \
    -DZLIB_LIBRARY=/usr/i686-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/i686-w64-mingw32/include >&2
  cmake --build "$work" >&2
  cmake --install "$work" >&2
  rm -rf "$work"
  touch "$out/.done"
  echo "$out"
}

# ---- LZMA SDK (C sources only) and header-only packages -------------------------
stage_headers() {
  local ver key out
  ver=$(dpkg-query -W -f='${Version}' lzma-dev)-$(dpkg-query -W -f='${Version}' rapidjson-dev)
  key="headers-${ver//[:~+]/_}"
  out="$cache/$key"
  if [ -f "$out/.done" ]; then echo "$out"; return; fi
  rm -rf "$out"; mkdir -p "$out/lzma" "$out/include"
  # /usr/include/lzma also holds xz's headers: copy only the SDK files.
  for f in LzmaEnc.c LzmaEnc.h LzmaDec.c LzmaDec.h LzFind.c LzFind.h LzHash.h Types.h; do
    cp "/usr/include/lzma/$f" "$out/lzma/"
  done
  # Never put /usr/include on a mingw include path: link just the package folder.
  ln -s /usr/include/rapidjson "$out/include/rapidjson"
  touch "$out/.done"
  echo "$out"
}

luajit=$(build_luajit)
curl=$(build_curl)
headers=$(stage_headers)

# One prefix the build reads: links to the cached pieces. Its name depends
# only on what the engine links, so that a benchmark run (which adds the
# stock and control runtimes to it) and a test run share one build.
prefix="$cache/prefix-$(echo "$luajit $curl $headers" | sha1sum | cut -c1-12)"
if [ ! -d "$prefix" ]; then
  mkdir -p "$prefix.tmp"
  ln -s "$luajit" "$prefix.tmp/luajit"
  ln -s "$curl" "$prefix.tmp/curl"
  ln -s "$headers" "$prefix.tmp/headers"
  mv "$prefix.tmp" "$prefix"
fi
if [ "${1:-}" = --bench ]; then
  ln -sfn "$(build_luajit stock)" "$prefix/luajit-stock"
  ln -sfn "$(build_luajit padded)" "$prefix/luajit-padded"
fi
echo "$prefix"
