#!/usr/bin/env bash
# Makes a throwaway root and a code-signing certificate under it, and signs
# a copy of a program with it (Authenticode, osslsigncode): the stand-in
# loader, or a launcher build standing for a new build.
#   sign-loader.sh <input dll or exe> <output> <root der> <signer name>
set -euo pipefail
in=$1 out=$2 root=$3 name=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 3650 \
  -subj "/CN=Qarno Test Root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout sign.key -out sign.csr -subj "/CN=$name" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext.cnf
openssl x509 -req -in sign.csr -CA root.pem -CAkey root.key -CAcreateserial -out sign.pem -days 3650 \
  -extfile ext.cnf 2>/dev/null
cat sign.pem root.pem >chain.pem
osslsigncode sign -certs chain.pem -key sign.key -in "$in" -out signed.dll >/dev/null
openssl x509 -in root.pem -outform der -out "$root"
mv signed.dll "$out"
