# Installs what building and testing kesh needs, when it is missing.
# Sourced by run.sh and test.sh; safe to run again and again.
kesh_setup() {
    local need=()
    command -v cmake >/dev/null 2>&1 || need+=(cmake)
    command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
    command -v g++ >/dev/null 2>&1 || need+=(g++)
    command -v tmux >/dev/null 2>&1 || need+=(tmux)
    command -v python3 >/dev/null 2>&1 || need+=(python3)
    # The exit file is tested in every shell it is written for.
    command -v zsh >/dev/null 2>&1 || need+=(zsh)
    command -v fish >/dev/null 2>&1 || need+=(fish)
    [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
    if [ "${#need[@]}" -gt 0 ]; then
        echo "Installing: ${need[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
    fi
}

# Installs the Debian packages the real-terminal tests need, quietly, when a
# command is missing: kesh_need_commands COMMAND=PACKAGE...
# Returns non-zero (and prints nothing else) when one cannot be installed,
# so that the test can report itself skipped with the reason.
kesh_need_commands() {
    local item need=()
    for item in "$@"; do
        command -v "${item%%=*}" >/dev/null 2>&1 || need+=("${item#*=}")
    done
    [ "${#need[@]}" -eq 0 ] && return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo -n true 2>/dev/null || return 1
        sudo="sudo -n"
    fi
    # Another install may hold the package lock for a while: wait for it.
    local apt_get=(apt-get -o DPkg::Lock::Timeout=120 -y -qq --no-install-recommends)
    if ! DEBIAN_FRONTEND=noninteractive $sudo "${apt_get[@]}" install "${need[@]}" >/dev/null 2>&1; then
        $sudo apt-get -o DPkg::Lock::Timeout=120 update -qq >/dev/null 2>&1
        DEBIAN_FRONTEND=noninteractive $sudo "${apt_get[@]}" install "${need[@]}" >/dev/null 2>&1 || return 1
    fi
    for item in "$@"; do
        command -v "${item%%=*}" >/dev/null 2>&1 || return 1
    done
}

# The packages of every real-terminal test and the archivers, installed
# before the tests run so that no test spends its time limit on an install. Failure is not fatal: the
# tests that lack a terminal report themselves skipped.
kesh_setup_terminals() {
    kesh_setup_archivers
    kesh_need_commands Xvfb=xvfb xdotool=xdotool xterm=xterm kitty=kitty screen=screen \
        foot=foot sway=sway wtype=wtype ||
        echo "Some terminals could not be installed; their tests will be skipped"
}

# The archivers the shipped ARCHIVER.KCF describes, for the tests that run
# them; a test skips a kind whose program is missing.
kesh_setup_archivers() {
    kesh_need_commands zip=zip unzip=unzip 7z=p7zip-full xz=xz-utils arj=arj lhasa=lhasa \
        unrar-free=unrar-free ||
        echo "Some archivers could not be installed; their tests will be skipped"
}

# Configures and builds one build directory:
#   kesh_build DIR [cmake options...] [-- targets...]
kesh_build() {
    local dir="$1"
    shift
    local options=() targets=()
    while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ "$#" -gt 0 ] && shift
    targets=("$@")
    cmake -S "$KESH_ROOT" -B "$KESH_ROOT/$dir" -G Ninja "${options[@]}" >/dev/null
    if [ "${#targets[@]}" -gt 0 ]; then
        cmake --build "$KESH_ROOT/$dir" -j2 --target "${targets[@]}"
    else
        cmake --build "$KESH_ROOT/$dir" -j2
    fi
}
