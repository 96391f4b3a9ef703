#!/usr/bin/env bash
# Installs Debian packages that are missing, when this runs as root where apt-get exists:
#   tools/apt-install.sh PACKAGE...
# Exits 0 when all are installed (at once when they already were), else 1 with the reason:
# not root, no apt-get, or a package this release does not have. The callers decide whether
# that stops them. The package lists are updated only when a package is not known yet.
set -euo pipefail
missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
(( ${#missing[@]} == 0 )) && exit 0
if ! command -v apt-get >/dev/null 2>&1 || [ "$(id -u)" != 0 ]; then
  echo "apt-install: ${missing[*]} missing; installing needs root and apt-get" >&2
  exit 1
fi
if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
  apt-get update -qq >/dev/null 2>&1 || true
fi
if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
  echo "apt-install: this release has not all of ${missing[*]}" >&2
  exit 1
fi
echo "apt-install: installing ${missing[*]} from Debian's packages"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "${missing[@]}" >/dev/null
