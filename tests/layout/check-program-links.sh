#!/usr/bin/env bash
# The layers as the programs are linked: varkelctl links no Qt library but Qt
# Core and Qt D-Bus (no Qt Gui, no Qt Widgets). Checked twice: in the link
# closure CMake gives it (LINKS, one library or target a line), since the
# linker drops libraries nothing calls and a layer could pull Gui in unseen,
# and in its dynamic section (what it loads). The window is read the same way
# and must have Qt Widgets in both, so that a reading that finds nothing
# cannot pass for a clean varkelctl.
#
#   check-program-links.sh VARKELCTL VARKELCTL-LINKS VARKEL VARKEL-LINKS
set -euo pipefail
varkelctl=$1
varkelctl_links=$2
varkel=$3
varkel_links=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The libraries a program names in its dynamic section (DT_NEEDED), one a line.
needed() {
  LC_ALL=C readelf --dynamic --wide "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
}
# The Qt modules of a link closure or a dynamic section, one a line (Core, Gui, ...).
qt_in_closure() { sed -n 's/^Qt6::\([A-Za-z]*\)$/\1/p; s/.*libQt6\([A-Za-z]*\)\.so.*/\1/p' "$1" | sort -u; }
qt_needed() { needed "$1" | sed -n 's/^libQt6\([A-Za-z]*\)\.so.*/\1/p' | sort -u; }
# Qt modules other than Core and DBus (Platform is the interface of Qt's
# build flags that every Qt target carries, no library).
beyond_core_and_dbus() { grep -v -x -e Core -e DBus -e Platform || true; }

# The readings themselves, on the window.
grep -q -x varkel_core "$varkel_links" || fail "the link closure of varkel ($varkel_links) lacks varkel_core"
qt_in_closure "$varkel_links" | grep -q -x Widgets || fail "no Qt Widgets in the link closure of varkel"
qt_needed "$varkel" | grep -q -x Widgets || fail "no libQt6Widgets in the dynamic section of $varkel"
grep -q -x varkel_core "$varkelctl_links" || fail "the link closure of varkelctl ($varkelctl_links) lacks varkel_core"
needed "$varkelctl" | grep -q '^libc\.so' || fail "no libc in the dynamic section of $varkelctl"

linked=$(qt_in_closure "$varkelctl_links" | beyond_core_and_dbus)
[ -z "$linked" ] || fail "varkelctl is linked with Qt beyond Core and D-Bus: $(echo $linked)"
loaded=$(qt_needed "$varkelctl" | beyond_core_and_dbus)
[ -z "$loaded" ] || fail "varkelctl needs Qt libraries beyond Core and D-Bus: $(echo $loaded)"

if [ "$failures" -gt 0 ]; then
  echo "varkelctl's link closure:" >&2
  sed 's/^/  /' "$varkelctl_links" >&2
  exit 1
fi
echo "varkelctl links Qt: $(qt_in_closure "$varkelctl_links" | tr '\n' ' ')and needs: $(needed "$varkelctl" | tr '\n' ' ')"
