#!/bin/sh
# Makes the certificates of the local HTTPS test servers into the folder given:
#   ca.pem                     the test certificate authority that the tests trust
#   server.pem, server.key     localhost and 127.0.0.1, signed by that authority
#   untrusted.pem, .key        the same names, signed by an authority nobody trusts
# Keys never leave the build tree and are made afresh for every build tree.
set -eu
out="$1"
openssl() { command "${OPENSSL:-openssl}" "$@"; }
mkdir -p "$out"
cd "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ecparam="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
san="subjectAltName=DNS:localhost,IP:127.0.0.1"

make_ca() {  # name, subject
    openssl req -x509 -new -nodes $ecparam -keyout "$tmp/$1.key" -out "$tmp/$1.pem" -days 3650 \
        -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_leaf() {  # authority, name
    openssl req -new -nodes $ecparam -keyout "$tmp/$2.key" -out "$tmp/$2.csr" -subj "/CN=localhost" 2>/dev/null
    printf '%s\n' "$san" "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=serverAuth" > "$tmp/$2.ext"
    openssl x509 -req -in "$tmp/$2.csr" -CA "$tmp/$1.pem" -CAkey "$tmp/$1.key" -CAcreateserial \
        -out "$tmp/$2.pem" -days 3650 -extfile "$tmp/$2.ext" 2>/dev/null
}

make_ca ca "Kelvane test authority"
make_ca stranger "Untrusted test authority"
make_leaf ca server
make_leaf stranger untrusted

cp "$tmp/ca.pem" ca.pem
cp "$tmp/server.pem" server.pem
cp "$tmp/server.key" server.key
cp "$tmp/untrusted.pem" untrusted.pem
cp "$tmp/untrusted.key" untrusted.key
