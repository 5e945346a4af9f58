# Shared by lan-up and lan-down (sourced, not run).  bash.

lan_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lan.env
. "$lan_dir/lan.env"

lan_state=/run/kestrone-lan
lan_lock=/run/kestrone-lan.lock
lan_owner_file=/run/kestrone-lan.owner
# The process that uses the LAN: the ctest run that started lan-up/lan-down (their parent),
# or whatever KES_LAN_OWNER names (for instance the shell of someone working by hand).
lan_owner="${KES_LAN_OWNER:-$PPID}"

lan_require_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$(basename "$0"): the test LAN needs root (network namespaces); skipped" >&2
        exit 77
    fi
}

# Every namespace of the LAN, the bridge's first; with "wide" also those of the wide variant,
# with "all" those and the devices of lan-edge, lan-hostile and lan-names too.
lan_namespaces() {
    echo "$KES_LAN_BRIDGE_NS" "$KES_LAN_SCANNER_NS"
    local role ns roles="$KES_LAN_DEVICES"
    case "${1:-}" in
    wide) roles="$roles $KES_LAN_WIDE_DEVICES" ;;
    all) roles="$roles $KES_LAN_WIDE_DEVICES $KES_LAN_EDGE_DEVICES $KES_LAN_HOSTILE_DEVICES $KES_LAN_NAMES_DEVICES" ;;
    esac
    for role in $roles; do
        ns="KES_LAN_${role}_NS"
        echo "${!ns}"
    done
}

# Ends the processes inside one namespace (only what runs there: the LAN's servers and relay,
# and programs started through in-scanner) and deletes it.
lan_delete_namespace() {
    local ns="$1" pids i
    [ -e "/run/netns/$ns" ] || return 0
    pids="$(ip netns pids "$ns" 2>/dev/null || true)"
    if [ -n "$pids" ]; then
        # shellcheck disable=SC2086
        kill -TERM $pids 2>/dev/null || true
        for i in $(seq 1 30); do
            pids="$(ip netns pids "$ns" 2>/dev/null || true)"
            [ -z "$pids" ] && break
            sleep 0.1
        done
        # shellcheck disable=SC2086
        [ -n "$pids" ] && kill -KILL $pids 2>/dev/null || true
    fi
    ip netns delete "$ns" 2>/dev/null || true
}

# Takes the whole LAN down: the namespaces of this lan.env and of the last lan-up (in case
# lan.env changed since), and the resolver files of the scanner.
lan_teardown() {
    local namespaces ns
    namespaces="$(lan_namespaces all)"
    if [ -f "$lan_state/namespaces" ]; then
        namespaces="$namespaces $(cat "$lan_state/namespaces")"
    fi
    for ns in $(echo "$namespaces" | tr ' ' '\n' | grep '^kes-' | sort -u); do
        lan_delete_namespace "$ns"
    done
    for ns in $(echo "$namespaces" | tr ' ' '\n' | grep '^kes-' | sort -u); do
        if [ -d "/etc/netns/$ns" ]; then
            rm -f "/etc/netns/$ns/resolv.conf" "/etc/netns/$ns/hosts" "/etc/netns/$ns/nsswitch.conf"
            rmdir "/etc/netns/$ns" 2>/dev/null || true
        fi
    done
    rmdir /etc/netns 2>/dev/null || true
    rm -rf "$lan_state"
}

# Building blocks of lan-up and lan-hostile.  They read $br (the bridge's namespace) and
# $prefix (the LAN's prefix length) from the caller.
new_namespace() {
    local ns="$1"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    # IPv4 only: no IPv6 chatter on the LAN.
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
        2>/dev/null || true
}

# A device on the LAN: its namespace, eth0 with the MAC and address, a bridge port.
# $1 role (upper case), $2 bridge port name.
add_device() {
    local role="$1" port="$2" ns ip mac
    ns="KES_LAN_${role}_NS"; ns="${!ns}"
    ip="KES_LAN_${role}_IP"; ip="${!ip}"
    mac="KES_LAN_${role}_MAC"; mac="${!mac}"
    new_namespace "$ns"
    ip -n "$br" link add "$port" type veth peer name eth0 netns "$ns"
    ip -n "$br" link set "$port" master br0 up
    ip -n "$ns" link set eth0 address "$mac"
    ip -n "$ns" addr add "$ip/$prefix" dev eth0
    ip -n "$ns" link set eth0 up
}

# A web server in a device's namespace.  $1 role, $2 mode, then more options of lanweb.py.  The
# server must not keep the lock file (fd 9) open: it outlives the script that holds the lock.
start_web() {
    local role="$1" mode="$2" ns ip title
    shift 2
    ns="KES_LAN_${role}_NS"; ns="${!ns}"
    ip="KES_LAN_${role}_IP"; ip="${!ip}"
    title="KES_LAN_${role}_TITLE"; title="${!title}"
    ip netns exec "$ns" setsid /usr/bin/python3 "$lan_dir/lanweb.py" --bind "$ip" --mode "$mode" \
        --title "$title" "$@" </dev/null >"$lan_state/$ns-web.log" 2>&1 9>&- &
}

# Waits until a device's web server listens on port 80.  $1 role.
wait_web() {
    local role="$1" ns ip i
    ns="KES_LAN_${role}_NS"; ns="${!ns}"
    ip="KES_LAN_${role}_IP"; ip="${!ip}"
    for i in $(seq 1 100); do
        ip netns exec "$ns" ss -Hltn "src $ip:80" | grep -q . && return 0
        sleep 0.1
    done
    echo "$(basename "$0"): the web server of $role does not listen" >&2
    return 1
}

# Scripts that plug devices into the running LAN (lan-edge, lan-hostile) are run by tests from
# inside the scanner's namespace, where ip netns exec gave them a mount namespace of their own:
# the new namespaces' mounts would stay in it, out of lan-down's sight, and a test killed before
# "down" would leave their servers running.  So they work in the mount namespace of the LAN's
# owner (the ctest run that brought the LAN up), where lan-down runs too: this runs the calling
# script ($0) again there, with the same arguments, and returns only where it already is.
lan_enter_owner_mounts() {
    local owner
    owner="$(cat "$lan_owner_file" 2>/dev/null || true)"
    if [ -n "$owner" ] && [ -r "/proc/$owner/ns/mnt" ] &&
        [ "$(readlink /proc/self/ns/mnt)" != "$(readlink "/proc/$owner/ns/mnt")" ]; then
        exec nsenter --mount="/proc/$owner/ns/mnt" -- "$lan_dir/$(basename "$0")" "$@"
    fi
}

lan_owner_alive() {
    local current="$1"
    [ -n "$current" ] && [ "$current" != "$lan_owner" ] && kill -0 "$current" 2>/dev/null
}

# Holds the lock file (fd 9) for the critical section of lan-up and lan-down.
lan_lock() {
    exec 9>"$lan_lock"
    flock 9
}

lan_unlock() {
    flock -u 9
    exec 9>&-
}
