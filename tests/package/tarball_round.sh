#!/usr/bin/env bash
# The tarball of a Raspberry Pi build, tried as the README tells a sysop to
# use it: made with `cmake --build build-TARGET --target tarball`, it must
# hold stripped programs and only files and links (no directory entries);
# extracted as root into a scratch root that has Debian's root:staff 2775
# /usr/local, it must change no folder that was there, keep a sysop's
# config.run on a second extraction, run under emulation in that root
# (chroot; binfmt_misc in a private namespace, armhf and armel as the
# ARM1176, whose ARMv6 code tests/package/check_arm_elf.py checks) with the
# examples naming the target's own paths, and its listed removal must leave
# only the sysop's config.run and the folders that were there.
#
#   tests/package/tarball_round.sh aarch64|armhf|armel
#
# Without root the archive is made and checked, the extraction skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
target=${1:?usage: tarball_round.sh aarch64|armhf|armel}
build=build-$target
fail() { echo "FAIL: tarball ($target): $*" >&2; exit 1; }

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -B "$build" -S . >/dev/null
else
  cmake -B "$build" -S . --toolchain "cmake/toolchain-$target.cmake" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tarball >/dev/null
# This version's, not one an older configure of the folder left.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
tarball=$(ls "$build"/vantor-tools-"$version"-*.tar.gz)
multiarch=$(sed -n 's/^VANTOR_FBB_PG_DIR:STRING=\/usr\/lib\/\(.*\)\/fbb\/pg$/\1/p' "$build/CMakeCache.txt")
echo "== tarball ($target): $(basename "$tarball"), $(stat -c %s "$tarball") bytes, $(tar -tzf "$tarball" | wc -l) members"

# Files and links only, every one owned by root.
tar -tvzf "$tarball" | awk '$1 ~ /^d/ { bad = 1; print "a directory entry: " $0 } END { exit bad }' \
  || fail "the archive holds directory entries"
tar -tvzf "$tarball" | awk '$2 != "0/0" { bad = 1; print } END { exit bad }' \
  || fail "a member is not owned by root"
scratch=$(mktemp -d "$root/$build/tarball-try.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tar -C "$scratch" -xzf "$tarball" ./usr/local/bin ./usr/local/lib
for program in usr/local/bin/Dipol usr/local/bin/Kreis usr/local/lib/vantor/RUN \
               usr/local/bin/vantor-node usr/local/bin/vantor-host usr/local/bin/vantor-agw; do
  file -b "$scratch/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
echo "ok    files and links only, owned by root; the programs stripped"
# The 32-bit builds are for every Pi: ARMv6 code, no Thumb-2 (the mapping
# symbols of the stripped programs come from the build's own files).
case $target in
  armhf|armel)
    checked=$(python3 tests/package/check_arm_elf.py --symbols "$build/bin" "$tarball") \
      || fail "not every program runs on the ARMv6 Pis: $checked"
    echo "ok    every ELF file ARMv6 with VFPv2, no Thumb-2 (${checked##*$'\n'check_arm_elf: })"
    ;;
