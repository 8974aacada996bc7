#!/bin/sh
# Runs the demo headless through every stage and checks the dump is a PPM of the window's size.
set -eu
demo="$1"
out="$2"
SDL_VIDEO_DRIVER=offscreen SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
  "$demo" --filter lcd --color gba --trail fade --upscale scale2x --scale 4 --frames 3 --dump "$out"
test "$(head -n 2 "$out" | tr '\n' ' ')" = "P6 960 640 "
