# doridaduzadi: two commands on a fresh Debian 12 or 13 machine.
#   make run   installs what is missing, builds, starts the demo from build/
#   make test  installs what is missing, builds, runs every test
#   make install [PREFIX=/usr/local] [DESTDIR=]   installs the demo like a Debian game
#   make deb   builds build/doridaduzadi_<version>_amd64.deb
#   make video     records the show: build/doridaduzadi.mkv and build/doridaduzadi.mp4
#   make preview   cuts build/preview.webp and build/stills.png from the recording
#   make web       builds the page for a web browser: build/web/
#   make web-serve serves build/web on this machine and says where
BUILD_DIR ?= build
JOBS      ?= $(shell nproc)
PREFIX    ?= /usr/local

# Debian packages the build and the demo need.
PACKAGES := build-essential cmake pkg-config \
            liballegro4-dev libsdl2-dev libxmp-dev libfreetype-dev fonts-dejavu-core \
            zlib1g-dev console-setup-linux \
            libgtest-dev libgmock-dev libbenchmark-dev \
            imagemagick fonts-comic-neue libx11-dev scdoc dpkg-dev \
            libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg \
            libpulse-dev libasound2-dev libdecor-0-plugin-1-cairo \
            libwayland-dev libwayland-bin wayland-protocols libx11-xcb-dev libxcb-present-dev libxcb-randr0-dev
# What the page for a web browser is built with (make web): Debian's
# Emscripten; libxmp and Allegro come as Debian's source packages.
WEB_PACKAGES := emscripten binaryen
# What the tests add: display and sound servers of their own, a browser to
# show the page in, and tools that look at what the program does. A desktop
# keeps what conflicts with its own (pulseaudio on a PipeWire desktop); the
# tests that need it then say so.
TEST_PACKAGES := chromium python3-websocket xvfb xauth x11-utils xdotool sox lintian desktop-file-utils man-db \
                 pulseaudio pulseaudio-utils libasound2-plugins \
                 xserver-xorg-core xserver-xorg-video-dummy weston xwayland \
                 pipewire pipewire-pulse wireplumber dbus

.PHONY: all deps web-deps test-deps configure build run test bench contact-sheet install deb video preview web web-page web-serve clean

all: build

deps:
	@packaging/install-packages.sh $(PACKAGES)

# PipeWire's ALSA plugin (pipewire-alsa, the way to ALSA on a PipeWire
# desktop) conflicts with pulseaudio. Where it is not installed, the tests
# load a copy unpacked into the build folder; nothing system-wide changes.
web-deps: deps
	@packaging/install-packages.sh $(WEB_PACKAGES)

test-deps: web-deps
	@packaging/install-packages.sh $(TEST_PACKAGES)
	@packaging/unpack-pipewire-alsa.sh $(BUILD_DIR)/pipewire-alsa

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@cd $(BUILD_DIR) && ./doridaduzadi

# Tests labelled real_time measure the show against the clock (retraces on
# the VGA's grid, sound heard on its row): on a shared machine a neighbour may
# hold the processor at the wrong moment, so each of them gets a second try.
# Every other test runs once.
test: test-deps
	@$(MAKE) --no-print-directory build
	@# Where the mirror has no source for a library the page cannot be built;
	@# the page's tests then skip and say why.
	@$(MAKE) --no-print-directory web-page || [ -f $(BUILD_DIR)/web-libs/unavailable ]
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -LE real_time
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -L real_time --repeat until-pass:2

bench: test-deps
	@$(MAKE) --no-print-directory build
	@bench/run.sh $(BUILD_DIR)

contact-sheet: build
	@cmake --build $(BUILD_DIR) --target contact_sheet

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

deb: build
	@cd $(BUILD_DIR) && cpack -G DEB

video: build
	@cd $(BUILD_DIR) && ./doridaduzadi-record doridaduzadi.mkv && ./doridaduzadi-record --share doridaduzadi.mp4

# The README's copies are docs/preview.webp and docs/stills.png.
preview: build
	@cd $(BUILD_DIR) && ./doridaduzadi-record doridaduzadi.mkv
	@record/preview.sh $(BUILD_DIR)/doridaduzadi.mkv $(BUILD_DIR)

# The page: the native build's tools make its datafile and module; libxmp
# and Allegro are built for WebAssembly once per version, in the build folder.
web: web-deps configure
	@$(MAKE) --no-print-directory web-page

web-page:
	@JOBS=$(JOBS) web/build.sh $(BUILD_DIR)

web-serve: web
	@web/serve.sh $(BUILD_DIR)/web

clean:
	rm -rf $(BUILD_DIR)
