# Installs the Debian packages the build and the tests need, when missing.
# Sourced by the scripts in scripts/; each names the extra packages it needs.

ZUV_PACKAGES="cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  libadplug-dev nettle-dev libsdl2-dev libx11-dev libasound2-dev libfreetype-dev libpng-dev libvterm-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev
  fonts-pc
  xvfb xclip"
# scripts/install-check: man pages rendered with warnings, the desktop entry
# validated, the packages checked by lintian, the module's folder named by
# dpkg-architecture.
ZUV_INSTALL_CHECK_PACKAGES="man-db groff-base desktop-file-utils lintian dpkg-dev"
# scripts/package: Debian's build flags from dpkg-buildflags; CPack's
# run-time dependencies come from dpkg-shlibdeps, which finds the programs
# with file; the programs stripped by binutils' strip.
ZUV_PACKAGE_PACKAGES="dpkg-dev file binutils"

zuv_install_missing() {
  local missing=""
  for package in $ZUV_PACKAGES "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $package"
    fi
  done
  [ -z "$missing" ] && return 0
  echo "Installing Debian packages:$missing"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo="sudo"
    else
      echo "error: need root or sudo to install:$missing" >&2
      return 1
    fi
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}
