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
