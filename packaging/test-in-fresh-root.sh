#!/bin/sh
# packaging/test-in-fresh-root.sh bookworm|trixie: the README's promise, kept
# on a machine that has nothing yet. Makes a minimal Debian root of that
# release (debootstrap --variant=minbase, plus make), clones this checkout's
# committed HEAD into root's home there (a folder only root may enter), and
# runs in it, as root and without systemd: make test, make deb, make install
# (into a staging folder), make video, make preview, lintian on the package,
# then the package's install, a run of the installed command (ESC at its
# prompt) and its removal. Each stage prints its time.
#
# Runs as root (debootstrap, chroot, mounts). Everything it mounts is undone
# and every process that ran inside the root is ended on the way out, also
# when a stage fails or the script is interrupted; the root is then removed.
# The bare root made by debootstrap is kept as a tarball in $DZD_ROOT_CACHE
# (default /var/cache/doridaduzadi-roots) for a week, so later runs skip it.
#   DZD_MIRROR    the Debian mirror (default http://deb.debian.org/debian)
#   DZD_KEEP_ROOT=1  keeps the root (unmounted) for a look afterwards
set -eu

usage() {
    echo "usage: $0 bookworm|trixie" >&2
    exit 2
}
[ $# = 1 ] || usage
suite=$1
case $suite in
bookworm | trixie) ;;
*) usage ;;
esac
if [ "$(id -u)" != 0 ]; then
    echo "$0: must run as root: it makes a root with debootstrap and mounts /proc, /dev and others in it" >&2
    exit 1
fi

here=$(cd "$(dirname "$0")/.." && pwd)
mirror=${DZD_MIRROR:-http://deb.debian.org/debian}
security_mirror=$(echo "$mirror" | sed 's,/debian/*$,/debian-security,')
cache=${DZD_ROOT_CACHE:-/var/cache/doridaduzadi-roots}
base=$cache/$suite-minbase.tar

"$here/packaging/install-packages.sh" debootstrap git
for p in debootstrap git; do
    command -v "$p" > /dev/null || {
        echo "$0: $p is missing and could not be installed" >&2
        exit 1
    }
done

root=$(mktemp -d "${TMPDIR:-/var/tmp}/dzd-$suite-root-XXXXXX")
chmod 755 "$root"

# The processes whose root is ours, by pid: daemons the tests or a package's
# scripts started may have left their parent.
processes_inside() {
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2> /dev/null)" = "$root" ] && echo "${p#/proc/}"
    done
    return 0
}
mounts_inside() {  # deepest first
    awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts | sort -r
}
cleanup() {
    status=$?
    trap '' INT TERM HUP
    pids=$(processes_inside)
    if [ -n "$pids" ]; then
        echo "Ending what still runs in the root: $(echo $pids)"
        kill -TERM $pids 2> /dev/null || true
        sleep 2
        pids=$(processes_inside)
        [ -z "$pids" ] || kill -KILL $pids 2> /dev/null || true
        sleep 1
    fi
    for m in $(mounts_inside); do
        umount "$m" 2> /dev/null || umount -l "$m" || true
    done
    if [ -n "$(mounts_inside)" ]; then
        echo "$0: still mounted under $root, left in place:" >&2
        mounts_inside >&2
    elif [ "${DZD_KEEP_ROOT:-}" = 1 ]; then
        echo "The root is kept: $root"
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

stage() {  # stage <name> <command...>: runs it and says how long it took
    name=$1
    start=$(date +%s)
    shift
    echo "=== $suite: $name"
    # In the background, so that a signal ends the wait (and the stage, by
    # cleanup) at once rather than after the stage.
    "$@" &
    if wait $!; then
        echo "=== $suite: $name: $(($(date +%s) - start)) s"
    else
        code=$?
        echo "=== $suite: $name: FAILED (status $code) after $(($(date +%s) - start)) s"
        exit "$code"
    fi
}

make_base() {
    if [ -n "$(find "$base" -mtime -7 2> /dev/null)" ]; then
        echo "From $base"
        tar -C "$root" --numeric-owner -xpf "$base"
        return
    fi
    debootstrap --variant=minbase --include=make "$suite" "$root" "$mirror" > "$root.debootstrap.log" 2>&1 || {
        tail -20 "$root.debootstrap.log" >&2
        echo "$0: debootstrap $suite from $mirror failed (whole log: $root.debootstrap.log)" >&2
        return 1
    }
    rm -f "$root.debootstrap.log"
    mkdir -p "$cache"
    tar -C "$root" --numeric-owner -cpf "$base.new" . && mv "$base.new" "$base"
}

# As a fresh machine has it: its release's updates and security sources, a
# name server, and no daemon started by a package's scripts (no init runs
# here to own it).
prepare_root() {
    cat > "$root/etc/apt/sources.list" << EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security_mirror $suite-security main
EOF
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    # The machine's devices, for Xorg's console; a pseudo-terminal instance
    # and shared memory of the root's own.
    mount --bind /dev "$root/dev"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    mount -t tmpfs -o mode=755 run "$root/run"
    mount -t tmpfs -o mode=1777 tmp "$root/tmp"
    git clone --quiet "$here" "$root/root/doridaduzadi"
    echo "Cloned $(git -C "$here" rev-parse --short HEAD) into /root/doridaduzadi (committed work only)"
}

inside() {  # inside <shell command>: runs it in the clone, as root, with a clean environment
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM=dumb CI="${CI:-}" sh -c "cd /root/doridaduzadi && $1" < /dev/null
}

# The installed command at its prompt, through a pseudo-terminal: ESC quits
# with status 0.
run_installed() {
    inside 'PATH=$PATH:/usr/games
        out=$( (sleep 3; printf "\033"; sleep 5) | script -qec "cd /tmp && doridaduzadi" /dev/null)
        status=$?
        echo "$out" | tail -3
        echo "$out" | grep -q "hit anykey" && [ $status = 0 ]'
}

stage "minimal root" make_base
stage "prepare the root" prepare_root
stage "make test" inside 'make test'
stage "make deb" inside 'make deb'
stage "make install" inside 'make install DESTDIR=/tmp/stage PREFIX=/usr && test -x /tmp/stage/usr/games/doridaduzadi'
stage "make video" inside 'make video && ls -l build/doridaduzadi.mkv build/doridaduzadi.mp4'
stage "make preview" inside 'make preview'
stage "lintian" inside 'out=$(lintian --info build/doridaduzadi_*_amd64.deb) || { echo "$out"; exit 1; }
    echo "lintian: ${out:-no findings}"'
stage "install the package" inside 'apt-get install -y -qq ./build/doridaduzadi_*_amd64.deb'
stage "run the installed command" run_installed
stage "remove the package" inside 'apt-get remove -y -qq doridaduzadi && ! dpkg-query -W -f="\${Status}" doridaduzadi 2>/dev/null | grep -q "ok installed"'
echo "=== $suite: all stages passed"