esac
rm -rf "${scratch:?}"/*

if [ "$(id -u)" -ne 0 ]; then
  echo "== tarball ($target): extraction as root skipped: not root"
  exit 0
fi

# A scratch root as Debian leaves it: /usr/local and its folders root:staff 2775.
new_root=$scratch/root
mkdir -p "$new_root/usr/local"
for folder in bin etc lib share share/man; do mkdir -p "$new_root/usr/local/$folder"; done
chmod 755 "$new_root" "$new_root/usr"
chown root:staff "$new_root/usr/local" "$new_root"/usr/local/{bin,etc,lib,share,share/man}
chmod 2775 "$new_root/usr/local" "$new_root"/usr/local/{bin,etc,lib,share,share/man}
folders() { (cd "$new_root" && find . -type d -printf '%p %U:%G %m\n' | sort); }
before=$(folders)

# The README's two commands: config.run and vantor.conf only where there
# are none, the rest.
extract() {
  tar -C "$new_root" --skip-old-files -xzf "$tarball" ./usr/local/etc/vantor/config.run \
    ./usr/local/etc/vantor/vantor.conf
  tar -C "$new_root" -xzf "$tarball" --exclude=./usr/local/etc/vantor/config.run \
    --exclude=./usr/local/etc/vantor/vantor.conf
}
extract
after=$(folders)
changed=$(comm -23 <(echo "$before") <(echo "$after"))
[ -z "$changed" ] || fail "the extraction changed folders that were there: $changed"
echo "ok    extracted as root with -C into a root:staff 2775 /usr/local: no folder that was there changed"
grep -q "/usr/lib/$multiarch/fbb/pg/dipol" "$new_root/usr/local/share/doc/vantor/fbb-pg.txt" \
  || fail "the FBB example does not name /usr/lib/$multiarch/fbb/pg"
grep -q '/usr/local/bin/vantor-node[[:space:]]' "$new_root/usr/local/share/doc/vantor/uronode.conf" \
  || fail "the URONode example does not name /usr/local/bin/vantor-node"
echo "ok    the examples name /usr/local/bin/vantor-node and FBB's /usr/lib/$multiarch/fbb/pg"

# Run under emulation inside the scratch root: the kernel starts the
# target's static programs there through the qemu registered with F.
# The build's own emulator line ("qemu-arm-static -cpu arm1176") names them.
read -r -a words <<<"$(sed -n 's/^VANTOR_EMULATOR_LINE:INTERNAL=//p' "$build/CMakeCache.txt")"
qemu=$(basename "${words[0]:-qemu-none}")
namespace=(python3 tests/support/binfmt_namespace.py --qemu "${qemu%-static}")
for ((i = 1; i < ${#words[@]} - 1; i++)); do
  [ "${words[i]}" = -cpu ] && namespace+=(--cpu "${words[i + 1]}")
done
if reason=$("${namespace[@]}" --check); then
  mkdir -p "$new_root/srv/vantor/programs"
  ln -s /usr/local/bin/Dipol "$new_root/srv/vantor/programs/Dipol.exe"
  # The sysop's first set-up: the station's call in both files.
  sed -i 's/^HOST_CALL=N0CALL$/HOST_CALL=DB0VTR/' "$new_root/usr/local/etc/vantor/vantor.conf"
  sed -i 's/^73 de N0CALL\r$/73 de DB0VTR\r/' "$new_root/usr/local/etc/vantor/config.run"
  mkdir -p "$new_root/dev"
  # The board's /dev, bound into the scratch root within the namespace.
  out=$("${namespace[@]}" -- sh -c 'mount --rbind /dev "$0/dev" && exec chroot "$0" "$@"' "$new_root" \
          /usr/local/bin/vantor-node call RUN DL1ABC Dipol 3.75 2.4 7 DB0VTR DL1ABC | tr -d '\r')
  grep -q '^Dipollaenge..............:     38.980 Meter$' <<<"$out" || fail "vantor-node call RUN Dipol: $out"
  grep -q 'EXIT-Code: 0 \*\*\*$' <<<"$out" || fail "vantor-node call RUN Dipol: $out"
  grep -q '^73 de DB0VTR$' <<<"$out" || fail "RUN did not read /usr/local/etc/vantor/config.run: $out"
  rm -rf "${new_root:?}/srv"
  rmdir "$new_root/dev"
  echo "ok    chroot into it under ${namespace[*]:2}: vantor-node call RUN ... Dipol, RUN reading config.run, EXIT-Code: 0"
else
  echo "SKIP  running the extracted programs: $reason"
fi

# A second extraction keeps the sysop's config.run and vantor.conf.
printf '/srv/vantor/programs\r\n73 de DL0XYZ\r\n' >"$new_root/usr/local/etc/vantor/config.run"
printf 'HOST_CALL=DL0XYZ\n' >"$new_root/usr/local/etc/vantor/vantor.conf"
extract
[ "$(tr -d '\r' <"$new_root/usr/local/etc/vantor/config.run" | sed -n 2p)" = "73 de DL0XYZ" ] \
  || fail "a second extraction replaced the sysop's config.run"
[ "$(cat "$new_root/usr/local/etc/vantor/vantor.conf")" = "HOST_CALL=DL0XYZ" ] \
  || fail "a second extraction replaced the sysop's vantor.conf"
echo "ok    a second extraction keeps the sysop's config.run and vantor.conf"

# The README's removal: what installed-files.txt lists, then the tools' own folders.
xargs -d '\n' -a "$new_root/usr/local/share/vantor/installed-files.txt" -I{} rm -f -- "$new_root{}"
for folder in lib/vantor share/doc/vantor share/vantor; do
  rmdir --ignore-fail-on-non-empty "$new_root/usr/local/$folder"
done
left=$(cd "$new_root" && find . ! -type d | sort)
[ "$left" = "$(printf './usr/local/etc/vantor/config.run\n./usr/local/etc/vantor/vantor.conf')" ] \
  || fail "after the removal there is left: $left"
echo "ok    the listed removal leaves only the sysop's config.run and vantor.conf"
