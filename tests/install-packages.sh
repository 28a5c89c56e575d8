#!/usr/bin/env bash
# The one list of the Debian packages that the build and every test need,
# and the one step that installs them, for CI and for tests/run-all.sh.
#
#   tests/install-packages.sh              as root: installs what is missing
#   tests/install-packages.sh --simulate   resolves the missing ones with apt-get -s, installs nothing
#   tests/install-packages.sh --missing    lists what is missing (exit 1 when something is), as any user
#
# The Raspberry Pi architectures are added to dpkg as foreign ones and apt's
# package lists refreshed, also by --simulate: apt cannot resolve the
# packages of an architecture otherwise. No runtime
# library of a foreign architecture is on the list: multiarch holds every
# libc6:ARCH to the native libc6's version, which the archive does not
# always carry for each architecture on the same day. Before anything is
# installed, apt's plan is read: a plan that would upgrade, downgrade or
# remove the machine's own C library, install a foreign libc6 or remove any
# package is refused with the reason, and nothing changes.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build and the suite: CMake, the compilers, GoogleTest, Python for the
# runners, DOSBox for the MS-DOS build, groff and man-db for the pages,
# clang with its runtime for the sanitizers and the fuzzers, strace, musl
# for the static programs, and the i686 compiler for the x87 check.
packages=(cmake g++ make libgtest-dev python3 binutils dosbox groff-base man-db mandoc clang
          libclang-rt-14-dev strace musl-tools g++-i686-linux-gnu)
# The node programs that the node tests run vantor-node under, direwolf for
# the AGW form over the air, and mount and util-linux's unshare, which those
# tests call for their private mounts.
packages+=(uronode fbb openbsd-inetd systemd mount util-linux direwolf)
# The package rounds: building and lintian; the Raspberry Pi compilers and
# qemu-user; a fresh Debian root for the installs, piuparts and autopkgtest
# (its unshare runner), never the machine's own.
packages+=(git build-essential debhelper dpkg-dev lintian file
           g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-arm-linux-gnueabi qemu-user-static
           mmdebstrap piuparts autopkgtest uidmap)
# The Raspberry Pi architectures, as dpkg's foreign ones: crossbuild-essential
# for dpkg-buildpackage -aARCH and the target's musl, which the programs
# link statically (musl has no dependency of its architecture).
pi_archs=(arm64 armhf armel)
for arch in "${pi_archs[@]}"; do
  packages+=("crossbuild-essential-$arch" "musl-dev:$arch")
done

mode=install
case ${1:-} in
  "") ;;
  --simulate) mode=simulate ;;
  --missing) mode=missing ;;
  *) echo "usage: tests/install-packages.sh [--simulate | --missing]" >&2; exit 64 ;;
esac
native=$(dpkg --print-architecture)

missing_archs=()
for arch in "${pi_archs[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || missing_archs+=("$arch")
done
missing=()
for package in "${packages[@]}"; do
  # Installed means dpkg's state "install ok installed", not merely known.
  [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] \
    || missing+=("$package")
done

if [ "$mode" = missing ]; then
  [ ${#missing_archs[@]} -eq 0 ] || echo "architectures not added to dpkg: ${missing_archs[*]}"
  [ ${#missing[@]} -eq 0 ] || echo "packages not installed: ${missing[*]}"
  [ ${#missing_archs[@]} -eq 0 ] && [ ${#missing[@]} -eq 0 ]
  exit
fi
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_archs[@]} -eq 0 ]; then
  echo "install-packages: all ${#packages[@]} packages are installed"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install-packages: ${#missing[@]} packages are missing; as root: sudo $0" >&2
  exit 2
fi

export DEBIAN_FRONTEND=noninteractive
for arch in "${missing_archs[@]}"; do
  echo "install-packages: adding the architecture $arch"
  dpkg --add-architecture "$arch"
done
apt_options=(-o DPkg::Lock::Timeout=600 -q)
apt-get "${apt_options[@]}" update >/dev/null
[ ${#missing[@]} -gt 0 ] || { echo "install-packages: all ${#packages[@]} packages are installed"; exit 0; }

# apt's plan, read before anything is installed.
plan=$(mktemp)
trap 'rm -f "$plan"' EXIT
if ! apt-get "${apt_options[@]}" -s install "${missing[@]}" >"$plan" 2>&1; then
  grep -E '^(E:| )' "$plan" | head -40 >&2
  echo "install-packages: apt cannot resolve the ${#missing[@]} missing packages on this machine (above)" >&2
  exit 1
fi
refusals=$(awk -v native="$native" -f tests/support/apt_plan_refusals.awk "$plan")
if [ -n "$refusals" ]; then
  echo "$refusals" | sed 's/^/install-packages: /' >&2
  echo "install-packages: refused; nothing installed. Bring the C library up to date first" \
       "(apt-get upgrade), then run this again." >&2
  exit 1
fi
count=$(grep -c '^Inst ' "$plan" || true)
if [ "$mode" = simulate ]; then
  echo "install-packages: the ${#missing[@]} missing packages resolve: apt would install $count packages" \
       "and change no C library (simulated; nothing installed)"
  exit 0
fi
echo "install-packages: installing ${missing[*]} ($count packages with their dependencies)"
apt-get "${apt_options[@]}" install -y "${missing[@]}" </dev/null >/dev/null
echo "install-packages: installed"
