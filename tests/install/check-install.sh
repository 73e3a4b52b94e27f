#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user and a
# desktop find there: the programs, the pictures in both languages, the udev
# rule, the desktop entry, the icons, the metainfo and the manual pages; the
# desktop entry and the metainfo pass their validators; the installed varkel
# starts from the prefix and finds its pictures there.
#
#   check-install.sh BUILD-DIR APPSTREAM-ID
set -euo pipefail
build=$1
appstream_id=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/varkel-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_file() { [ -f "$prefix/$1" ] || fail "missing $1"; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/varkel bin/varkelctl libexec/varkel/varkelctl-full \
            share/varkel/png/main.png share/varkel/png/SplashScreen.png share/varkel/png/Custom/自定义底.png \
            share/varkel/png/MacroManagement/MacroManagement.png share/varkel/png/Config/Config.png \
            share/varkel/en/png/main.png share/varkel/en/png/SplashScreen.png \
            lib/udev/rules.d/60-varkel.rules \
            share/applications/varkel.desktop \
            "share/metainfo/$appstream_id.metainfo.xml" \
            share/man/man1/varkel.1.gz share/man/man1/varkelctl.1.gz \
            share/doc/varkel/README.md; do
  expect_file "$file"
done
# What follows the desktop on KDE Plasma and GNOME: the KWin script, found
# from the program folder like the pictures, and the GNOME Shell extension,
# where the shell looks for system-wide ones.
for file in share/varkel/kwin/varkel-focus.js \
            share/gnome-shell/extensions/varkel-focus@varkel.github.io/metadata.json \
            share/gnome-shell/extensions/varkel-focus@varkel.github.io/extension.js \
            share/dbus-1/interfaces/io.github.varkel.FocusReport1.xml; do
  expect_file "$file"
done
for size in 16 22 24 32 48 64 128 256; do
  expect_file "share/icons/hicolor/${size}x${size}/apps/varkel.png"
  if [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/varkel.png" ]; then
    dimensions=$(file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/varkel.png" | grep -o '[0-9]* x [0-9]*')
    [ "$dimensions" = "$size x $size" ] || fail "the ${size}x${size} icon is $dimensions"
  fi
done
# The two picture sets hold the same names; the English one differs where words are drawn.
[ "$(cd "$prefix/share/varkel/png" && find . -type f | sort)" = "$(cd "$prefix/share/varkel/en/png" && find . -type f | sort)" ] \
  || fail "the English picture set does not hold the same files as the Chinese one"
cmp -s "$prefix/share/varkel/png/SplashScreen.png" "$prefix/share/varkel/en/png/SplashScreen.png" \
  && fail "the English splash screen carries the Chinese words"
# Nothing is put beside the programs but the programs.
[ "$(ls "$prefix/bin" | tr '\n' ' ')" = "varkel varkelctl " ] || fail "bin holds more than the programs: $(ls "$prefix/bin")"

desktop-file-validate "$prefix/share/applications/varkel.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Settings;HardwareSettings;' "$prefix/share/applications/varkel.desktop" || fail "desktop entry categories"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$appstream_id.metainfo.xml" || fail "appstreamcli validate"
grep -q '<caption>' "$prefix/share/metainfo/$appstream_id.metainfo.xml" || fail "the screenshot has no caption"
for page in varkel varkelctl; do
  manual=$(zcat "$prefix/share/man/man1/$page.1.gz") || fail "$page.1.gz is no gzip file"
  grep -q '^\.SH "*EXIT STATUS\|^\.SS "*Exit status' <<<"$manual" || fail "$page.1 has no exit status"
  grep -qF -- '\-\-version' <<<"$manual" || fail "$page.1 lists no options"
done

# The programs answer --help and --version from the prefix.
for program in varkel varkelctl; do
  version=$("$prefix/bin/$program" --version) || fail "$program --version"
  [[ $version == "$program "[0-9]* ]] || fail "$program --version said: $version"
  help=$("$prefix/bin/$program" --help) || fail "$program --help"
  [[ ${help%%$'\n'*} == "Usage: $program [OPTION]..."* ]] || fail "$program --help usage line: ${help%%$'\n'*}"
done

# The installed varkel starts from the prefix, takes its pictures from
# <prefix>/share/varkel in the language asked for, and keeps its state in the
# user's data folder, not beside itself.
home="$prefix/home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
for lang in zh en; do
  expected="$prefix/share/varkel/png/"
  [ "$lang" = en ] && expected="$prefix/share/varkel/en/png/"
  log="$home/varkel-$lang.log"
  status=0
  env -u VARKEL_STATE_DIR -u VARKEL_WIRE_LOG HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
      XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="varkel.app.debug=true" \
      timeout 6 "$prefix/bin/varkel" --lang "$lang" --simulate="$home/keyboard.bin" >"$log" 2>&1 || status=$?
  [ "$status" -eq 124 ] || { fail "varkel --lang $lang ended by itself with status $status"; cat "$log" >&2; }
  grep -qF "pictures in $expected" "$log" || { fail "varkel --lang $lang did not take its pictures from $expected"; cat "$log" >&2; }
  grep -q "no pictures" "$log" && fail "varkel --lang $lang found no pictures"
done
[ -f "$home/keyboard.bin" ] || fail "the simulated keyboard was not kept"
[ -d "$home/data/varkel" ] || fail "the state folder is not in XDG_DATA_HOME"
[ -e "$prefix/bin/keymap.bin" ] && fail "the installed program wrote beside itself"

# varkelctl from the prefix, without a bus: its front finds the whole
# varkelctl in libexec, which drives the simulated keyboard itself.
ctl_out=$(env -u VARKEL_STATE_DIR -u VARKEL_WIRE_LOG -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_DATA_HOME="$home/data" \
            XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
            "$prefix/bin/varkelctl" --simulate="$home/keyboard.bin" status 2>&1) || fail "varkelctl status from the prefix: $ctl_out"
grep -q '^connection *simulated' <<<"$ctl_out" || fail "varkelctl status from the prefix said: $ctl_out"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install layout: all checks passed"
