# Installs the Debian packages the build and the tests need, when missing.
# Sourced by scripts/run and scripts/test.

ZUV_PACKAGES="cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libadplug-dev libsdl2-dev libx11-dev libasound2-dev libfreetype-dev libpng-dev libvterm-dev
  fonts-pc"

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
