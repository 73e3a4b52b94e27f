# The Debian packages Varkel needs to build, run and test, in one place.
# Sourced by start.sh and test.sh.

VARKEL_PACKAGES=(
  build-essential cmake pkg-config git ccache  # toolchain; ccache shares compiles between build folders
  qt6-base-dev qt6-qpa-plugins                 # Qt 6 Core, Gui, Widgets and the xcb/offscreen platforms
  qt6-wayland qt6-base-private-dev             # the Wayland platform; Qt's platform interface (the window's surface)
  libwayland-dev wayland-protocols             # wayland-client, wayland-scanner and the shortcuts-inhibit protocol
  libhidapi-dev libudev-dev                    # HID access (hidraw backend) and hot-plug
  libsystemd-dev                               # sd-bus: varkelctl's front speaks to the running tool without Qt
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  clang                                        # libFuzzer targets
  xvfb xdotool                                 # end-to-end tests under a real X server
  sway grim wtype                              # the end-to-end test under a Wayland compositor (headless sway)
  dbus-daemon                                  # a private session bus for the service tests
  libxcb1-dev                                  # the X11 focus source speaks xcb on Qt's connection
  openbox                                      # the X11 focus source's test: a window manager under Xvfb
  kwin-wayland                                 # the KWin focus source's test: a virtual KWin (about 15 s to install)
  gnome-shell                                  # the GNOME focus source's test: a headless shell (logind and upower stand-ins from python3-dbusmock)
  python3-dbus python3-gi                      # the Wayland test's stand-in for a tray (a status notifier watcher)
  at-spi2-core python3-pyatspi                 # the accessibility test: the AT-SPI bus and its Python client
  dbus-bin                                     # dbus-send: the service benchmark asks whether the program serves
  python3-dbusmock                             # desktop services in tests: notifications, logind and the screensavers
  qemu-system-x86                              # the kernel test (its kernel and busybox are fetched by the test itself)
  fonts-wqy-microhei fonts-liberation2         # the faces the windows name ("黑体", "Arial")
  qt6-tools-dev qt6-l10n-tools                 # Qt Linguist tools: lupdate, lrelease (the English translation)
  qt6-translations-l10n                        # Qt's own texts in Chinese (standard buttons, file choosers)
  help2man gzip                                # manual pages made from --help
  desktop-file-utils appstream file            # the install test: desktop-file-validate, appstreamcli
  dpkg-dev                                     # the Debian package (cpack, dpkg-shlibdeps)
)

# Installs whatever is missing: apt-get as root, through sudo otherwise.
varkel_ensure_packages() {
  local missing=()
  local package
  for package in "${VARKEL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local apt=(apt-get)
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
    apt=(sudo apt-get)
  fi
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" update -q
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}
