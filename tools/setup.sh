#!/usr/bin/env bash
# Installs the Debian packages quorv needs that are missing. Idempotent and quiet when
# everything is present. Usage: tools/setup.sh [build|test|bench]...  (default: build)
set -euo pipefail

build_packages=(
    cmake ninja-build ccache pkg-config g++ lld python3
    libsdl2-dev libx11-dev libxcb1-dev libwayland-dev wayland-protocols libwayland-bin
    libxkbcommon-dev libxkbcommon-x11-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev
    libcairo2-dev libicu-dev unicode-data libre2-dev libpcre2-dev libuchardet-dev
    libexpat1-dev libsystemd-dev libsodium-dev libpng-dev libturbojpeg0-dev libgif-dev
    libwebp-dev zlib1g-dev libfmt-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    fonts-dejavu-core
)
test_packages=(
    libgtest-dev libgmock-dev clang-format clang-tidy libharfbuzz-bin
    xvfb xauth xdotool x11-apps imagemagick xclip weston openbox dbus
    git git-lfs openssh-client openssh-server bash dash zsh fish clangd curl inotify-tools trash-cli
    libxtst-dev libxdamage-dev
    fonts-noto-cjk fonts-noto-color-emoji fonts-noto-core fonts-lmodern python3-fonttools
    latexmk texlive-latex-base ripgrep
    python3-pylsp python3-pycodestyle python3-pyflakes gopls golang-go nodejs
    tmux vttest htop python3-pyte
)
bench_packages=(
    libbenchmark-dev ripgrep fzy vim less source-highlight jq diffutils hyperfine libpango1.0-dev
    highlight python3-pygments libxtst-dev libxdamage-dev
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)

wanted=()
for group in "${groups[@]}"; do
    case "$group" in
        build) wanted+=("${build_packages[@]}") ;;
        test) wanted+=("${build_packages[@]}" "${test_packages[@]}") ;;
        bench) wanted+=("${build_packages[@]}" "${bench_packages[@]}") ;;
        *) echo "setup.sh: unknown group '$group' (build, test or bench)" >&2; exit 2 ;;
    esac
done

# The language servers that come from npm, pinned, in a folder outside the repository where
# the language-server tests look for them (QUORV_LSP_NPM_DIR overrides it).
lsp_npm_packages=(typescript-language-server@5.3.0 typescript@5.9.3 pyright@1.1.414)
install_lsp_npm_servers() {
    local dir="${QUORV_LSP_NPM_DIR:-$HOME/.cache/quorv/lsp-npm}"
    [ -x "$dir/node_modules/.bin/typescript-language-server" ] &&
        [ -x "$dir/node_modules/.bin/pyright-langserver" ] && return 0
    mkdir -p "$dir"
    echo "setup.sh: installing ${lsp_npm_packages[*]} into $dir"
    # Without network the tests that need these servers skip.
    npm install --silent --no-audit --no-fund --prefix "$dir" "${lsp_npm_packages[@]}" ||
        echo "setup.sh: npm could not install the language servers" >&2
}

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    # Sort and de-duplicate: groups overlap.
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
    echo "setup.sh: installing ${missing[*]}"

    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

for group in "${groups[@]}"; do
    [ "$group" = test ] && install_lsp_npm_servers
done
exit 0
