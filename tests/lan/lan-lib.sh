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

# Every namespace of the LAN, the bridge's first; with "wide" also those of the wide variant.
lan_namespaces() {
    echo "$KES_LAN_BRIDGE_NS" "$KES_LAN_SCANNER_NS"
    local role ns roles="$KES_LAN_DEVICES"
    [ "${1:-}" = wide ] && roles="$roles $KES_LAN_WIDE_DEVICES"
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
    namespaces="$(lan_namespaces wide)"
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
