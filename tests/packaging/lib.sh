# Shared by the packaging checks: failing with a message, and the PNG size check.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# png_size FILE: prints WIDTHxHEIGHT from the PNG header, nothing when FILE is no PNG.
png_size() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read(24)
if data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR':
    print('%dx%d' % struct.unpack('>II', data[16:24]))
PY
}

# check_desktop_tree ROOT PREFIX: the launcher, the icons, the AppStream metadata and the
# systemd units as installed under ROOT for a program installed in PREFIX.
check_desktop_tree() {
    local root=$1 prefix=$2
    local share=$root$prefix/share
    local app=$share/applications/example.tarnwick.Kestrone.desktop
    [ -x "$root$prefix/bin/kestrone" ] || fail "no program in $prefix/bin"
    [ -f "$app" ] || fail "no launcher in $share/applications"
    desktop-file-validate "$app" || fail "desktop-file-validate rejects the launcher"
    local exec icon
    exec=$(sed -n 's/^Exec=//p' "$app")
    [ -x "$root$prefix/bin/${exec%% *}" ] || fail "the launcher starts '$exec', which is not in $prefix/bin"
    icon=$(sed -n 's/^Icon=//p' "$app")
    [ -n "$icon" ] || fail "the launcher names no icon"
    [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
    local size
    for size in 16 22 24 32 48 64 128 256 512; do
        local png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
        [ -f "$png" ] || fail "no ${size}x${size} icon $icon.png"
        [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is not a ${size}x${size} PNG"
    done
    local meta=$share/metainfo/example.tarnwick.Kestrone.metainfo.xml
    [ -f "$meta" ] || fail "no AppStream metadata"
    appstreamcli validate --no-net "$meta" >/dev/null ||
        { appstreamcli validate --no-net "$meta" >&2; fail "appstreamcli rejects the metadata"; }
    grep -q "<launchable type=\"desktop-id\">example.tarnwick.Kestrone.desktop</launchable>" "$meta" ||
        fail "the metadata does not name the launcher"
    grep -q "<icon type=\"stock\">$icon</icon>" "$meta" || fail "the metadata names another icon"
    local units=$root$prefix/lib/systemd/user
    grep -qx "ExecStart=$prefix/bin/kestrone --scan" "$units/kestrone-scan.service" ||
        fail "the scan service does not start $prefix/bin/kestrone --scan"
    grep -qx "WantedBy=timers.target" "$units/kestrone-scan.timer" || fail "the timer cannot be enabled"
    local completion=$share/bash-completion/completions/kestrone
    [ -f "$completion" ] || fail "no bash completion in $share/bash-completion/completions"
    # shellcheck disable=SC2016
    bash -c 'source "$1"; COMP_WORDS=(kestrone --sc); COMP_CWORD=1; _kestrone; [ "${COMPREPLY[*]}" = --scan ]' \
        _ "$completion" || fail "the bash completion does not complete --sc to --scan"
    # Installed, never enabled: no unit links anywhere.
    [ -z "$(find "$root$prefix" -name '*.wants' -print -quit)" ] || fail "a unit is enabled by the install"
}
